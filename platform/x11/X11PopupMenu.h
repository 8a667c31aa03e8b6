#pragma once
#include <cstddef>

#include "platform/PopupMenu.h"

namespace platform {

// The popup menu of a Linux host's editor: an override-redirect window at the
// cursor, closed by a choice, a press outside it or Escape (Up, Down and Return
// work too), and taken away unanswered when the window it belongs to (the
// request's owner) or any window above it is destroyed or unmapped. Each menu
// runs on a thread and a display connection of its own, so it answers the user
// and lets go of its grabs even when the host stops calling; show and the
// run's poll and destructor belong to the UI thread. A run destroyed in a
// forked child leaves the menu, its thread and its connection to the parent.
class X11PopupMenu final : public IPopupMenu {
public:
    static constexpr int kMargin = PopupLayout::kMargin;
    static constexpr int kItemHeight = PopupLayout::kItemHeight;
    static constexpr int kSeparatorHeight = PopupLayout::kSeparatorHeight;
    static constexpr int kTextLeft = PopupLayout::kTextLeft;
    static constexpr int kTextRight = PopupLayout::kTextRight;

    std::unique_ptr<IPopupRun> show(const PopupRequest& request) override;
    // Top of item `index` inside the menu window (index = count gives the end).
    static int32_t itemTop(const PopupRequest& request, size_t index) { return PopupLayout::itemTop(request, index); }
};

// The process's one X11 popup menu.
X11PopupMenu& x11PopupMenu();

}  // namespace platform

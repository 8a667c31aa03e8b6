#pragma once
#include <deque>
#include <memory>
#include <vector>

#include "platform/PopupMenu.h"

namespace platform {

class HeadlessWindowSystem;

// A popup backend for tests: every menu stays open for its first poll, as a
// real one does for a while, and answers at the next with the next scripted
// id (0 = dismissed; an empty script dismisses). Records every menu shown.
// Watching a headless window system, a menu whose owner window is gone or
// hidden answers Dismissed, whatever its script, as a real menu goes by
// itself with its window.
class ScriptedPopupMenu final : public IPopupMenu {
public:
    ScriptedPopupMenu() = default;
    // The window system must outlive every menu shown.
    explicit ScriptedPopupMenu(const HeadlessWindowSystem* windows)
        : windows_(windows)
    {
    }

    // A scripted answer that keeps its menu open until it is taken away.
    static constexpr int32_t kStaysOpen = -1;

    void pushChoice(int32_t id) { choices.push_back(id); }
    std::unique_ptr<IPopupRun> show(const PopupRequest& request) override;
    // Menus shown and not yet destroyed, answered or not.
    int32_t liveMenus() const { return *live; }

    std::vector<PopupRequest> requests;

private:
    std::deque<int32_t> choices;
    const HeadlessWindowSystem* windows_ = nullptr;
    // Shared with the runs, which may outlive the backend.
    std::shared_ptr<int32_t> live = std::make_shared<int32_t>(0);
};

}  // namespace platform

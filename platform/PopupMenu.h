#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A context menu shown at a screen point, in place of the system's popup
// menus. A menu runs beside its caller: showing one returns at once, and the
// caller asks on its own ticks whether the user has answered, so the host's
// windows never wait for the user. A menu serves the user by itself, whether
// or not anyone asks: it closes on a choice, Escape or a press elsewhere, and
// goes unanswered as soon as the window it belongs to, or any window it sits
// in (the host's top-level too), is destroyed or hidden, so it never holds the pointer or the keyboard for a host that
// stopped asking. The caller's side (show, poll, destroying a run) is the UI thread's; nothing throws but a failed
// allocation.
namespace platform {

struct PopupItem {
    std::string text;
    int32_t id = 0;  // returned when chosen; never 0
    bool disabled = false;
    bool checked = false;
    bool separator = false;  // a line, never chosen
};

// The menu opens with its top-left corner at the mouse cursor.
struct PopupRequest {
    uintptr_t owner = 0;  // native handle of the window the menu belongs to; 0: none
    std::vector<PopupItem> items;
};

enum class PopupStatus {
    Open,  // on the screen, or still coming up; no answer yet
    Chosen,  // id holds the chosen item's id
    Dismissed,  // closed without a choice, or it could not be shown
};

struct PopupAnswer {
    PopupStatus status = PopupStatus::Dismissed;
    int32_t id = 0;
};

// One menu on the screen. Destroying it while it is open takes it away
// unanswered.
class IPopupRun {
public:
    virtual ~IPopupRun() = default;
    // Reports without waiting: Open until the menu has closed; from then on
    // its answer, every time. A menu that reports an answer has let go of
    // everything it held.
    virtual PopupAnswer poll() = 0;
};

// How a menu looks and answers, free of any window system: the rows, which of
// them can be chosen, and what the pointer and the keys do. A backend feeds it
// what the user did and draws what it says.
class PopupLayout {
public:
    // In window pixels: items stacked from the top margin.
    static constexpr int32_t kMargin = 2;
    static constexpr int32_t kItemHeight = 20;
    static constexpr int32_t kSeparatorHeight = 8;
    static constexpr int32_t kTextLeft = 22;  // room for the check mark
    static constexpr int32_t kTextRight = 16;

    enum class Key { Up, Down, Enter, Escape, Other };

    // Keeps a reference: the request must outlive the layout.
    explicit PopupLayout(const PopupRequest& request)
        : request_(request)
    {
    }
    // Top of item `index` (index = count gives the end of the last item).
    static int32_t itemTop(const PopupRequest& request, size_t index);
    int32_t height() const { return itemTop(request_, request_.items.size()) + kMargin; }
    // The item at a point of the menu's window of the given width; -1 for none.
    int32_t itemAt(int32_t x, int32_t y, int32_t width, int32_t windowHeight) const;
    bool choosable(int32_t index) const;
    int32_t hover() const { return hover_; }
    // Each returns true when the lit item changed (the menu needs drawing).
    bool setHover(int32_t index);
    bool step(int32_t direction);

    // What the user did, and the menu's answer to it: Open while it stays up.
    // A press outside the menu or Escape dismisses; a release over an item
    // that can be chosen, or Enter on the lit one, chooses it.
    PopupAnswer press(bool inside) const;
    PopupAnswer release(int32_t index) const;
    PopupAnswer key(Key key, bool& redraw);

private:
    const PopupRequest& request_;
    int32_t hover_ = -1;
};

class IPopupMenu {
public:
    virtual ~IPopupMenu() = default;
    // Puts the menu up and returns before the user answers; null when there is
    // nothing to show. The request is copied.
    virtual std::unique_ptr<IPopupRun> show(const PopupRequest& request) = 0;
};

// The process's popup backend: the one installed by setPopupMenu, else the
// default that the module registered, else null (no menu can be shown).
IPopupMenu* popupMenu();
// Installs a backend (tests); null returns to the default. The caller keeps ownership.
void setPopupMenu(IPopupMenu* backend);
void setDefaultPopupMenu(IPopupMenu* backend);

}  // namespace platform

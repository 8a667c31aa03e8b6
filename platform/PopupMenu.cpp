/*
 * Keeps the process's popup backend in two atomic slots, an installed one ahead of the registered
 * default, and gives PopupLayout its rules. Rows stack down from a top margin, a point maps to a
 * row, and arrow keys step through choosable rows with wraparound. Presses, releases and keys each
 * become an answer.
 */
#include "platform/PopupMenu.h"

#include <atomic>

namespace platform {
namespace {
    std::atomic<IPopupMenu*> installed {nullptr};
    std::atomic<IPopupMenu*> fallback {nullptr};
}

IPopupMenu* popupMenu()
{
    // A null installed slot falls through to the default, which may itself be null.
    IPopupMenu* backend = installed.load();
    return backend != nullptr ? backend : fallback.load();
}

void setPopupMenu(IPopupMenu* backend) { installed.store(backend); }

void setDefaultPopupMenu(IPopupMenu* backend) { fallback.store(backend); }

}  // namespace platform

namespace platform {

int32_t PopupLayout::itemTop(const PopupRequest& request, size_t index)
{
    int32_t top = kMargin;
    // An index past the count stops at the end; for items, separator, item and index 2: 2+20+8 =
    // 30.
    for (size_t i = 0; i < index && i < request.items.size(); ++i)
        top += request.items[i].separator ? kSeparatorHeight : kItemHeight;
    return top;
}

int32_t PopupLayout::itemAt(int32_t x, int32_t y, int32_t width, int32_t windowHeight) const
{
    // A point outside the window is -1 before any row is tried; a point below the last row also
    // ends as -1.
    if (x < 0 || x >= width || y < 0 || y >= windowHeight)
        return -1;
    int32_t top = kMargin;
    for (size_t i = 0; i < request_.items.size(); ++i) {
        const int32_t h = request_.items[i].separator ? kSeparatorHeight : kItemHeight;
        if (y >= top && y < top + h)
            return static_cast<int32_t>(i);
        top += h;
    }
    return -1;
}

bool PopupLayout::choosable(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < request_.items.size()
        && !request_.items[static_cast<size_t>(index)].disabled
        && !request_.items[static_cast<size_t>(index)].separator;
}

bool PopupLayout::setHover(int32_t index)
{
    if (index == hover_)
        return false;
    hover_ = index;
    return true;
}

bool PopupLayout::step(int32_t direction)
{
    const auto n = static_cast<int32_t>(request_.items.size());
    int32_t i = hover_;
    for (int32_t tries = 0; tries < n; ++tries) {
        // With nothing lit, Down starts at 0 and Up at n-1; otherwise it wraps, e.g. n=3, hover 0,
        // Up gives (0-1+3)%3 = 2. At most n tries, so a menu with nothing choosable returns false.
        i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
        if (choosable(i))
            return setHover(i);
    }
    return false;
}

PopupAnswer PopupLayout::press(bool inside) const
{
    return inside ? PopupAnswer {PopupStatus::Open, 0} : PopupAnswer {PopupStatus::Dismissed, 0};
}

PopupAnswer PopupLayout::release(int32_t index) const
{
    // A release over a separator, a disabled row or nothing keeps the menu open rather than
    // dismissing it.
    if (!choosable(index))
        return {PopupStatus::Open, 0};
    return {PopupStatus::Chosen, request_.items[static_cast<size_t>(index)].id};
}

PopupAnswer PopupLayout::key(Key key, bool& redraw)
{
    redraw = false;
    switch (key) {
    case Key::Escape: return {PopupStatus::Dismissed, 0};
    case Key::Down: redraw = step(1); break;
    case Key::Up: redraw = step(-1); break;
    // Enter with nothing lit (-1) leaves the menu open.
    case Key::Enter: return release(hover_);
    case Key::Other: break;
    }
    return {PopupStatus::Open, 0};
}

}  // namespace platform

/*
 * Simulates a window system for tests. It keeps every window in a map keyed by id, a bottom-first
 * stacking list for hit tests, and one queue of pending events. The test's injection calls only
 * enqueue: pump() delivers what was queued, then tells windows lost with their parent that they
 * are Gone, then ticks the timers that are due. A window lost with its parent stays in the map,
 * marked gone, until destroy() erases it, so most queries treat it as absent while destroy() still
 * succeeds.
 */
#include "platform/headless/HeadlessWindowSystem.h"

#include <algorithm>

namespace platform {

namespace {
    // Native handles are made distinct from window ids so that a mix-up shows.
    constexpr uintptr_t kHandleBase = 0x4000;
}  // namespace

HeadlessWindowSystem::HeadlessWindowSystem(int32_t screenWidth, int32_t screenHeight)
    : screen_ {std::max<int32_t>(screenWidth, 1), std::max<int32_t>(screenHeight, 1)}
{
}

HeadlessWindowSystem::Window* HeadlessWindowSystem::find(WindowId window)
{
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

const HeadlessWindowSystem::Window* HeadlessWindowSystem::find(WindowId window) const
{
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

WindowStatus HeadlessWindowSystem::createChild(
    uintptr_t parent, int32_t width, int32_t height, IWindowListener* listener, WindowId& out)
{
    // Reset first, so every failure leaves `out` as kNoWindow.
    out = kNoWindow;
    if (parent == 0)
        return WindowStatus::BadParent;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || listener == nullptr)
        return WindowStatus::BadArguments;
    // nextId_ only grows, so the id of a destroyed window is not handed out again.
    const WindowId id = nextId_++;
    auto [it, added] = windows_.try_emplace(id, width, height);
    (void)added;
    it->second.parent = parent;
    it->second.listener = listener;
    it->second.origin = nextOrigin_;
    it->second.lastTick = now_;
    // Appended last, so the newest window is the topmost one in windowAt.
    stacking_.push_back(id);
    out = id;
    // A freshly mapped window is exposed whole, as on a real display.
    expose(id, 0, 0, width, height);
    return WindowStatus::Ok;
}

WindowStatus HeadlessWindowSystem::destroy(WindowId window)
{
    // A gone window is still in the map, so it is erased here as well and reports Ok.
    if (windows_.erase(window) == 0)
        return WindowStatus::NotOpen;
    // No event is posted when capture or focus is dropped here.
    stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), window), stacking_.end());
    if (capture_ == window)
        capture_ = kNoWindow;
    if (focus_ == window)
        focus_ = kNoWindow;
    return WindowStatus::Ok;
}

bool HeadlessWindowSystem::exists(WindowId window)
{
    const Window* w = find(window);
    return w != nullptr && !w->gone;
}

uintptr_t HeadlessWindowSystem::nativeHandle(WindowId window) const
{
    const Window* w = find(window);
    // Handles are offset ids, e.g. window 3 gives 0x4003; showsHandle subtracts the base again.
    return w == nullptr || w->gone ? 0 : kHandleBase + window;
}

PresentStatus HeadlessWindowSystem::present(
    WindowId window, const PixelSource& source, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX, int32_t srcY)
{
    Window* win = find(window);
    if (win == nullptr || win->gone)
        return PresentStatus::NoTarget;
    return win->screen.present(source, x, y, w, h, srcX, srcY);
}

WindowStatus HeadlessWindowSystem::setTimer(WindowId window, int32_t milliseconds)
{
    Window* win = find(window);
    if (win == nullptr)
        return WindowStatus::NotOpen;
    if (milliseconds < 0)
        return WindowStatus::BadArguments;
    // An interval of 0 stops the timer, because pump() skips an interval <= 0. Resetting lastTick
    // makes the first tick come a full interval after this call.
    win->interval = milliseconds;
    win->lastTick = now_;
    return WindowStatus::Ok;
}

WindowStatus HeadlessWindowSystem::connect()
{
    // Counts only opens from the closed state, so repeated connect() calls count once.
    if (!connected_)
        ++connects_;
    connected_ = true;
    return WindowStatus::Ok;
}

void HeadlessWindowSystem::disconnect() { connected_ = false; }

void HeadlessWindowSystem::pump()
{
    // Only what is queued now is handled: a listener that injects or pumps again
    // (a dialog waiting) cannot make this loop run forever.
    size_t n = queue_.size();
    // The emptiness check matters because a listener that calls pump() again re-entrantly can
    // drain entries that the snapshot `n` still counts.
    while (n-- > 0 && !queue_.empty()) {
        Pending p = std::move(queue_.front());
        queue_.pop_front();
        Window* win = find(p.window);
        // Events for windows that were destroyed or lost with their parent are dropped.
        if (win == nullptr || win->gone)
            continue;
        if (p.event.kind == WindowEvent::Kind::FileDrop)
            p.event.path = p.path.c_str();
        win->listener->onWindowEvent(p.event);
    }
    // The ids are copied first because a listener may destroy windows, and erasing a map entry
    // would invalidate an iterator into the map.
    std::vector<WindowId> ids;
    for (const auto& [id, win] : windows_)
        ids.push_back(id);
    for (WindowId id : ids) {
        Window* win = find(id);  // an earlier listener may have destroyed it
        // Gone is sent once per window; in that pump the window gets no timer tick.
        if (win != nullptr && win->gone && !win->goneTold) {
            win->goneTold = true;
            win->listener->onWindowEvent(WindowEvent {.kind = WindowEvent::Kind::Gone});
            continue;
        }
        // A timer is due once now_ - lastTick >= interval, e.g. interval 100, lastTick 0, now 250.
        // At most one tick is given per pump, however many intervals have passed.
        if (win == nullptr || win->gone || win->interval <= 0 || now_ - win->lastTick < win->interval)
            continue;
        win->lastTick = timerGridPoint(win->lastTick, win->interval, now_);
        ++win->ticks;
        win->listener->onWindowTimer();
    }
}

bool HeadlessWindowSystem::cursorPosition(ScreenPoint& out) const
{
    out = cursor_;
    return true;
}

bool HeadlessWindowSystem::windowOrigin(WindowId window, ScreenPoint& out) const
{
    const Window* win = find(window);
    if (win == nullptr || win->gone)
        return false;
    out = win->origin;
    return true;
}

WindowStatus HeadlessWindowSystem::warpCursor(ScreenPoint to)
{
    // The requested point is recorded before clamping. Unlike moveCursor, a warp posts no Motion
    // event.
    warps.push_back(to);
    // A real pointer stays on the screen.
    cursor_.x = std::clamp<int32_t>(to.x, 0, screen_.width - 1);
    cursor_.y = std::clamp<int32_t>(to.y, 0, screen_.height - 1);
    return WindowStatus::Ok;
}

WindowStatus HeadlessWindowSystem::showCursor(WindowId window, bool visible)
{
    const Window* win = find(window);
    if (win == nullptr || win->gone)
        return WindowStatus::NotOpen;
    // Only successful calls are recorded.
    cursorShown.push_back(visible);
    cursorVisible_ = visible;
    return WindowStatus::Ok;
}

WindowStatus HeadlessWindowSystem::capture(WindowId window)
{
    const Window* win = find(window);
    if (win == nullptr || win->gone)
        return WindowStatus::NotOpen;
    if (!win->viewable)
        return WindowStatus::Failed;  // a pointer grab needs a viewable window
    capture_ = window;
    return WindowStatus::Ok;
}

WindowStatus HeadlessWindowSystem::releaseCapture()
{
    // Unlike loseCapture(), this posts no CaptureLost.
    capture_ = kNoWindow;
    return WindowStatus::Ok;
}

// Without the kNoWindow check, asking about kNoWindow while nothing holds the capture would return
// true.
bool HeadlessWindowSystem::hasCapture(WindowId window) const { return window != kNoWindow && capture_ == window; }

bool HeadlessWindowSystem::isViewable(WindowId window) const
{
    const Window* win = find(window);
    return win != nullptr && !win->gone && win->viewable;
}

WindowStatus HeadlessWindowSystem::focus(WindowId window)
{
    const Window* win = find(window);
    if (win == nullptr || win->gone)
        return WindowStatus::NotOpen;
    if (!win->viewable)
        return WindowStatus::Failed;
    // focus_ and focusGiven change only on success.
    focus_ = window;
    focusGiven.push_back(window);
    return WindowStatus::Ok;
}

WindowStatus HeadlessWindowSystem::acceptKeys(WindowId window, bool accept)
{
    Window* win = find(window);
    if (win == nullptr || win->gone)
        return WindowStatus::NotOpen;
    win->keys = accept;
    return WindowStatus::Ok;
}

void HeadlessWindowSystem::setWindowOrigin(WindowId window, ScreenPoint origin)
{
    // Unknown ids are ignored; a gone window's origin still changes.
    if (Window* win = find(window))
        win->origin = origin;
}

void HeadlessWindowSystem::setViewable(WindowId window, bool viewable)
{
    if (Window* win = find(window))
        win->viewable = viewable;
}

bool HeadlessWindowSystem::showsHandle(uintptr_t handle) const
{
    // Zero, and the base itself, name no window.
    if (handle <= kHandleBase)
        return false;
    const Window* w = find(static_cast<WindowId>(handle - kHandleBase));
    return w != nullptr && !w->gone && w->viewable;
}

void HeadlessWindowSystem::destroyParent(uintptr_t parent)
{
    for (auto& [id, win] : windows_) {
        if (win.parent != parent)
            continue;
        // The entry stays in the map. Capture and focus are dropped without a CaptureLost event,
        // and the listener learns at the next pump() through Gone.
        win.gone = true;
        if (capture_ == id)
            capture_ = kNoWindow;
        if (focus_ == id)
            focus_ = kNoWindow;
    }
}

WindowId HeadlessWindowSystem::windowAt(ScreenPoint p) const
{
    // Scans from the top, so where windows overlap, the one created later wins.
    for (auto it = stacking_.rbegin(); it != stacking_.rend(); ++it) {
        const Window* win = find(*it);
        if (win == nullptr || win->gone || !win->viewable)
            continue;
        // Right and bottom edges are exclusive: a window at x 100 with width 10 covers x 100 to
        // 109.
        if (p.x >= win->origin.x && p.y >= win->origin.y && p.x - win->origin.x < win->width
            && p.y - win->origin.y < win->height)
            return *it;
    }
    return kNoWindow;
}

// While a window holds the capture, it gets pointer events even when the cursor is outside it.
WindowId HeadlessWindowSystem::pointerTarget() const { return capture_ != kNoWindow ? capture_ : windowAt(cursor_); }

void HeadlessWindowSystem::postPointer(WindowEvent event)
{
    const WindowId target = pointerTarget();
    if (target != kNoWindow)
        post(target, event);
}

void HeadlessWindowSystem::moveCursor(ScreenPoint to)
{
    to.x = std::clamp<int32_t>(to.x, 0, screen_.width - 1);
    to.y = std::clamp<int32_t>(to.y, 0, screen_.height - 1);
    // Clamping comes before the comparison, so pushing further past a screen edge posts no Motion
    // event.
    if (to.x == cursor_.x && to.y == cursor_.y)
        return;
    cursor_ = to;
    postPointer(WindowEvent {.kind = WindowEvent::Kind::Motion});
}

void HeadlessWindowSystem::moveCursorTo(WindowId window, int32_t x, int32_t y)
{
    const Window* win = find(window);
    // An unknown id leaves the cursor alone; a gone window still moves it.
    if (win != nullptr)
        moveCursor({win->origin.x + x, win->origin.y + y});
}

void HeadlessWindowSystem::pressButton(int32_t button)
{
    postPointer(WindowEvent {.kind = WindowEvent::Kind::ButtonDown, .button = button});
}

void HeadlessWindowSystem::releaseButton(int32_t button)
{
    postPointer(WindowEvent {.kind = WindowEvent::Kind::ButtonUp, .button = button});
}

void HeadlessWindowSystem::wheel(int32_t steps)
{
    postPointer(WindowEvent {.kind = WindowEvent::Kind::Wheel, .steps = steps});
}

void HeadlessWindowSystem::postKey(WindowEvent event)
{
    // A focused window that does not accept keys sends keys to the host; there is no fallback to
    // the window under the cursor.
    const WindowId target = focus_ != kNoWindow ? focus_ : windowAt(cursor_);
    const Window* win = find(target);
    if (win != nullptr && win->keys)
        post(target, event);
    else
        ++hostKeys_;
}

void HeadlessWindowSystem::keyDown(int32_t key)
{
    postKey(WindowEvent {.kind = WindowEvent::Kind::KeyDown, .key = key});
}

void HeadlessWindowSystem::keyUp(int32_t key) { postKey(WindowEvent {.kind = WindowEvent::Kind::KeyUp, .key = key}); }

void HeadlessWindowSystem::dropFiles(const std::vector<std::string>& paths)
{
    // A drop ignores capture and focus; it goes only to the window under the cursor.
    const WindowId target = windowAt(cursor_);
    if (target == kNoWindow || paths.empty())
        return;
    post(target, WindowEvent {.kind = WindowEvent::Kind::FileDrop}, paths.front());
}

void HeadlessWindowSystem::loseCapture()
{
    if (capture_ == kNoWindow)
        return;
    const WindowId was = capture_;
    // The capture is cleared before posting, so the listener already sees hasCapture false when
    // CaptureLost arrives.
    capture_ = kNoWindow;
    post(was, WindowEvent {.kind = WindowEvent::Kind::CaptureLost});
}

void HeadlessWindowSystem::expose(WindowId window, int32_t x, int32_t y, int32_t w, int32_t h)
{
    post(window, WindowEvent {.kind = WindowEvent::Kind::Expose, .x = x, .y = y, .w = w, .h = h});
}

void HeadlessWindowSystem::post(WindowId window, const WindowEvent& event, std::string path)
{
    // The path is stored beside the event so pump() can point event.path at it during delivery.
    queue_.push_back(Pending {window, event, std::move(path)});
}

uint32_t HeadlessWindowSystem::pixel(WindowId window, int32_t x, int32_t y) const
{
    const Window* win = find(window);
    // A gone window still answers from its screen; only an erased window gives 0.
    return win == nullptr ? 0 : win->screen.pixel(x, y);
}

int HeadlessWindowSystem::presentCount(WindowId window) const
{
    const Window* win = find(window);
    return win == nullptr ? 0 : win->screen.presentCount();
}

int32_t HeadlessWindowSystem::timerInterval(WindowId window) const
{
    const Window* win = find(window);
    return win == nullptr ? 0 : win->interval;
}

int HeadlessWindowSystem::timerTicks(WindowId window) const
{
    const Window* win = find(window);
    return win == nullptr ? 0 : win->ticks;
}

}  // namespace platform

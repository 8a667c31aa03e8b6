/*
 * The editor frame: it opens and closes the window with its back buffer, keeps the control groups
 * in a singly linked list whose first group is made by open, and routes window events, the timer
 * tick, painting and bitmap loading through them. Other threads only set atomic request marks,
 * which the timer tick applies before the groups idle. Every walk over the groups registers a
 * GroupWalk, so that a group removed, or the whole list destroyed, during a group's callback
 * leaves the walk on a group that still exists. The parameter hooks at the end are defaults that a
 * product's editor overrides.
 */
#include "framework/gui/CPluginUI.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/gui/CBitmap.h"
#include "framework/gui/CBitmapStorage.h"
#include "framework/gui/CDrawBuffer.h"
#include "framework/gui/controls/CControl.h"
#include "framework/gui/controls/CControlGroup.h"

namespace {

// Room for the joined folder and file name in loadBitmapFromFolder, terminator included.
constexpr size_t kPathCapacity = 1024;

// Copies ten bytes, terminator included, so a caller's buffer must hold at least that many.
void writeUndefined(char* text)
{
    if (text != nullptr)
        std::memcpy(text, "undefined", sizeof "undefined");
}

}  // namespace

// Registers a walk over the group list with the editor for its lifetime; after
// each call out, advance() reads the next group from the list as it stands then.
class CPluginUI::GroupWalkScope {
public:
    // Walks nest when a group's callback starts another walk; each scope pushes itself onto the
    // editor's stack of walks through outer and starts at the list head.
    explicit GroupWalkScope(CPluginUI* ui)
        : ui_(ui)
    {
        walk_.outer = ui->groupWalks;
        walk_.current = ui->groups;
        // The walk leaves the list again in the destructor, before it goes out of scope.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
        ui->groupWalks = &walk_;
#pragma GCC diagnostic pop
    }
    // Pops in reverse order of pushing, which scope lifetimes guarantee; a walk left registered
    // would be written to by forgetGroup after its storage is gone.
    ~GroupWalkScope() { ui_->groupWalks = walk_.outer; }
    GroupWalkScope(const GroupWalkScope&) = delete;
    GroupWalkScope& operator=(const GroupWalkScope&) = delete;

    CControlGroup* current() const { return walk_.current; }
    // When the current group was removed during the call out, its nextGroup is not read again:
    // forgetGroup already saved the successor in following.
    void advance()
    {
        if (walk_.current != nullptr)
            walk_.current = walk_.currentGone ? walk_.following : walk_.current->nextGroup;
        walk_.currentGone = false;
        walk_.following = nullptr;
    }

private:
    CPluginUI* ui_;
    GroupWalk walk_;
};

// Keeps every open walk off a group about to be destroyed. Example: a walk stands on A; A is
// removed, so following becomes B; then B is removed before the walk advances, so following moves
// to C, and advance lands on C.
void CPluginUI::forgetGroup(CControlGroup* group)
{
    for (GroupWalk* w = groupWalks; w != nullptr; w = w->outer) {
        if (w->current == group && !w->currentGone) {
            w->currentGone = true;
            w->following = group != nullptr ? group->nextGroup : nullptr;
        } else if (w->currentGone && w->following == group) {
            w->following = group != nullptr ? group->nextGroup : nullptr;
        }
    }
}

// Only the back buffer object exists after construction; the window, its pixels and the groups are
// built by open.
CPluginUI::CPluginUI(void* moduleHandle, int32_t height, int32_t width)
    : CPluginFrame(moduleHandle)
    , backBuffer(new CDrawBuffer)
    , editorHeight(height)
    , editorWidth(width)
{
}

CPluginUI::~CPluginUI()
{
    // A host may delete the editor without closing it first; the window must
    // not outlive its listener.
    if (hasWindow())
        close();
    delete backBuffer;
    backBuffer = nullptr;
}

// The object deletes itself, so the caller must not touch it after this returns.
void CPluginUI::destroyView()
{
    if (hasWindow())
        close();
    delete this;
}

// ---- open and close ----------------------------------------------------------

bool CPluginUI::open(int32_t height, int32_t width, void* parent)
{
    // A second open while the window still exists keeps what is built and reports success.
    if (hasWindow()) {
        if (windowSystem()->exists(window))
            return true;
        // The host destroyed its window (ours with it) without closing the
        // editor first: that counts as closed, and this open builds anew.
        close();
    }
    // Each failure after this point goes through close, so a half-built window, buffer or group
    // list is released.
    if (!createWindow(height, width, parent))
        return false;
    if (!backBuffer->create(height, width, false)) {
        close();
        return false;
    }
    // Seeding both positions keeps the first idle from reporting a cursor move that never
    // happened.
    idleCursor = getCursorPos();
    lastMousePos = idleCursor;
    // This first group, with id -1, is where addControl puts controls; getGroupById,
    // getGroupByIndex and removeGroup pass over it.
    groups = new (std::nothrow) CControlGroup(this, -1);
    // Opening pulls every value anyway: what was asked for while closed is done.
    dropRequests();
    // The base createControls returns false, so the plain frame never opens; a product's editor
    // must override it.
    if (groups == nullptr || !createControls()) {
        close();
        return false;
    }
    // Values first, then one idle to paint them, then the timer, so the first tick finds a painted
    // editor.
    updateAllValues();
    idle();
    startTimer(timerInterval);
    return true;
}

// The drag is cancelled before the window goes, so cancelAll still reaches live groups and the
// host receives the end of its edit.
int32_t CPluginUI::close()
{
    // A drag still in progress is cancelled as a lost capture is, so the host
    // sees the end of its edit before the control goes.
    if (captured)
        cancelMouse();
    releaseMouse();
    destroyWindow();
    // Each walk in progress is left with no successor, so its next advance yields null and its
    // loop ends without reading a destroyed group.
    for (GroupWalk* w = groupWalks; w != nullptr; w = w->outer) {
        w->currentGone = true;
        w->following = nullptr;
    }
    for (CControlGroup* g = groups; g != nullptr;) {
        CControlGroup* next = g->nextGroup;
        g->destroy();
        g = next;
    }
    backgroundKey = kNoBitmap;
    groups = nullptr;
    activeGroup = nullptr;
    modalGroup = nullptr;
    return 0;
}

bool CPluginUI::openView(void* parent, ViewSize size) { return open(size.height, size.width, parent); }

// 0 without a window system or a window.
uintptr_t CPluginUI::viewHandle() const
{
    platform::IWindowSystem* system = windowSystem();
    return system != nullptr && hasWindow() ? system->nativeHandle(window) : 0;
}

void CPluginUI::idleView()
{
    if (platform::IWindowSystem* ws = windowSystem())
        ws->pump();
}

// ---- requests from other threads ------------------------------------------------

void CPluginUI::requestParameterValue(int32_t id, float value)
{
    // Ids outside 0..kRequestIds-1 are dropped. The value is stored before its mark is released,
    // so a reader that acquires the mark sees this value; several requests for one id before a
    // tick leave only the last.
    if (id < 0 || id >= kRequestIds)
        return;
    requestedValue[id].store(value, std::memory_order_relaxed);
    valueRequested[id].store(true, std::memory_order_release);
    someValueRequested.store(true, std::memory_order_release);
}

void CPluginUI::requestAllValues() { allValuesRequested.store(true, std::memory_order_release); }

// Runs on the timer tick. The summary mark spares scanning every id when nothing was asked; each
// mark is cleared before its value is read, so a request arriving in between marks again and is
// applied on the next tick.
void CPluginUI::applyRequests()
{
    if (someValueRequested.exchange(false, std::memory_order_acq_rel)) {
        for (int32_t id = 0; id < kRequestIds; ++id) {
            if (valueRequested[id].exchange(false, std::memory_order_acq_rel))
                setParameterValue(id, requestedValue[id].load(std::memory_order_relaxed));
        }
    }
    // Last, so that a value marked before a program switch cannot outlive it.
    if (allValuesRequested.exchange(false, std::memory_order_acq_rel))
        updateAllValues();
}

// Only the marks are cleared; stale values stay behind but are never read without a mark.
void CPluginUI::dropRequests()
{
    allValuesRequested.store(false);
    someValueRequested.store(false);
    for (auto& mark : valueRequested)
        mark.store(false);
}

// ---- window events and the timer ----------------------------------------------

void CPluginUI::onWindowEvent(const platform::WindowEvent& event)
{
    using Kind = platform::WindowEvent::Kind;
    // Events that arrive after close find no window and are ignored.
    if (!hasWindow())
        return;
    switch (event.kind) {
    case Kind::Expose: paintRect(Rect {event.x, event.y, event.w, event.h}); break;
    case Kind::KeyDown: onKeyDown(event.key); break;
    case Kind::KeyUp: onKeyUp(event.key); break;
    case Kind::Motion:
        // While a drag hides the cursor, motion is measured as relative steps instead of a window
        // position.
        if (cursorHidden) {
            endlessDragStep();
        } else {
            const Point p = getCursorPos();
            onMouse(p.x, p.y, getModifierKeys(), kMouseMove);
        }
        break;
    case Kind::ButtonDown:
    case Kind::ButtonUp: {
        // Buttons 1 to 3 only. Presses map to codes 0..2 and releases to 3..5; button 2 released
        // gives 3 + 2 - 1 = 4.
        if (event.button < 1 || event.button > 3)
            break;
        const bool down = event.kind == Kind::ButtonDown;
        // Keyboard focus is taken on a left press only when bit 0 of flags is set, the editor
        // handles keys and the window is viewable.
        if (down && event.button == 1 && (flags & 1u) != 0 && handlesKeys() && windowSystem()->isViewable(window))
            windowSystem()->focus(window);
        const Point p = getCursorPos();
        const int32_t code = (down ? 0 : 3) + event.button - 1;
        onMouse(p.x, p.y, getModifierKeys(), static_cast<MouseCode>(code));
        break;
    }
    // The wheel passes its steps as y with x 0; onMouse leaves lastMousePos unchanged for it.
    case Kind::Wheel: onMouse(0, event.steps, getModifierKeys(), kMouseWheel); break;
    case Kind::FileDrop:
        if (event.path != nullptr && event.path[0] != '\0') {
            const Point p = getCursorPos();
            onFileDrop(event.path, p.x, p.y);
        }
        break;
    case Kind::CaptureLost:
        // The next idle notices it (cancelLostCapture), wherever the loss came from.
        break;
    case Kind::Gone:
        // The host destroyed its window, and ours with it, without closing the
        // editor: that counts as closed, and whatever hangs on the window (a
        // dialog program) ends now rather than at the host's close.
        close();
        break;
    }
}

void CPluginUI::onWindowTimer()
{
    // Ticks never nest, whatever a group's idle calls out to.
    if (!hasWindow() || inTimer)
        return;
    // Requests are applied before idle so that the same tick paints them.
    inTimer = true;
    applyRequests();
    preIdle();
    idle();
    postIdle();
    inTimer = false;
}

void CPluginUI::startTimer(int32_t milliseconds)
{
    if (hasWindow())
        windowSystem()->setTimer(window, milliseconds);
}

// Cursor movement is only tracked while nothing is captured; a captured drag reports its motion
// through onMouse instead.
void CPluginUI::idle()
{
    cancelLostCapture();
    bool cursorMoved = false;
    if (!captured) {
        const Point p = getCursorPos();
        if (p.x != idleCursor.x || p.y != idleCursor.y) {
            idleCursor = p;
            cursorMoved = true;
        }
    }
    if (dirty) {
        backBuffer->setClip(Rect {0, 0, windowWidth, windowHeight});
        drawBitmap(backBuffer, getBitmap(backgroundKey), 0, 0, windowWidth, windowHeight, 0, 0);
    }
    if (activeGroup != nullptr) {
        activeGroup->idle(cursorMoved, idleCursor.x, idleCursor.y);
    } else {
        for (GroupWalkScope walk(this); walk.current() != nullptr; walk.advance()) {
            // Once a group's idle made a group active, only that one still runs.
            if (activeGroup == nullptr || walk.current() == activeGroup)
                walk.current()->idle(cursorMoved, idleCursor.x, idleCursor.y);
        }
    }
    // The base needsRedraw always returns false, so here a full repaint follows only a dirty
    // editor unless a subclass overrides it.
    const bool r = needsRedraw();
    if (!r && !dirty)
        return;
    dirty = false;
    redrawRect(Rect {0, 0, windowWidth, windowHeight});
}

void CPluginUI::preIdle()
{
    for (GroupWalkScope walk(this); walk.current() != nullptr; walk.advance())
        walk.current()->preIdle();
}

void CPluginUI::postIdle()
{
    for (GroupWalkScope walk(this); walk.current() != nullptr; walk.advance())
        walk.current()->postIdle();
}

bool CPluginUI::needsRedraw() { return false; }

// ---- repainting -------------------------------------------------------------------

void CPluginUI::redrawAll() { redrawRect(Rect {0, 0, windowWidth, windowHeight}); }

// While an update is held the rectangle is not painted, only remembered as pending; the outermost
// endUpdate then repaints the whole window.
void CPluginUI::redrawRect(Rect r)
{
    if (!hasWindow())
        return;
    redrawPending = true;
    if (holdCount > 0)
        return;
    paintRect(r);
    redrawPending = false;
}

// Only copies finished pixels from the back buffer to the window; drawing into the buffer happens
// in drawControl and idle.
void CPluginUI::paintRect(Rect r)
{
    if (backBuffer != nullptr && backBuffer->isValid())
        backBuffer->copyToDC(&target, r.x, r.y, r.w, r.h, r.x, r.y);
}

// Returns the new depth; the pending mark is cleared only when the outermost hold begins.
int32_t CPluginUI::beginUpdate()
{
    if (holdCount == 0)
        redrawPending = false;
    return ++holdCount;
}

void CPluginUI::endUpdate() { releaseUpdate(redrawPending); }

// Only the release of the outermost hold repaints. Example: two beginUpdate calls (depth 2), a
// redrawRect marks pending, the first endUpdate lowers to 1 without painting, the second lowers to
// 0 and calls redrawAll. A release at depth 0 does nothing.
void CPluginUI::releaseUpdate(bool redraw)
{
    const int32_t depth = holdCount;
    if (holdCount > 0)
        --holdCount;
    if (redraw && depth == 1)
        redrawAll();
}

// Draws into the back buffer when the control is dirty or the whole editor is; returns whether it
// drew.
bool CPluginUI::drawControl(CControl* control)
{
    if (control == nullptr || (!control->isDirty() && !dirty))
        return false;
    control->draw(backBuffer);
    control->setDirty(false);
    // While the whole editor is dirty, the full repaint at the end of idle follows.
    if (!dirty)
        redrawRect(control->getRect());
    return true;
}

// With an active group only that group is updated. Otherwise the hold keeps the groups' redraws
// from painting one by one.
void CPluginUI::updateAllValues()
{
    if (!hasWindow())
        return;
    if (activeGroup != nullptr) {
        activeGroup->updateValues();
        return;
    }
    beginUpdate();
    for (GroupWalkScope walk(this); walk.current() != nullptr; walk.advance())
        walk.current()->updateValues();
    setDirty(true);
    // No repaint now: the next idle repaints everything.
    releaseUpdate(false);
}

// ---- mouse --------------------------------------------------------------------------

Point CPluginUI::getCursorPos() const
{
    platform::IWindowSystem* ws = windowSystem();
    platform::ScreenPoint cursor;
    if (ws == nullptr || !ws->cursorInWindow(window, cursor))
        return Point {-1, -1};
    return Point {cursor.x, cursor.y};
}

ModifierKeys CPluginUI::getModifierKeys() const
{
    platform::IWindowSystem* ws = windowSystem();
    return ws != nullptr ? ws->modifierKeys() & (kModifierCtrl | kModifierShift | kModifierAlt) : 0;
}

void CPluginUI::cancelLostCapture()
{
    if (captured && hasWindow() && !windowSystem()->hasCapture(window))
        cancelMouse();
}

void CPluginUI::cancelMouse()
{
    for (GroupWalkScope walk(this); walk.current() != nullptr; walk.advance())
        walk.current()->cancelAll();
    releaseMouse();
}

// Returns true at once if already captured. With a hidden cursor the screen position is saved for
// restoring on release, and virtualPos starts at the window position. captured is set even when
// the system capture call fails.
bool CPluginUI::captureMouse(bool hideCursor)
{
    if (!hasWindow())
        return false;
    if (captured)
        return true;
    platform::IWindowSystem* ws = windowSystem();
    captured = true;
    cursorHidden = hideCursor;
    if (hideCursor) {
        ws->cursorPosition(savedCursor);
        const Point p = getCursorPos();
        virtualPos = platform::ScreenPoint {p.x, p.y};
        lastRealCursor = savedCursor;
        ws->showCursor(window, false);
    }
    return ws->capture(window) == platform::WindowStatus::Ok;
}

// Puts a hidden cursor back where the drag began before showing it again; false when nothing was
// captured.
bool CPluginUI::releaseMouse()
{
    if (!captured)
        return false;
    captured = false;
    platform::IWindowSystem* ws = windowSystem();
    if (ws != nullptr) {
        if (cursorHidden) {
            ws->warpCursor(savedCursor);
            ws->showCursor(window, true);
        }
        ws->releaseCapture();
    }
    cursorHidden = false;
    return true;
}

// The cursor works in screen coordinates. The step is measured from the position before any wrap,
// and the wrapped position becomes the next reference. Example: on a 1080-row screen the cursor
// moves from y 3 to 0: dy = -3, it is warped to 1078; a move to 1076 then gives dy = -2.
void CPluginUI::endlessDragStep()
{
    platform::IWindowSystem* ws = windowSystem();
    platform::ScreenPoint p;
    if (!ws->cursorPosition(p))
        return;
    const platform::ScreenPoint p0 = p;
    const platform::ScreenSize screen = ws->screenSize();
    // Wrapping just inside the edges keeps the cursor off the edge rows, so the
    // next motion can be measured again; the jump itself is not counted.
    if (p.y == 0) {
        p.y = screen.height - 2;
        ws->warpCursor(p);
    }
    if (p.y == screen.height - 1) {
        p.y = 1;
        ws->warpCursor(p);
    }
    if (p.x == 0) {
        p.x = screen.width - 2;
        ws->warpCursor(p);
    }
    if (p.x == screen.width - 1) {
        p.x = 1;
        ws->warpCursor(p);
    }
    const int32_t dx = p0.x - lastRealCursor.x;
    const int32_t dy = p0.y - lastRealCursor.y;
    lastRealCursor = p;
    if (dx == 0 && dy == 0)
        return;
    virtualPos.x += dx;
    virtualPos.y += dy;
    onMouse(virtualPos.x, virtualPos.y, getModifierKeys(), kMouseMove);
}

// A modal group takes every event, then an active group; otherwise every group sees it and the
// result is the one from the last group walked.
bool CPluginUI::onMouse(int32_t x, int32_t y, ModifierKeys modifiers, MouseCode code)
{
    if (code != kMouseWheel)
        lastMousePos = Point {x, y};
    if (modalGroup != nullptr)
        return modalGroup->onMouse(x, y, modifiers, code);
    if (activeGroup != nullptr)
        return activeGroup->onMouse(x, y, modifiers, code);
    bool result = false;
    for (GroupWalkScope walk(this); walk.current() != nullptr; walk.advance())
        result = walk.current()->onMouse(x, y, modifiers, code);
    return result;
}

void CPluginUI::onKeyDown(int32_t key) { (void)key; }
void CPluginUI::onKeyUp(int32_t key) { (void)key; }

// Without an active group the drop goes to the first group, in list order, that accepts it.
bool CPluginUI::onFileDrop(const char* path, int32_t x, int32_t y)
{
    if (activeGroup != nullptr)
        return activeGroup->onFileDrop(path, x, y);
    for (GroupWalkScope walk(this); walk.current() != nullptr; walk.advance()) {
        if (walk.current()->onFileDrop(path, x, y))
            return true;
    }
    return false;
}

// ---- groups and controls -------------------------------------------------------

void CPluginUI::addGroup(CControlGroup* group)
{
    // A group already in the list is left where it is. Example: the list is root, A, O, P with O
    // and P on top; a plain group B goes after A, giving root, A, B, O, P, while an on-top group
    // goes at the tail. The tail check means nothing is ever placed before the first group.
    if (group == nullptr)
        return;
    // The groups idle and draw in list order: one added after an overlay
    // still goes below it, in front of the first overlay (never before the root).
    CControlGroup* tail = nullptr;
    CControlGroup* beforeOverlay = nullptr;
    for (CControlGroup* g = groups; g != nullptr; g = g->nextGroup) {
        if (g == group)
            return;
        if (beforeOverlay == nullptr && tail != nullptr && g->onTop && !group->onTop)
            beforeOverlay = tail;
        tail = g;
    }
    CControlGroup* after = beforeOverlay != nullptr ? beforeOverlay : tail;
    group->nextGroup = after != nullptr ? after->nextGroup : nullptr;
    if (after == nullptr)
        groups = group;
    else
        after->nextGroup = group;
    setDirty(true);
}

// The search starts at the first group's successor, so the first group is never removed. The
// removed group is destroyed and its successor returned, null when it was last or not found.
CControlGroup* CPluginUI::removeGroup(CControlGroup* group)
{
    if (groups == nullptr || group == nullptr)
        return nullptr;
    for (CControlGroup* prev = groups; prev->nextGroup != nullptr; prev = prev->nextGroup) {
        if (prev->nextGroup != group)
            continue;
        if (activeGroup == group)
            activeGroup = nullptr;
        if (modalGroup == group) {
            releaseMouse();
            modalGroup = nullptr;
        }
        CControlGroup* following = group->nextGroup;
        // Open walks are moved off the group before it is unlinked and destroyed.
        forgetGroup(group);
        prev->nextGroup = following;
        group->destroy();
        setDirty(true);
        return following;
    }
    return nullptr;
}

CControlGroup* CPluginUI::getGroupById(int32_t id)
{
    // The first group is passed over, as in getGroupByIndex.
    for (CControlGroup* g = groups != nullptr ? groups->nextGroup : nullptr; g != nullptr; g = g->nextGroup) {
        if (g->getId() == id)
            return g;
    }
    return nullptr;
}

CControlGroup* CPluginUI::getGroupByIndex(int32_t index)
{
    // Index 0 is the group after the first one; an index past the end gives null.
    CControlGroup* g = groups != nullptr ? groups->nextGroup : nullptr;
    for (int32_t i = 0; g != nullptr && i < index; ++i)
        g = g->nextGroup;
    return g;
}

void CPluginUI::setActiveGroup(CControlGroup* group)
{
    // Switching the active group ends any capture and any modal group first.
    releaseMouse();
    modalGroup = nullptr;
    activeGroup = group;
}

void CPluginUI::addControl(CControl* control)
{
    // Controls go into the first group; before open or after close there is none and the control
    // is not added.
    if (groups != nullptr)
        groups->addControl(control);
}

CControl* CPluginUI::removeControl(CControl* control)
{
    return groups != nullptr ? groups->removeControl(control) : nullptr;
}

CControl* CPluginUI::getControlById(int32_t id)
{
    // Unlike the group lookups, this search includes the first group.
    for (CControlGroup* g = groups; g != nullptr; g = g->nextGroup) {
        if (CControl* c = g->getControlById(id))
            return c;
    }
    return nullptr;
}

// ---- pictures ------------------------------------------------------------------------

CBitmap* CPluginUI::getBitmap(BitmapKey key) { return bitmapStorage().find(key); }

CBitmap* CPluginUI::getBackgroundBitmap() { return bitmapStorage().find(backgroundKey); }

void CPluginUI::setBackgroundKey(BitmapKey key)
{
    if (key == backgroundKey)
        return;
    // Marking dirty makes the next idle redraw the background and then repaint the whole window.
    backgroundKey = key;
    dirty = true;
}

// A key already stored returns true without loading the path; on success the storage keeps the
// picture, on failure it is deleted here.
bool CPluginUI::loadBitmap(const char* path, BitmapKey key)
{
    if (path == nullptr)
        return false;
    if (bitmapStorage().find(key) != nullptr)
        return true;
    auto* picture = new (std::nothrow) CBitmap(key);
    if (picture == nullptr)
        return false;
    if (!picture->load(path) || !bitmapStorage().add(picture)) {
        delete picture;
        return false;
    }
    return true;
}

bool CPluginUI::loadBitmapFromFolder(const char* folder, const char* name, BitmapKey key)
{
    if (name == nullptr)
        return false;
    if (folder == nullptr)
        folder = "";
    // A null folder counts as empty. Example: folder "img" and name "knob.png" join to
    // "img/knob.png"; "img/" or "" get no added slash.
    const size_t folderLength = std::strlen(folder);
    const bool needsSlash = folderLength > 0 && folder[folderLength - 1] != '/';
    char joined[kPathCapacity] = {};
    // A cut path would name another file: refuse what does not fit whole.
    const int n = std::snprintf(joined, sizeof joined, "%s%s%s", folder, needsSlash ? "/" : "", name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof joined)
        return false;
    return loadBitmap(joined, key);
}

// ---- parameters (the plain frame knows none) ------------------------------------------

void CPluginUI::onControlChanged(CControl* control) { (void)control; }
// Returning false makes open fail, so an editor that shows controls overrides this.
bool CPluginUI::createControls() { return false; }

float CPluginUI::getParameterValue(CControl* control)
{
    (void)control;
    return 0.0f;
}

void CPluginUI::getParameterLabel(CControl* control, char* text)
{
    (void)control;
    writeUndefined(text);
}

void CPluginUI::getParameterDisplay(CControl* control, char* text)
{
    (void)control;
    writeUndefined(text);
}

void CPluginUI::getParameterName(CControl* control, char* text)
{
    (void)control;
    writeUndefined(text);
}

float CPluginUI::getParameterDefault(CControl* control)
{
    (void)control;
    return 0.0f;
}

void CPluginUI::beginEdit(CControl* control) { (void)control; }
void CPluginUI::endEdit(CControl* control) { (void)control; }

// applyRequests hands values requested from other threads to this; the base ignores them and
// returns false.
bool CPluginUI::setParameterValue(int32_t id, float value)
{
    (void)id;
    (void)value;
    return false;
}

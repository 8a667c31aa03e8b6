// The popup menu on X11: an override-redirect window just below and right of
// the cursor, with the pointer and keyboard grabbed while it is up.
//
// Each menu runs on a thread of its own with a display connection of its own,
// so it answers Escape, a press elsewhere and the end of the window it belongs
// to at once, whether or not the host still calls the editor's idle; the UI
// thread only reads the answer, and the run's destructor stops the thread. The
// connection is XCB, not Xlib: Xlib keeps process-wide state (its error and
// I/O error handlers, which the host's toolkit and the editor's own connection
// set and which may end the process) that a second thread could neither touch
// nor rely on without XInitThreads, and a plug-in cannot call XInitThreads
// once its host has used Xlib. XCB reports every error to the request or the
// connection it belongs to, and a broken connection just reports itself.
//
// Opening a connection is not free of shared state, though: XCB reads the
// authority file through libXau (a static file-name buffer) and the
// environment, as the host's Xlib does when it opens a display. The connection
// is therefore opened on the thread that shows the menu, the UI thread, where
// the host and the editor open theirs; only a retry after a refused connection
// runs on the menu's thread, and it may meet a display the host opens at that
// very moment.
//
// The thread and the connection belong to the process that showed the menu: a
// child forked while it is up shares the socket, and neither stops the thread
// (it does not exist there) nor says anything on that socket.

#include "platform/x11/X11PopupMenu.h"
#include "platform/x11/X11WindowSystem.h"

#include <X11/keysym.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform {
namespace {

    // A busy server may refuse a connection for a moment, and another client
    // may hold a grab for a moment: both are tried again this often.
    constexpr int kConnectTries = 10;
    constexpr int kRetryMs = 20;
    // Texts longer than this are cut (the protocol's limit for one text request).
    constexpr size_t kTextLimit = 255;

    // Watched windows above the owner: deeper trees than this are not a
    // host's; the outer ones are left unwatched.
    constexpr size_t kMaxAncestors = 64;

    struct FreeReply {
        void operator()(void* p) const { std::free(p); }
    };
    template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

    class X11PopupRun final : public IPopupRun {
    public:
        X11PopupRun(const PopupRequest& request, std::string displayName)
            : request_(request)
            , displayName_(std::move(displayName))
        {
        }
        ~X11PopupRun() override
        {
            // In a forked child the thread is not there to stop, and the
            // wake-up and the connection are shared with the parent's menu:
            // only the child's own descriptor goes.
            if (started_ && opener_ == ::getpid()) {
                stop_.store(true);
                const uint64_t one = 1;
                [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
                pthread_join(thread_, nullptr);
            }
            if (c_ != nullptr && !started_)
                xcb_disconnect(c_);  // opened, but the thread never came to own it
            if (wake_ >= 0)
                ::close(wake_);
        }
        X11PopupRun(const X11PopupRun&) = delete;
        X11PopupRun& operator=(const X11PopupRun&) = delete;

        // Opens the connection and starts the menu's thread; false when the
        // thread cannot start.
        bool start()
        {
            wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (wake_ < 0)
                return false;
            connectOnce();
            // Signals stay with the host's threads: this one blocks them all,
            // so a write to a server that went away raises no SIGPIPE that
            // would end the host. The new thread inherits the mask; the
            // caller's own comes back on every path.
            struct BlockedWhileStarting {
                sigset_t old;
                BlockedWhileStarting()
                {
                    sigset_t all;
                    sigfillset(&all);
                    pthread_sigmask(SIG_SETMASK, &all, &old);
                }
                ~BlockedWhileStarting() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
            } blocked;
            opener_ = ::getpid();
            started_ = pthread_create(&thread_, nullptr, &X11PopupRun::threadMain, this) == 0;
            return started_;
        }

        PopupAnswer poll() override
        {
            const auto status = static_cast<PopupStatus>(status_.load(std::memory_order_acquire));
            return {status, status == PopupStatus::Chosen ? chosen_.load(std::memory_order_relaxed) : 0};
        }

    private:
        // ---- the menu's thread ----

        static void* threadMain(void* self)
        {
            pthread_setname_np(pthread_self(), "tb-popup-menu");
            static_cast<X11PopupRun*>(self)->run();
            return nullptr;
        }

        void run()
        {
            if (connect() && comeUp())
                serve();
            takeDown();
            // Published only now: a menu that reports an answer holds nothing.
            if (answer_.status == PopupStatus::Open)
                answer_ = {PopupStatus::Dismissed, 0};
            chosen_.store(answer_.id, std::memory_order_relaxed);
            status_.store(static_cast<int>(answer_.status), std::memory_order_release);
        }

        // Waits for the connection or the wake-up, at most `ms` (-1: no
        // limit); false once the run is asked to stop.
        bool wait(int ms)
        {
            pollfd fds[2] = {{wake_, POLLIN, 0}, {c_ != nullptr ? xcb_get_file_descriptor(c_) : -1, POLLIN, 0}};
            const int r = ::poll(fds, c_ != nullptr ? 2 : 1, ms);
            if (r < 0 && errno != EINTR)
                return false;
            return !stop_.load();
        }

        // One attempt; leaves c_ null when the server refused.
        bool connectOnce()
        {
            int screenNumber = 0;
            c_ = xcb_connect(displayName_.empty() ? nullptr : displayName_.c_str(), &screenNumber);
            if (xcb_connection_has_error(c_) == 0) {
                xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
                for (int i = 0; i < screenNumber && it.rem > 0; ++i)
                    xcb_screen_next(&it);
                if (it.rem > 0) {
                    screen_ = *it.data;
                    return true;
                }
            }
            xcb_disconnect(c_);
            c_ = nullptr;
            return false;
        }

        bool connect()
        {
            if (c_ != nullptr)
                return true;
            for (int tries = 1; tries < kConnectTries; ++tries) {
                if (!wait(kRetryMs))
                    return false;
                if (connectOnce())
                    return true;
            }
            return false;
        }

        bool selectStructure(xcb_window_t window)
        {
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            Reply<xcb_generic_error_t> error(
                xcb_request_check(c_, xcb_change_window_attributes_checked(c_, window, XCB_CW_EVENT_MASK, &mask)));
            return error == nullptr;
        }

        // Watches the owner and every window above it up to the root: the
        // host destroying or unmapping any of them (its top-level too) takes
        // the menu away. False when the owner is gone or not on the screen.
        bool watchOwner()
        {
            const auto owner = static_cast<xcb_window_t>(request_.owner);
            if (owner == 0)
                return true;
            // Selected before the state is read, so no unmap falls between.
            for (xcb_window_t w = owner; w != 0 && w != screen_.root && watched_.size() < kMaxAncestors;) {
                if (!selectStructure(w))
                    return false;
                watched_.push_back(w);
                Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
                if (tree == nullptr)
                    return false;
                w = tree->parent;
            }
            Reply<xcb_get_window_attributes_reply_t> a(
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, owner), nullptr));
            return a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
        }

        uint32_t pixelOf(int r, int g, int b)
        {
            Reply<xcb_alloc_color_reply_t> c(xcb_alloc_color_reply(c_,
                xcb_alloc_color(c_, screen_.default_colormap, static_cast<uint16_t>(r * 257),
                    static_cast<uint16_t>(g * 257), static_cast<uint16_t>(b * 257)),
                nullptr));
            if (c == nullptr)
                return r + g + b > 384 ? screen_.white_pixel : screen_.black_pixel;
            return c->pixel;
        }

        static std::vector<xcb_char2b_t> wide(const std::string& text)
        {
            std::vector<xcb_char2b_t> out;
            for (size_t i = 0; i < text.size() && i < kTextLimit; ++i)
                out.push_back({0, static_cast<uint8_t>(text[i])});
            return out;
        }

        // Makes the window and tries the grabs; false when the menu cannot be
        // shown or its owner is gone (dismissed).
        bool comeUp()
        {
            if (!watchOwner())
                return false;
            font_ = xcb_generate_id(c_);
            Reply<xcb_generic_error_t> fontError(xcb_request_check(c_, xcb_open_font_checked(c_, font_, 5, "fixed")));
            if (fontError != nullptr)
                font_ = 0;
            gc_ = xcb_generate_id(c_);
            const uint32_t gcFont[] = {font_};
            xcb_create_gc(c_, gc_, screen_.root, font_ != 0 ? XCB_GC_FONT : 0, gcFont);
            // Without "fixed" the server's default font, which the new GC carries.
            const xcb_fontable_t fontable = font_ != 0 ? font_ : gc_;
            Reply<xcb_query_font_reply_t> metrics(xcb_query_font_reply(c_, xcb_query_font(c_, fontable), nullptr));
            if (metrics == nullptr)
                return false;
            ascent_ = metrics->font_ascent;
            descent_ = metrics->font_descent;

            std::vector<xcb_query_text_extents_cookie_t> asked;
            asked.reserve(request_.items.size());
            for (const PopupItem& item : request_.items) {
                const std::vector<xcb_char2b_t> text = wide(item.text);
                asked.push_back(xcb_query_text_extents(c_, fontable, static_cast<uint32_t>(text.size()), text.data()));
            }
            int textWidth = 0;
            for (const auto& cookie : asked) {
                Reply<xcb_query_text_extents_reply_t> e(xcb_query_text_extents_reply(c_, cookie, nullptr));
                if (e != nullptr)
                    textWidth = std::max(textWidth, static_cast<int>(e->overall_width));
            }
            const int screenW = screen_.width_in_pixels, screenH = screen_.height_in_pixels;
            width_ = std::max(1, std::min(PopupLayout::kTextLeft + textWidth + PopupLayout::kTextRight, screenW));
            height_ = std::max(1, std::min(layout_.height(), screenH));

            // Just off the cursor, so the release of the click that opened the
            // menu lands outside it; kept on the screen.
            Reply<xcb_query_pointer_reply_t> pointer(
                xcb_query_pointer_reply(c_, xcb_query_pointer(c_, screen_.root), nullptr));
            const int cx = pointer != nullptr ? pointer->root_x : 0, cy = pointer != nullptr ? pointer->root_y : 0;
            originX_ = std::clamp(cx + 1, 0, std::max(0, screenW - width_));
            originY_ = std::clamp(cy + 1, 0, std::max(0, screenH - height_));

            face_ = pixelOf(240, 240, 236);
            text_ = pixelOf(16, 16, 16);
            grey_ = pixelOf(150, 150, 150);
            highlight_ = pixelOf(48, 84, 150);
            highlightText_ = pixelOf(255, 255, 255);
            line_ = pixelOf(120, 120, 120);

            const xcb_setup_t* setup = xcb_get_setup(c_);
            minKey_ = setup->min_keycode;
            Reply<xcb_get_keyboard_mapping_reply_t> keys(xcb_get_keyboard_mapping_reply(c_,
                xcb_get_keyboard_mapping(
                    c_, setup->min_keycode, static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
                nullptr));
            if (keys != nullptr) {
                perKey_ = keys->keysyms_per_keycode;
                const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keys.get());
                keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(keys.get()));
            }

            window_ = xcb_generate_id(c_);
            const uint32_t values[] = {face_, 1,
                XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
                    | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
            xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen_.root, static_cast<int16_t>(originX_),
                static_cast<int16_t>(originY_), static_cast<uint16_t>(width_), static_cast<uint16_t>(height_), 0,
                XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_.root_visual,
                XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
            const uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            xcb_map_window(c_, window_);
            grab();
            draw();
            return true;
        }

        // A menu without its grabs still works inside its own window; the
        // loop tries again until it has both.
        void grab()
        {
            if (!pointer_) {
                Reply<xcb_grab_pointer_reply_t> r(xcb_grab_pointer_reply(c_,
                    xcb_grab_pointer(c_, 0, window_,
                        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                    nullptr));
                pointer_ = r != nullptr && r->status == XCB_GRAB_STATUS_SUCCESS;
            }
            if (pointer_ && !keyboard_) {
                Reply<xcb_grab_keyboard_reply_t> r(xcb_grab_keyboard_reply(c_,
                    xcb_grab_keyboard(c_, 0, window_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                    nullptr));
                keyboard_ = r != nullptr && r->status == XCB_GRAB_STATUS_SUCCESS;
            }
        }

        void serve()
        {
            while (answer_.status == PopupStatus::Open) {
                grab();
                for (xcb_generic_event_t* e = nullptr;
                     answer_.status == PopupStatus::Open && (e = xcb_poll_for_event(c_)) != nullptr;) {
                    handle(*e);
                    std::free(e);
                }
                if (answer_.status != PopupStatus::Open)
                    return;
                if (xcb_connection_has_error(c_) != 0) {
                    answer_ = {PopupStatus::Dismissed, 0};  // a lost connection chose nothing
                    return;
                }
                xcb_flush(c_);
                // Writing may have read events in: they are handled before any wait.
                if (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_)) {
                    handle(*e);
                    std::free(e);
                    continue;
                }
                if (!wait(pointer_ && keyboard_ ? -1 : kRetryMs))
                    return;
            }
        }

        int itemAtRoot(int rootX, int rootY) const
        {
            return layout_.itemAt(rootX - originX_, rootY - originY_, width_, height_);
        }
        bool inside(int rootX, int rootY) const
        {
            return rootX >= originX_ && rootX < originX_ + width_ && rootY >= originY_ && rootY < originY_ + height_;
        }
        PopupLayout::Key keyOf(xcb_keycode_t code) const
        {
            const size_t at = code >= minKey_ ? static_cast<size_t>(code - minKey_) * perKey_ : keysyms_.size();
            const xcb_keysym_t sym = perKey_ > 0 && at < keysyms_.size() ? keysyms_[at] : 0;
            switch (sym) {
            case XK_Escape: return PopupLayout::Key::Escape;
            case XK_Up: return PopupLayout::Key::Up;
            case XK_Down: return PopupLayout::Key::Down;
            case XK_Return:
            case XK_KP_Enter: return PopupLayout::Key::Enter;
            default: return PopupLayout::Key::Other;
            }
        }
        bool ownersWindow(xcb_window_t w) const
        {
            return w != 0 && std::find(watched_.begin(), watched_.end(), w) != watched_.end();
        }

        void handle(const xcb_generic_event_t& e)
        {
            switch (e.response_type & 0x7f) {
            case XCB_EXPOSE:
                if (reinterpret_cast<const xcb_expose_event_t&>(e).count == 0)
                    draw();
                break;
            case XCB_MOTION_NOTIFY: {
                const auto& m = reinterpret_cast<const xcb_motion_notify_event_t&>(e);
                if (layout_.setHover(itemAtRoot(m.root_x, m.root_y)))
                    draw();
                break;
            }
            case XCB_BUTTON_PRESS: {
                const auto& b = reinterpret_cast<const xcb_button_press_event_t&>(e);
                answer_ = layout_.press(inside(b.root_x, b.root_y));
                break;
            }
            case XCB_BUTTON_RELEASE: {
                const auto& b = reinterpret_cast<const xcb_button_release_event_t&>(e);
                answer_ = layout_.release(itemAtRoot(b.root_x, b.root_y));
                break;
            }
            case XCB_KEY_PRESS: {
                bool redraw = false;
                answer_ = layout_.key(keyOf(reinterpret_cast<const xcb_key_press_event_t&>(e).detail), redraw);
                if (redraw)
                    draw();
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                const xcb_window_t w = reinterpret_cast<const xcb_destroy_notify_event_t&>(e).window;
                if (ownersWindow(w) || w == window_)
                    answer_ = {PopupStatus::Dismissed, 0};
                break;
            }
            case XCB_UNMAP_NOTIFY:
                if (ownersWindow(reinterpret_cast<const xcb_unmap_notify_event_t&>(e).window))
                    answer_ = {PopupStatus::Dismissed, 0};
                break;
            default: break;
            }
        }

        void colours(uint32_t foreground, uint32_t background)
        {
            const uint32_t values[] = {foreground, background};
            xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND, values);
        }

        void draw()
        {
            colours(face_, face_);
            const xcb_rectangle_t all = {0, 0, static_cast<uint16_t>(width_), static_cast<uint16_t>(height_)};
            xcb_poly_fill_rectangle(c_, window_, gc_, 1, &all);
            const int hover = layout_.hover();
            for (size_t i = 0; i < request_.items.size(); ++i) {
                const PopupItem& item = request_.items[i];
                const auto top = static_cast<int16_t>(PopupLayout::itemTop(request_, i));
                if (item.separator) {
                    colours(line_, face_);
                    const auto y = static_cast<int16_t>(top + PopupLayout::kSeparatorHeight / 2);
                    const xcb_point_t ends[2] = {{4, y}, {static_cast<int16_t>(width_ - 5), y}};
                    xcb_poly_line(c_, XCB_COORD_MODE_ORIGIN, window_, gc_, 2, ends);
                    continue;
                }
                const bool lit = static_cast<int>(i) == hover && layout_.choosable(hover);
                const uint32_t back = lit ? highlight_ : face_;
                if (lit) {
                    colours(highlight_, back);
                    const xcb_rectangle_t row
                        = {2, top, static_cast<uint16_t>(std::max(0, width_ - 4)), PopupLayout::kItemHeight};
                    xcb_poly_fill_rectangle(c_, window_, gc_, 1, &row);
                }
                colours(item.disabled ? grey_ : (lit ? highlightText_ : text_), back);
                if (item.checked) {
                    const auto cy = static_cast<int16_t>(top + PopupLayout::kItemHeight / 2);
                    const xcb_point_t tick[3]
                        = {{6, cy}, {9, static_cast<int16_t>(cy + 3)}, {15, static_cast<int16_t>(cy - 4)}};
                    xcb_poly_line(c_, XCB_COORD_MODE_ORIGIN, window_, gc_, 3, tick);
                }
                const auto baseline = static_cast<int16_t>(top + (PopupLayout::kItemHeight + ascent_ - descent_) / 2);
                xcb_image_text_8(c_, static_cast<uint8_t>(std::min(item.text.size(), kTextLimit)), window_, gc_,
                    PopupLayout::kTextLeft, baseline, item.text.c_str());
            }
            colours(line_, face_);
            const xcb_rectangle_t frame = {
                0, 0, static_cast<uint16_t>(std::max(0, width_ - 1)), static_cast<uint16_t>(std::max(0, height_ - 1))};
            xcb_poly_rectangle(c_, window_, gc_, 1, &frame);
        }

        void takeDown()
        {
            if (c_ == nullptr)
                return;
            if (xcb_connection_has_error(c_) == 0) {
                // The window goes first, so no client finds the grabs free
                // while it is still on the screen; its grabs go with it.
                if (window_ != 0) {
                    xcb_destroy_window(c_, window_);
                    xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
                    xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
                }
                if (gc_ != 0)
                    xcb_free_gc(c_, gc_);
                if (font_ != 0)
                    xcb_close_font(c_, font_);
                // One round trip: the server has let go of the grabs before
                // the answer is published.
                std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
            }
            xcb_disconnect(c_);
            c_ = nullptr;
        }

        // Set before the thread starts; read-only afterwards.
        const PopupRequest request_;
        const std::string displayName_;
        int wake_ = -1;
        pid_t opener_ = 0;
        bool started_ = false;
        pthread_t thread_ {};

        // Crossing threads.
        std::atomic<bool> stop_ {false};
        std::atomic<int> status_ {static_cast<int>(PopupStatus::Open)};
        std::atomic<int32_t> chosen_ {0};

        // The menu's thread only, once started (c_ and screen_ are the
        // caller's until then).
        PopupLayout layout_ {request_};
        PopupAnswer answer_ {PopupStatus::Open, 0};
        xcb_connection_t* c_ = nullptr;
        xcb_screen_t screen_ {};
        xcb_window_t window_ = 0;
        std::vector<xcb_window_t> watched_;  // the owner and the windows above it
        xcb_gcontext_t gc_ = 0;
        xcb_font_t font_ = 0;
        int ascent_ = 0;
        int descent_ = 0;
        int width_ = 1;
        int height_ = 1;
        int originX_ = 0;
        int originY_ = 0;
        bool pointer_ = false;
        bool keyboard_ = false;
        xcb_keycode_t minKey_ = 0;
        uint8_t perKey_ = 0;
        std::vector<xcb_keysym_t> keysyms_;
        uint32_t face_ = 0, text_ = 0, grey_ = 0, highlight_ = 0, highlightText_ = 0, line_ = 0;
    };

}  // namespace

std::unique_ptr<IPopupRun> X11PopupMenu::show(const PopupRequest& request)
{
    if (request.items.empty())
        return nullptr;
    const char* display = std::getenv("DISPLAY");
    auto run = std::make_unique<X11PopupRun>(request, display != nullptr ? display : "");
    // The press that opened the menu left the editor's connection holding the
    // pointer for as long as the button is down; it lets go so the menu can
    // take it and track a press-drag-release.
    x11WindowSystem().yieldPointer();
    if (!run->start())
        return nullptr;
    return run;
}

X11PopupMenu& x11PopupMenu()
{
    static X11PopupMenu menu;
    return menu;
}

}  // namespace platform

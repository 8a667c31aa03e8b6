#pragma once
// Whether a client holds the pointer grabbed (an open menu does), asked the
// one way X offers: by trying to grab it on the root window for a moment.
#include <X11/Xlib.h>

namespace tbtest {

// True while some other client holds the pointer. A grab of our own that
// succeeds is let go at once, and the round trip ends before the answer.
inline bool pointerGrabbed(Display* display)
{
    const int result = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask, GrabModeAsync,
        GrabModeAsync, None, None, CurrentTime);
    if (result == GrabSuccess)
        XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    return result != GrabSuccess;
}

}  // namespace tbtest

#pragma once
// JUCE on the test's X server, connected as Kelbrin connects. JUCE's own X
// error handler (report and carry on) is an application's; a test program
// gets a silent one. The including file defines
// JUCE_GUI_BASICS_INCLUDE_XHEADERS before its first JUCE header.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace tbtest {

inline int ignoreXError(::Display*, XErrorEvent*) { return 0; }

// False when there is no display: the caller skips.
inline bool juceOnX()
{
    if (std::getenv("DISPLAY") == nullptr)
        return false;
    juce::XWindowSystem::getInstance();
    juce::X11Symbols::getInstance()->xSetErrorHandler(ignoreXError);
    return true;
}

}  // namespace tbtest

#pragma once
// Where the main window opens: the place it was left at, as long as the user
// can still reach it on the desktop it opens on.
//
// Thread use: placeOnDesktop any (plain geometry); desktopUserAreas the
// message thread.

#include <juce_gui_basics/juce_gui_basics.h>

// The top-left corner for window (its stored place and size) on a desktop of
// the given monitors' user areas. The place is kept while the window's
// top-left 100 x 100 pixels (its title bar's start, with the Options button)
// lie on the desktop; otherwise the window moves onto the monitor nearest that
// corner, whole when it fits, else with its top-left corner on the monitor's.
// No areas (no desktop known): the place is kept.
juce::Point<int> placeOnDesktop(juce::Rectangle<int> window, const juce::Array<juce::Rectangle<int>>& userAreas);

// The user areas (without panels and docks) of every monitor of the desktop.
juce::Array<juce::Rectangle<int>> desktopUserAreas();

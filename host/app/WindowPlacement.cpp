/*
 * Keeps a stored window corner while the window's top-left reach square lies on the union of the
 * monitors' user areas, and otherwise clamps the window onto the monitor whose area lies closest
 * to that corner. desktopUserAreas collects those areas from the desktop for placeOnDesktop, which
 * is plain geometry and can be fed any list.
 */
#include "host/app/WindowPlacement.h"

#include <algorithm>

namespace {

// As much of the window as must show to be taken by its title bar and moved:
// on a 1024 x 768 screen this keeps a corner anywhere in 0..924 x 0..668.
constexpr int kReachable = 100;

}  // namespace

juce::Point<int> placeOnDesktop(juce::Rectangle<int> window, const juce::Array<juce::Rectangle<int>>& userAreas)
{
    const juce::Point<int> corner = window.getPosition();
    juce::RectangleList<int> desktop;
    for (const juce::Rectangle<int>& area : userAreas)
        desktop.add(area);
    // The square must lie wholly within the union. Example: a window at (-50, 10) on a single
    // 0..1024 monitor has its square (-50, 10, 100, 100) half off the screen, so it is moved.
    if (desktop.isEmpty()
        || desktop.containsRectangle(
            window.withSize(std::min(kReachable, window.getWidth()), std::min(kReachable, window.getHeight()))))
        return corner;

    juce::Rectangle<int> nearest;
    juce::int64 best = -1;
    for (const juce::Rectangle<int>& area : userAreas) {
        if (area.isEmpty())
            continue;
        // The point of the area closest to the corner, so the distance is zero for any area that
        // holds the corner.
        const juce::Point<int> on = area.getConstrainedPoint(corner);
        const juce::int64 dx = juce::int64 {on.x} - corner.x;
        const juce::int64 dy = juce::int64 {on.y} - corner.y;
        const juce::int64 distance = dx * dx + dy * dy;
        if (best < 0 || distance < best) {
            best = distance;
            nearest = area;
        }
    }
    // The max keeps std::clamp's bounds in order when the window is wider than the area. Example:
    // area 0..1024 and width 1200 give bounds 0..0, so the left edge goes on the area's left.
    const int x
        = std::clamp(corner.x, nearest.getX(), std::max(nearest.getX(), nearest.getRight() - window.getWidth()));
    const int y
        = std::clamp(corner.y, nearest.getY(), std::max(nearest.getY(), nearest.getBottom() - window.getHeight()));
    return {x, y};
}

juce::Array<juce::Rectangle<int>> desktopUserAreas()
{
    juce::Array<juce::Rectangle<int>> areas;
    for (const juce::Displays::Display& display : juce::Desktop::getInstance().getDisplays().displays)
        areas.add(display.userArea);
    return areas;
}

// Where the main window opens on a desktop of one or more monitors, and how
// the settings page names the rows of pins a plug-in names alike.

#include <gtest/gtest.h>

#include "host/app/WindowPlacement.h"
#include "host/settings/ChannelMapping.h"

namespace {

TEST(WindowPlacement, KeptWhileItsCornerIsOnTheDesktopElseBroughtOntoTheNearestMonitor)
{
    const juce::Rectangle<int> window(0, 0, 766, 510);
    using Area = juce::Rectangle<int>;
    auto at = [&](int x, int y, const juce::Array<Area>& areas) {
        return placeOnDesktop(window.withPosition(x, y), areas);
    };
    // One 1024 x 768 screen keeps the corner in 0..924 x 0..668, as it always did.
    const juce::Array<Area> small {Area(0, 0, 1024, 768)};
    EXPECT_EQ(at(924, 668, small), juce::Point<int>(924, 668));
    EXPECT_EQ(at(925, 100, small), juce::Point<int>(1024 - 766, 100));
    EXPECT_EQ(at(-1, 900, small), juce::Point<int>(0, 768 - 510));

    // Regression: a 2560 x 1440 desktop was judged as a 1024 x 768 screen.
    EXPECT_EQ(at(1500, 700, {Area(0, 0, 2560, 1440)}), juce::Point<int>(1500, 700));

    // Two monitors side by side, the second lower and beside a panel: a corner
    // across their border stays; one off both lands on the nearer, whole.
    const juce::Array<Area> two {Area(0, 0, 1920, 1080), Area(1920, 30, 1280, 994)};
    EXPECT_EQ(at(1880, 500, two), juce::Point<int>(1880, 500));
    EXPECT_EQ(at(5000, -200, two), juce::Point<int>(3200 - 766, 30));
    EXPECT_EQ(at(-3000, 2000, two), juce::Point<int>(0, 1080 - 510));
    EXPECT_EQ(at(1950, 1050, two), juce::Point<int>(1950, 1024 - 510));

    // A monitor smaller than the window: its title bar at the corner.
    EXPECT_EQ(at(900, 900, {Area(0, 0, 640, 480)}), juce::Point<int>(0, 0));
    // No desktop known: nothing to judge by.
    EXPECT_EQ(at(-5000, 5000, {}), juce::Point<int>(-5000, 5000));
}

TEST(SettingsRows, PinsNamedAlikeAreToldApart)
{
    // Regression: both outputs of the plug-in's pair read "Tambrell 0:".
    EXPECT_EQ(distinctRowNames({"Tambrell 0", "Tambrell 0", "Tambrell 1", "Tambrell 1"}),
        juce::StringArray({"Tambrell 0 L", "Tambrell 0 R", "Tambrell 1 L", "Tambrell 1 R"}));
    EXPECT_EQ(distinctRowNames({"Out", "Mid", "Out", "Out"}), juce::StringArray({"Out 1", "Mid", "Out 2", "Out 3"}));
    EXPECT_EQ(distinctRowNames({"Input 1", "Input 2"}), juce::StringArray({"Input 1", "Input 2"}));
}

}  // namespace

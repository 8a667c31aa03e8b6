// Kelbrin's windows on a real X server's desktop: where the main window
// opens.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "host/app/KelbrinSettings.h"
#include "host/app/MainWindow.h"
#include "host/app/QKLookAndFeel.h"

namespace {

int ignoreXError(::Display*, XErrorEvent*) { return 0; }

// JUCE with an X connection, as Kelbrin has it: its look the default.
class KelbrinScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        juce::XWindowSystem::getInstance();
        juce::X11Symbols::getInstance()->xSetErrorHandler(ignoreXError);
        juce::LookAndFeel::setDefaultLookAndFeel(&look);
        ASSERT_TRUE(folder.getFile().createDirectory());
    }
    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        folder.getFile().deleteRecursively();
    }
    std::unique_ptr<juce::PropertiesFile> openSettings() { return openKelbrinSettings(folder.getFile()); }

    juce::ScopedJuceInitialiser_GUI juce;
    QKLookAndFeel look;
    juce::TemporaryFile folder;
};

TEST_F(KelbrinScreen, PlaceOnTheDesktopSurvivesARestartAndOneOffItIsBroughtIn)
{
    const juce::Rectangle<int> desktop = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // Places a 1024 x 768 screen would have lost: near the far corner, and
    // (1500, 700) where the desktop holds it (2560 x 1440, say).
    std::vector<juce::Point<int>> places {{desktop.getRight() - 200, desktop.getBottom() - 150}};
    if (desktop.contains(juce::Rectangle<int>(1500, 700, 100, 100)))
        places.push_back({1500, 700});
    for (const juce::Point<int> place : places) {
        SCOPED_TRACE(place.toString());
        auto settings = openSettings();
        settings->setValue(settingskey::kWindowX, place.x);
        settings->setValue(settingskey::kWindowY, place.y);
        ASSERT_TRUE(settings->save());
        // Two starts, each from the file the quit before it wrote.
        for (int start = 0; start < 2; ++start) {
            settings = openSettings();
            {
                MainWindow window("Tambrell", nullptr, nullptr, *settings);
                EXPECT_EQ(window.getPosition().toString(), place.toString());
            }
            ASSERT_TRUE(settings->save());
        }
    }

    auto settings = openSettings();
    settings->setValue(settingskey::kWindowX, desktop.getRight() + 500);
    settings->setValue(settingskey::kWindowY, desktop.getY() - 3000);
    MainWindow window("Tambrell", nullptr, nullptr, *settings);
    EXPECT_TRUE(desktop.contains(window.getBounds())) << window.getBounds().toString();
}

}  // namespace

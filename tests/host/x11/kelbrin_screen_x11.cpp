// Kelbrin's windows on a real X server's desktop: where the main window
// opens, and how the settings dialog reads.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "host/app/KelbrinSettings.h"
#include "host/app/MainWindow.h"
#include "host/app/QKLookAndFeel.h"
#include "host/settings/ChannelMapping.h"
#include "tests/host/support/JuceOnX.h"

namespace {

// JUCE with an X connection, as Kelbrin has it: its look the default.
class KelbrinScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!tbtest::juceOnX())
            GTEST_SKIP() << "no X display";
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
                // As the X server reported it now and then under load: not
                // a place the user chose, so not the next start's.
                window.setTopLeftPosition(0, 0);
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

// No sound card: the page shows the same whatever the machine has.
class NoAudioDevices : public juce::AudioDeviceManager {
    void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>&) override { }
};

// Runs look on the modal dialog once it shows, then closes it; gives up (and
// closes whatever is modal) after a minute.
class WhenDialogShows : public juce::Timer {
public:
    explicit WhenDialogShows(std::function<void(juce::DialogWindow&)> look)
        : look_(std::move(look))
    {
        startTimer(20);
    }
    ~WhenDialogShows() override { stopTimer(); }
    void timerCallback() override
    {
        juce::Component* modal = juce::Component::getCurrentlyModalComponent();
        auto* dialog = dynamic_cast<juce::DialogWindow*>(modal);
        if (dialog != nullptr && dialog->isShowing())
            look_(*dialog);
        else if (++ticks_ < 3000)
            return;
        stopTimer();
        if (modal != nullptr)
            modal->exitModalState(0);
    }

private:
    std::function<void(juce::DialogWindow&)> look_;
    int ticks_ = 0;
};

double luminance(juce::Colour c)
{
    auto channel = [](juce::uint8 v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.getRed()) + 0.7152 * channel(c.getGreen()) + 0.0722 * channel(c.getBlue());
}

double contrast(juce::Colour a, juce::Colour b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void forEachLabel(juce::Component& parent, const std::function<void(juce::Label&)>& take)
{
    for (juce::Component* child : parent.getChildren()) {
        if (dynamic_cast<juce::ComboBox*>(child) != nullptr)
            continue;  // its text sits on its own box
        if (auto* label = dynamic_cast<juce::Label*>(child))
            take(*label);
        forEachLabel(*child, take);
    }
}

// Regression: the labels were white on the dialog's light grey (about 1.5:1),
// the title bar was empty, and both outputs of a stereo pair read alike.
TEST_F(KelbrinScreen, SettingsPageLabelsAreDarkTheTitleShowsAndAPairsRowsDiffer)
{
    std::string error;
    auto info = loadPluginModule(TB_TEST_VST_MODULE_EDITOR, 256, 48000.0, &error);
    ASSERT_TRUE(info) << error;
    NoAudioDevices devices;
    auto settings = openSettings();
    MainWindow window("Tambrell", std::move(info), &devices, *settings);
    ASSERT_NE(window.remapper(), nullptr);

    juce::String title;
    int titleInk = 0;
    std::vector<std::pair<juce::String, double>> labels;
    juce::StringArray rows;
    juce::Image picture;
    WhenDialogShows inspect([&](juce::DialogWindow& dialog) {
        title = dialog.getName();
        const juce::Colour paper = dialog.getBackgroundColour();
        // The bar but its close button: the text's pixels stand out from it.
        const juce::Rectangle<int> area = dialog.getTitleBarArea();
        const juce::Image bar = dialog.createComponentSnapshot(area, true, 1.0f);
        juce::Rectangle<int> close;
        if (juce::Button* button = dialog.getCloseButton())
            close = button->getBounds() - area.getPosition();
        for (int y = 0; y < bar.getHeight(); ++y)
            for (int x = 0; x < bar.getWidth(); ++x)
                titleInk += !close.contains(x, y) && contrast(bar.getPixelAt(x, y), paper) >= 3.0;
        auto* page = dynamic_cast<CombinedAudioPropertiesPage*>(dialog.getContentComponent());
        if (page == nullptr)
            return;
        forEachLabel(*page, [&](juce::Label& label) {
            if (label.isShowing())
                labels.emplace_back(label.getText(), contrast(label.findColour(juce::Label::textColourId), paper));
        });
        labels.emplace_back("channel mappings", contrast(page->mapping().findColour(juce::Label::textColourId), paper));
        for (const auto* boxes : {&page->mapping().inputBoxes(), &page->mapping().outputBoxes()})
            for (juce::ComboBox* box : *boxes)
                forEachLabel(page->mapping(), [&](juce::Label& label) {
                    if (label.getAttachedComponent() == box)
                        rows.add(label.getText());
                });
        picture = dialog.createComponentSnapshot(dialog.getLocalBounds(), true, 1.0f);
    });
    window.showSettingsDialog();

    EXPECT_EQ(title, "Settings");
    EXPECT_GT(titleInk, 100) << "nothing written on the title bar, " << titleInk;
    EXPECT_GT(labels.size(), 4u);
    for (const auto& [text, ratio] : labels)
        EXPECT_GE(ratio, 4.5) << text;
    EXPECT_EQ(rows.joinIntoString("|"), "Input 1:|Input 2:|TestVst 0 L:|TestVst 0 R:");
    ASSERT_TRUE(picture.isValid());
    const juce::File shot(TB_PICTURE_DIR "/settings_x11.png");
    shot.deleteFile();
    juce::FileOutputStream out(shot);
    EXPECT_TRUE(out.openedOk() && juce::PNGImageFormat().writeImageToStream(picture, out));
}

}  // namespace

// Kelbrin's main window on a JACK server of the test's own (dummy backend),
// stopped and started again under it, with the recording stub plug-in,
// which passes each input to its output. A JACK client of the test plays a
// sine into Kelbrin's second input only and listens to both outputs: it
// hears the sine on both only through the user's mapping, which feeds both
// plug-in inputs from device input 2 (one guitar, played in stereo).

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <gtest/gtest.h>

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "host/app/GuardedAudioDevices.h"
#include "host/app/KelbrinSettings.h"
#include "host/app/MainWindow.h"
#include "host/settings/ChannelMapping.h"
#include "tests/host/support/JackProbe.h"
#include "tests/host/support/JuceOnX.h"
#include "tests/support/Waiting.h"
#include "tests/vstmodule/RecordingStub.h"

extern char** environ;

namespace {

// Conditions here are met by the message thread, which is this one: it is
// served between two looks.
bool waitFor(const std::function<bool()>& condition)
{
    return tbtest::serveUntil(condition, [] { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); });
}

class JackServer {
public:
    explicit JackServer(std::string name)
        : name_(std::move(name))
    {
    }
    ~JackServer()
    {
        // A killed server's slot in JACK's registry (eight for the whole
        // machine) is freed only by a server of the same name: one is
        // started and stopped so the next test on this machine finds a slot.
        if (crashed_ && pid_ <= 0)
            start();
        stop();
    }
    const std::string& name() const { return name_; }
    bool start()
    {
        std::string program = "jackd", n = "-n", rt = "--no-realtime", d = "-d", dummy = "dummy", r = "-r",
                    rate = "48000", p = "-p", period = "256";
        char* argv[] = {program.data(), n.data(), name_.data(), rt.data(), d.data(), dummy.data(), r.data(),
            rate.data(), p.data(), period.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            pid_ = -1;
            return false;
        }
        // Up once a client gets in.
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             std::chrono::steady_clock::now() < until && waitpid(pid_, nullptr, WNOHANG) == 0;) {
            jack_status_t status {};
            if (jack_client_t* c = jack_client_open("tb-ready",
                    static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, name_.c_str())) {
                jack_client_close(c);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        stop();
        return false;
    }
    // Held still: its clients get no more blocks, yet see no end.
    void pause() { kill(pid_, SIGSTOP); }
    void resume() { kill(pid_, SIGCONT); }
    // Ended at once, as a crash would end it.
    void crash()
    {
        crashed_ = true;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    void stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGCONT);
        kill(pid_, SIGTERM);
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             waitpid(pid_, nullptr, WNOHANG) == 0;) {
            if (std::chrono::steady_clock::now() > until) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
    }

private:
    std::string name_;
    pid_t pid_ = -1;
    bool crashed_ = false;
};

// The test's device: its sine goes into Kelbrin:in_2 and it listens to
// Kelbrin:out_1 and out_2. Kelbrin's ports come and go with its device, so
// they are wired again at each look; true once both outputs were loud since
// the last look.
bool hears(tbtest::JackProbe& probe)
{
    const std::string self = probe.name();
    jack_connect(probe.client(), (self + ":out_1").c_str(), "Kelbrin:in_2");
    bool both = true;
    for (int c = 0; c < 2; ++c) {
        const std::string n = std::to_string(c + 1);
        jack_connect(probe.client(), ("Kelbrin:out_" + n).c_str(), (self + ":in_" + n).c_str());
        both = probe.takePeak(c) > 0.2f && both;
    }
    return both;
}

// Kelbrin's own start and end around the main window, on the settings in
// folder: the saved device, the window, the player; at the end the settings
// are written first, then everything is torn down.
class Kelbrin {
public:
    explicit Kelbrin(const juce::File& folder)
        : settings_(openKelbrinSettings(folder))
    {
        const std::unique_ptr<juce::XmlElement> saved = settings_->getXmlValue(settingskey::kAudioDeviceSetup);
        (void)devices_.initialise(256, 256, saved.get(), true);
        devices_.addAudioCallback(&player_);
        auto info = loadPluginModule(TB_RECORDING_VST_MODULE, 256, 48000.0);
        if (info)
            *reinterpret_cast<RecordingStubState* (*)()>(info->module->symbol("tbRecordingStub"))()
                = RecordingStubState {};
        window_ = std::make_unique<MainWindow>("Tambrell", std::move(info), &devices_, *settings_);
        player_.setSource(window_->remapper());
    }
    ~Kelbrin()
    {
        window_->leaveStalledDevice();
        window_->writeSettings();
        writeAudioDeviceSetup(*settings_, devices_);
        settings_->saveIfNeeded();
        player_.setSource(nullptr);
        devices_.removeAudioCallback(&player_);
        window_.reset();
        devices_.closeAudioDevice();
        settings_->saveIfNeeded();
    }
    MainWindow& window() { return *window_; }
    // For a failure's message.
    std::string describe()
    {
        const juce::AudioDeviceManager::AudioDeviceSetup setup = devices_.getAudioDeviceSetup();
        juce::AudioIODevice* device = devices_.getCurrentAudioDevice();
        return ("output \"" + setup.outputDeviceName + "\", input \"" + setup.inputDeviceName + "\", device "
            + (device ? device->getName() + (device->isPlaying() ? " playing" : " stopped") : juce::String("none"))
            + ", notice \"" + window_->deviceNotice().getText() + "\"")
            .toStdString();
    }
    bool hasDevice() const { return devices_.getCurrentAudioDevice() != nullptr; }
    // Playing both ways, with the notice gone.
    bool playing()
    {
        juce::AudioIODevice* device = devices_.getCurrentAudioDevice();
        const juce::AudioDeviceManager::AudioDeviceSetup setup = devices_.getAudioDeviceSetup();
        return device != nullptr && device->isPlaying() && setup.inputDeviceName.isNotEmpty()
            && setup.outputDeviceName.isNotEmpty() && !window_->deviceNotice().isVisible();
    }

private:
    std::unique_ptr<juce::PropertiesFile> settings_;
    GuardedAudioDeviceManager devices_;
    juce::AudioSourcePlayer player_;
    std::unique_ptr<MainWindow> window_;
};

// The combo box that the settings page labels text.
juce::ComboBox* labelledBox(juce::Component& root, const juce::String& text)
{
    for (juce::Component* child : root.getChildren()) {
        if (auto* label = dynamic_cast<juce::Label*>(child); label && label->getText() == text)
            if (auto* box = dynamic_cast<juce::ComboBox*>(label->getAttachedComponent()))
                return box;
        if (juce::ComboBox* box = labelledBox(*child, text))
            return box;
    }
    return nullptr;
}

// The title the X server holds for the window, as task bars read it.
std::string xTitle(juce::Component& window)
{
    juce::ComponentPeer* peer = window.getPeer();
    if (peer == nullptr)
        return {};
    auto* x = juce::X11Symbols::getInstance();
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    x->xGetWindowProperty(display, reinterpret_cast<::Window>(peer->getNativeHandle()),
        x->xInternAtom(display, "WM_NAME", False), 0, 256, False, AnyPropertyType, &type, &format, &count, &after,
        &data);
    std::string title;
    if (data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
        x->xFree(data);
    }
    return title;
}

// Options > "Audio Settings...", the device chosen in the box labelled
// label, as a user does; true when the page offered it.
bool chooseInSettings(MainWindow& window, const juce::String& device, const juce::String& label = "Output:")
{
    bool chosen = false;
    juce::MessageManager::callAsync([&] {
        auto* dialog = dynamic_cast<juce::DialogWindow*>(juce::Component::getCurrentlyModalComponent());
        juce::ComboBox* box = dialog ? labelledBox(*dialog, label) : nullptr;
        for (int i = 0; box && i < box->getNumItems() && !chosen; ++i)
            if (box->getItemText(i) == device) {
                box->setSelectedId(box->getItemId(i), juce::sendNotificationSync);
                chosen = true;
            }
        if (dialog)
            dialog->exitModalState(0);
    });
    window.handleOptionsItem(MainWindow::kAudioSettings);
    return chosen;
}

// Regressions: a start without the device wrote an empty device name over
// the mapping, so the next start with it lost the mapping; a server that
// ended left the window silent without a word, and choosing the same device
// in the settings again did nothing.
class KelbrinDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!tbtest::juceOnX())
            GTEST_SKIP() << "no X display";
        setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
        ASSERT_TRUE(folder.createDirectory());
    }
    void TearDown() override { unsetenv("JACK_DEFAULT_SERVER"); }

    juce::ScopedJuceInitialiser_GUI juce;
    JackServer server {"tb-device-" + std::to_string(getpid())};
    juce::TemporaryFile temp;
    const juce::File folder = temp.getFile();
};

TEST_F(KelbrinDevice, MappingSurvivesAStartWithoutTheDeviceAndALostDeviceComesBackWithIt)
{
    {
        // As an older Kelbrin left it: plug-in inputs 1 and 2 from device input 2.
        auto settings = openKelbrinSettings(folder);
        settings->setValue(settingskey::kAudioDeviceSetup,
            "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\" "
            "audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"256\"/>");
        settings->setValue(settingskey::kChannelMappingDeviceName, "system");
        settings->setValue(settingskey::kChannelMappingState, "<MAPPINGS inputs=\"1 1\" outputs=\"0 1\"/>");
        ASSERT_TRUE(settings->save());
    }

    {
        Kelbrin noServer(folder);
        EXPECT_TRUE(noServer.window().deviceNotice().isVisible());
        EXPECT_EQ(noServer.window().deviceNotice().getText(), "No sound: no audio device plays");
    }
    {
        auto settings = openKelbrinSettings(folder);
        DeviceChannelMappings kept;
        readChannelMappings(*settings, kept);
        ASSERT_NE(kept.find("system"), nullptr) << settings->getFile().loadFileAsString();
        EXPECT_EQ(kept.find("system")->getStringAttribute("inputs"), "1 1");
    }

    ASSERT_TRUE(server.start()) << "jackd could not be started";
    tbtest::JackProbe probe;
    ASSERT_TRUE(waitFor([&] { return probe.open("tb-probe", server.name()); }));
    Kelbrin kelbrin(folder);
    MainWindow& window = kelbrin.window();
    // JACK now and then refuses a client while other servers start and stop
    // on the machine: the device is then chosen in the settings, as a user
    // would, until it plays.
    int choices = 0;
    auto playsOrIsChosen = [&] {
        if (!kelbrin.hasDevice() && choices < 5) {
            ++choices;
            chooseInSettings(window, "system");
        }
        return kelbrin.playing();
    };
    EXPECT_TRUE(waitFor(playsOrIsChosen)) << kelbrin.describe();
    EXPECT_TRUE(waitFor([&] { return hears(probe); })) << "no sound through the mapping";

    probe.close();
    server.stop();
    EXPECT_TRUE(waitFor([&] { return window.deviceNotice().isVisible(); }));
    EXPECT_TRUE(waitFor([&] { return window.deviceNotice().getText() == "No sound: audio device stopped"; }));

    ASSERT_TRUE(server.start()) << "jackd could not be started again";
    ASSERT_TRUE(waitFor([&] { return probe.open("tb-probe", server.name()); }));
    chooseInSettings(window, "system");  // the same device as before
    choices = 1;
    EXPECT_TRUE(waitFor(playsOrIsChosen)) << kelbrin.describe() << " after " << choices << " choices";
    EXPECT_TRUE(waitFor([&] { return hears(probe); })) << "no sound through the mapping after the device came back";
    EXPECT_EQ(window.remapper()->getRemappedInputChannel(0), 1);
}

// Runs step on the open "Settings" dialog every 20 ms until it returns true
// or a minute passes, then closes the dialog; true when step did.
bool whileSettingsOpen(MainWindow& window, std::function<bool(juce::DialogWindow&)> step)
{
    struct Driver : juce::Timer {
        std::function<bool(juce::DialogWindow&)> step;
        const juce::uint32 until = juce::Time::getMillisecondCounter() + 60000;
        bool done = false;
        void timerCallback() override
        {
            auto* dialog = dynamic_cast<juce::DialogWindow*>(juce::Component::getCurrentlyModalComponent());
            if (dialog == nullptr)
                return;
            done = step(*dialog);
            if (done || juce::Time::getMillisecondCounter() > until) {
                stopTimer();
                dialog->exitModalState(0);
            }
        }
    } driver;
    driver.step = std::move(step);
    driver.startTimer(20);
    window.handleOptionsItem(MainWindow::kAudioSettings);
    driver.stopTimer();
    return driver.done;
}

// Regressions, as a user met them: with no server the type box could stand
// blank; a server started while the page was open stayed unseen until it
// was opened again; JACK's output chosen first and its input later kept
// both input rows at "<< none >>", silent without a word, and stored that
// for later starts; a server that hangs played on in silence; a notice
// showed on the drawn title bar only.
TEST_F(KelbrinDevice, JackStartedWhileTheSettingsAreOpenPlaysItsLateInputHalf)
{
    {
        Kelbrin kelbrin(folder);
        MainWindow& window = kelbrin.window();
        const juce::String noInput = "No input: no device input feeds the plug-in";
        auto choose = [](juce::ComboBox* box, const juce::String& item) {
            for (int i = 0; box != nullptr && i < box->getNumItems(); ++i)
                if (box->getItemText(i) == item) {
                    box->setSelectedId(box->getItemId(i), juce::sendNotificationSync);
                    return true;
                }
            return false;
        };
        bool typeNamed = false, serverStarted = false, outputOffered = false, noInputSaid = false;
        const bool played = whileSettingsOpen(window, [&](juce::DialogWindow& dialog) {
            if (!serverStarted) {
                juce::ComboBox* type = labelledBox(dialog, "Audio device type:");
                typeNamed = type != nullptr && type->getText().isNotEmpty();
                choose(type, "JACK");
                serverStarted = server.start();
                return !serverStarted;
            }
            if (!outputOffered)
                outputOffered = choose(labelledBox(dialog, "Output:"), "system");
            else if (!noInputSaid && window.deviceNotice().getText() == noInput
                && xTitle(window) == "Tambrell - " + noInput)
                noInputSaid = choose(labelledBox(dialog, "Input:"), "system");
            return noInputSaid && kelbrin.playing();
        });
        EXPECT_TRUE(typeNamed);
        ASSERT_TRUE(serverStarted) << "jackd could not be started";
        EXPECT_TRUE(outputOffered) << "the page never offered the server that started";
        EXPECT_TRUE(noInputSaid) << kelbrin.describe() << ", title " << xTitle(window);
        EXPECT_TRUE(played) << kelbrin.describe();
        EXPECT_EQ(window.remapper()->getRemappedInputChannel(0), 0);
        EXPECT_EQ(window.remapper()->getRemappedInputChannel(1), 1);
        EXPECT_TRUE(waitFor([&] { return xTitle(window) == "Tambrell"; })) << xTitle(window);

        // JACK's device stays open (closing it would wait on the server) and
        // plays again once the server does.
        server.pause();
        EXPECT_TRUE(waitFor([&] { return window.deviceNotice().getText() == "No sound: audio device stopped"; }))
            << kelbrin.describe();
        EXPECT_EQ(xTitle(window), "Tambrell - No sound: audio device stopped");
        server.resume();
        EXPECT_TRUE(waitFor([&] { return kelbrin.playing(); })) << kelbrin.describe();
    }
    auto settings = openKelbrinSettings(folder);
    DeviceChannelMappings kept;
    readChannelMappings(*settings, kept);
    ASSERT_NE(kept.find("system"), nullptr);
    EXPECT_EQ(kept.find("system")->getStringAttribute("inputs"), "0 1");
}

// ALSA's jack plug-in on a JACK server that dies stands in for an unplugged
// card: the driver's thread is left blocked in a read for good. Regression:
// switching to JACK then crashed in that thread (JUCE closed the device
// under it), and so did a quit now and then.
TEST_F(KelbrinDevice, DeadAlsaDeviceCountsAsStoppedAndSwitchingAwayKeepsRunning)
{
    const char* const plugin = "/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_jack.so";
    if (!juce::File(plugin).existsAsFile())
        GTEST_SKIP() << "ALSA's jack plug-in (libasound2-plugins) is not installed";
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    struct HomeBack {
        std::string home;
        ~HomeBack() { setenv("HOME", home.c_str(), 1); }
    } homeBack {oldHome};
    setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    ASSERT_TRUE(folder.getChildFile(".asoundrc")
                    .replaceWithText("pcm.!default {\n type jack\n"
                                     " playback_ports { 0 system:playback_1 1 system:playback_2 }\n"
                                     " capture_ports { 0 system:capture_1 1 system:capture_2 }\n}\n"));
    ASSERT_TRUE(server.start()) << "jackd could not be started";
    {
        auto settings = openKelbrinSettings(folder);
        settings->setValue(settingskey::kAudioDeviceSetup,
            "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Default ALSA Output\" "
            "audioInputDeviceName=\"Default ALSA Input\"/>");
        ASSERT_TRUE(settings->save());
    }
    {
        Kelbrin kelbrin(folder);
        MainWindow& window = kelbrin.window();
        ASSERT_TRUE(waitFor([&] { return kelbrin.playing(); })) << kelbrin.describe();
        server.crash();
        EXPECT_TRUE(waitFor([&] { return window.deviceNotice().getText() == "No sound: audio device stopped"; }))
            << kelbrin.describe();

        ASSERT_TRUE(server.start()) << "jackd could not be started again";
        EXPECT_TRUE(chooseInSettings(window, "JACK", "Audio device type:"));
        EXPECT_TRUE(waitFor([&] { return kelbrin.playing(); })) << kelbrin.describe();
    }
    const auto settings = openKelbrinSettings(folder);
    const std::unique_ptr<juce::XmlElement> setup = settings->getXmlValue(settingskey::kAudioDeviceSetup);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->getStringAttribute("deviceType"), "JACK");
}

}  // namespace

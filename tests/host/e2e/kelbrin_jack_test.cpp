// Kelbrin end to end: the program with the built Tambrell.so on a JACK server
// (./test runs one on the dummy backend) in a real X server. A JACK client of
// the test plays a 1 kHz sine into Kelbrin's inputs and records its outputs;
// XTest is the user's hand on the pedal board.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "tests/host/support/JackProbe.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/SignalMeasure.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Waiting.h"

extern char** environ;

namespace {

constexpr int kEditorWidth = 766;
constexpr int kEditorHeight = 484;

// The device Kelbrin opens: JACK's own "system" ports, two each way.
const char* const kSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioDeviceSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256" audioDeviceInChans="11"
                 audioDeviceOutChans="11"/>
  </VALUE>
</PROPERTIES>
)";

// From the build tree by its full path, or, given an installed bin folder,
// by name through PATH from home, as a shell or a launcher starts it.
pid_t startKelbrin(const std::string& home, const std::string& installedBin = {})
{
    const std::string homeVar = "HOME=" + home;
    std::vector<std::string> env {homeVar};
    const char* path = std::getenv("PATH");
    if (!installedBin.empty())
        env.push_back("PATH=" + installedBin + ":" + (path ? path : "/usr/bin:/bin"));
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "HOME=", 5) != 0 && (installedBin.empty() || std::strncmp(*e, "PATH=", 5) != 0))
            env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (installedBin.empty()) {
        std::string program = TB_KELBRIN;
        char* argv[] = {program.data(), nullptr};
        return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
    }
    std::string shell = "/bin/sh", option = "-c", command = "exec Kelbrin";
    char* argv[] = {shell.data(), option.data(), command.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
    const int failed = posix_spawn(&pid, shell.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// The plug-in and the program installed into prefix, as a user installs them.
bool install(const std::string& prefix)
{
    for (const char* component : {"plugin", "kelbrin"}) {
        const std::string command = std::string("timeout 120 '") + TB_CMAKE + "' --install '" + TB_BUILD_DIR
            + "' --prefix '" + prefix + "' --component " + component + " >/dev/null";
        if (std::system(command.c_str()) != 0)
            return false;
    }
    return true;
}

std::vector<std::string> outputPorts(jack_client_t* client)
{
    std::vector<std::string> names;
    if (const char** ports = jack_get_ports(client, "^Kelbrin[^:]*:out_1$", nullptr, 0)) {
        for (const char** p = ports; *p; ++p)
            names.emplace_back(*p);
        jack_free(ports);
    }
    return names;
}

// Kelbrin's JACK client name: the server renames a second "Kelbrin" (one
// that a killed run left behind, say), so the new one is the client whose
// ports were not there before; empty while it has none.
std::string newClient(jack_client_t* client, const std::vector<std::string>& before)
{
    for (const std::string& port : outputPorts(client))
        if (std::find(before.begin(), before.end(), port) == before.end())
            return port.substr(0, port.find(':'));
    return {};
}

// The conditions waited for ask the JACK or the X server: looked at this often.
constexpr std::chrono::milliseconds kPoll {50};

void saveScreen(const std::string& path)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes {};
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image) {
        const auto bmp = tbtest::makeBmp(attributes.width, attributes.height, [image](int x, int y) {
            const unsigned long p = XGetPixel(image, x, y);
            return tbtest::Rgba {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
        });
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), bmp.size());
        XDestroyImage(image);
    }
    XCloseDisplay(display);
}

class KelbrinJack : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !std::getenv("JACK_DEFAULT_SERVER"))
            GTEST_SKIP() << "needs DISPLAY and a JACK server named by JACK_DEFAULT_SERVER (./test starts both)";
        if (!probe.open("kelbrin-e2e"))
            GTEST_SKIP() << "no JACK server";
        std::ofstream(home.makeFolder(".Tambrell") + "/Tambrell.settings") << kSettings;
    }
    void TearDown() override
    {
        if (kelbrin > 0) {
            kill(kelbrin, SIGKILL);
            waitpid(kelbrin, nullptr, 0);
        }
        probe.close();
    }
    struct Sound {
        double amplitude = 0.0;
        double thirdHarmonicDb = 0.0;
    };
    // Starts Kelbrin and wires it to the probe; false when it is not wired
    // within a minute.
    bool start(const std::string& installedBin = {})
    {
        before = outputPorts(probe.client());
        kelbrin = startKelbrin(home.path(), installedBin);
        EXPECT_GT(kelbrin, 0);
        return kelbrin > 0 && tbtest::waitUntil([this] { return wired(); }, tbtest::kPatience, kPoll);
    }
    // Kelbrin's ports come one by one, and go and come again when its device
    // is opened anew as it starts: the probe is wired to whatever is there
    // now, and true once both ways hold on both channels.
    bool wired()
    {
        client = newClient(probe.client(), before);
        if (client.empty())
            return false;
        const std::string self = probe.name();
        bool all = true;
        for (int c = 1; c <= 2; ++c) {
            const std::string n = std::to_string(c);
            for (const auto& [from, to] : {std::pair {self + ":out_" + n, client + ":in_" + n},
                     std::pair {client + ":out_" + n, self + ":in_" + n}}) {
                const int r = jack_connect(probe.client(), from.c_str(), to.c_str());
                all = all && (r == 0 || r == EEXIST);
            }
        }
        return all;
    }
    // Ends Kelbrin at once, as a crash would; true once the server has let
    // its client go, so the next start meets a clean graph.
    bool killKelbrin()
    {
        kill(kelbrin, SIGKILL);
        waitpid(kelbrin, nullptr, 0);
        kelbrin = -1;
        const std::string gone = client + ":out_1";
        return tbtest::waitUntil(
            [&] {
                const std::vector<std::string> ports = outputPorts(probe.client());
                return std::find(ports.begin(), ports.end(), gone) == ports.end();
            },
            tbtest::kPatience, kPoll);
    }
    // Kelbrin's sound once it holds still and is what is awaited: a loaded
    // machine may take many seconds to start playing, or a while to switch a
    // program, so seconds are recorded until two in a row agree and the
    // second is awaited (a minute at most); the last one otherwise.
    template <typename F> Sound settled(F awaited)
    {
        Sound last = record();
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             std::chrono::steady_clock::now() < until;) {
            const Sound next = record();
            if (next.amplitude > 1e-4 && last.amplitude > 1e-4
                && std::fabs(20.0 * std::log10(next.amplitude / last.amplitude)) < 0.02
                && std::fabs(next.thirdHarmonicDb - last.thirdHarmonicDb) < 1.0 && awaited(next))
                return next;
            last = next;
        }
        return last;
    }
    Sound record()
    {
        wired();
        return measure(probe.record());
    }
    // The sine's amplitude and its third harmonic relative to it, each the
    // median over 50-period windows of the recording's later part: the
    // dummy driver on a loaded machine repeats or drops a block now and then
    // (jackd reports an xrun), which moves one window but not the median.
    Sound measure(int frames) const
    {
        const double rate = probe.rate();
        const int window = static_cast<int>(rate / 20.0);
        std::vector<double> amplitude, third;
        for (int at = tbtest::JackProbe::kRecordFrames / 5; at + window <= frames; at += window) {
            const float* x = probe.recorded() + at;
            amplitude.push_back(tbtest::amplitudeAt(x, window, 1000.0, rate));
            third.push_back(tbtest::levelDbAt(x, window, 3000.0, rate) - tbtest::toDb(amplitude.back()));
        }
        if (amplitude.empty())
            return {};
        return {median(amplitude), median(third)};
    }
    static double median(std::vector<double> v)
    {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    }
    // The presets menu of the board in Kelbrin's window, clicked open and
    // an item picked as a user would. The list unfolds under the program's
    // name, one 15-pixel row per item.
    bool choosePreset(int item)
    {
        Display* d = XOpenDisplay(nullptr);
        if (d == nullptr)
            return false;
        int x = 0, y = 0;
        // The rows show as bright pixels where the board is dark.
        auto rowShows = [&] {
            for (int dx = 36; dx < 110; dx += 4)
                if (brightness(d, x + dx, y + 64 + 15 * item) > 150)
                    return true;
            return false;
        };
        // A click may be lost to a busy editor: the list is clicked open
        // again whenever a few seconds pass without its rows, until they
        // show; then the item is clicked, and the list folds away.
        auto clicked = std::chrono::steady_clock::time_point {};
        const bool opened = tbtest::waitUntil(
            [&] {
                if (!findEditor(d, x, y))
                    return false;
                if (rowShows())
                    return true;
                if (std::chrono::steady_clock::now() - clicked > std::chrono::seconds(5)) {
                    click(d, x + 90, y + 44);
                    clicked = std::chrono::steady_clock::now();
                }
                return false;
            },
            tbtest::kPatience, kPoll);
        if (opened)
            click(d, x + 40, y + 64 + 15 * item);
        const bool chosen
            = opened && tbtest::waitUntil([&] { return findEditor(d, x, y) && !rowShows(); }, tbtest::kPatience, kPoll);
        if (!chosen)
            saveScreen(TB_PICTURE_DIR "/kelbrin_presets_menu_failed.bmp");
        XCloseDisplay(d);
        return chosen;
    }
    // The editor reads the pointer when it handles a press or a release, and
    // the motion is done in the server before either is sent; the button is
    // held a moment, as a hand holds it.
    static void click(Display* d, int x, int y)
    {
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XSync(d, False);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
    }
    static int brightness(Display* d, int x, int y)
    {
        XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0;
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
    }
    // The editor: the mapped window of its size inside Kelbrin's window
    // (named "Tambrell", a notice after it while one shows); x and y in root
    // coordinates. Kelbrin's window is
    // raised above any other program's first.
    static bool findEditor(Display* d, int& x, int& y)
    {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
            return false;
        bool found = false;
        for (unsigned i = count; i > 0 && !found; --i) {
            XTextProperty name {};
            const bool kelbrin = XGetWMName(d, children[i - 1], &name) && name.value != nullptr && name.nitems >= 8
                && std::memcmp(name.value, "Tambrell", 8) == 0;
            if (name.value)
                XFree(name.value);
            if (kelbrin && findChild(d, children[i - 1], x, y)) {
                XRaiseWindow(d, children[i - 1]);
                XSync(d, False);
                found = true;
            }
        }
        if (children)
            XFree(children);
        return found;
    }
    static bool findChild(Display* d, Window w, int& x, int& y)
    {
        XWindowAttributes a {};
        if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.width == kEditorWidth
            && a.height == kEditorHeight) {
            Window child;
            return XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
        }
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count))
            return false;
        bool found = false;
        for (unsigned i = 0; i < count && !found; ++i)
            found = findChild(d, children[i], x, y);
        if (children)
            XFree(children);
        return found;
    }

    tbtest::TempFolder home;
    tbtest::JackProbe probe;
    pid_t kelbrin = -1;
    std::vector<std::string> before;  // output ports that were there before Kelbrin started
    std::string client;  // Kelbrin's JACK client
};

double toDbOfHalf(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-9) / 0.125); }

TEST_F(KelbrinJack, PlaysTheDefaultProgramLoadsADistortionPresetAndEndsOnSignals)
{
    ASSERT_TRUE(start()) << "Kelbrin's JACK ports never appeared";
    auto unity = [](const Sound& s) { return std::fabs(toDbOfHalf(s.amplitude)) < 0.1; };
    const Sound clean = settled(unity);
    EXPECT_NEAR(toDbOfHalf(clean.amplitude), 0.0, 0.1) << "amplitude " << clean.amplitude;
    EXPECT_LT(clean.thirdHarmonicDb, -60.0);
    saveScreen(TB_PICTURE_DIR "/kelbrin_main_window.bmp");

    // "02 Crunch": a distortion box before amp model 1.
    ASSERT_TRUE(choosePreset(7)) << "the presets menu never opened or never closed on the item";
    // The program switches on the message thread, maybe a while after the click.
    const Sound crunch = settled([](const Sound& s) { return s.thirdHarmonicDb > -40.0; });
    EXPECT_GT(crunch.amplitude, 0.01);
    EXPECT_GT(crunch.thirdHarmonicDb, -40.0) << "amplitude " << crunch.amplitude;

    // Asked to end by the system: Kelbrin quits on its own and writes its
    // settings (the window's place is written only then).
    kill(kelbrin, SIGTERM);
    int status = 0;
    ASSERT_TRUE(
        tbtest::waitUntil([&] { return waitpid(kelbrin, &status, WNOHANG) == kelbrin; }, tbtest::kPatience, kPoll))
        << "Kelbrin did not end within a minute of SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    kelbrin = -1;
    std::ifstream file(home.path() + "/.Tambrell/Tambrell.settings");
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("windowX"), std::string::npos) << written;

    // Killed while playing: the settings file stays readable on the next
    // start, which plays the first preset again.
    ASSERT_TRUE(start()) << "Kelbrin did not start again";
    ASSERT_TRUE(killKelbrin()) << "the server kept the killed Kelbrin's client";
    // Installed and started by name from another folder: it finds its
    // plug-in from where its program file is, not from the current folder.
    tbtest::TempFolder prefix;
    ASSERT_TRUE(install(prefix.path()));
    ASSERT_TRUE(start(prefix.path() + "/bin")) << "the installed Kelbrin did not start";
    const Sound again = settled(unity);
    EXPECT_NEAR(toDbOfHalf(again.amplitude), 0.0, 0.1) << "amplitude " << again.amplitude;

    // A first start opens a device by itself (JACK, or ALSA's jack plug-in
    // where it is installed: a client of the server either way); the quit
    // stores it, so Kelbrin remembers the device.
    kill(kelbrin, SIGTERM);
    ASSERT_TRUE(
        tbtest::waitUntil([&] { return waitpid(kelbrin, &status, WNOHANG) == kelbrin; }, tbtest::kPatience, kPoll));
    kelbrin = -1;
    ASSERT_EQ(std::remove((home.path() + "/.Tambrell/Tambrell.settings").c_str()), 0);
    auto anyPorts = [&] {
        const char** ports = jack_get_ports(probe.client(), "^Kelbrin", nullptr, 0);
        const bool any = ports != nullptr && ports[0] != nullptr;
        if (ports)
            jack_free(ports);
        return any;
    };
    ASSERT_TRUE(tbtest::waitUntil([&] { return !anyPorts(); }, tbtest::kPatience, kPoll))
        << "the server kept the ended Kelbrin's client";
    kelbrin = startKelbrin(home.path(), {});
    ASSERT_TRUE(tbtest::waitUntil(anyPorts, tbtest::kPatience, kPoll)) << "no device opened by itself";
    kill(kelbrin, SIGTERM);
    ASSERT_TRUE(
        tbtest::waitUntil([&] { return waitpid(kelbrin, &status, WNOHANG) == kelbrin; }, tbtest::kPatience, kPoll));
    kelbrin = -1;
    std::ifstream first(home.path() + "/.Tambrell/Tambrell.settings");
    const std::string stored((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    EXPECT_NE(stored.find("<DEVICESETUP deviceType=\""), std::string::npos) << stored;
    EXPECT_EQ(stored.find("audioOutputDeviceName=\"\""), std::string::npos) << stored;
}

}  // namespace

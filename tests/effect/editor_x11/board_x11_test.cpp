// The built Tambrell.so in a real X server: a host window holds the editor,
// the user's hand is XTest, and what the user sees is read back from the
// server. Needs DISPLAY (./test starts a private Xvfb); skipped without one.
#include "framework/vst/VstOpcodes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/VstTestHost.h"

#include <gtest/gtest.h>
#include <unistd.h>

// After gtest: Xlib's macros (None, Bool, Status) would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kW = 766;
constexpr int kH = 484;

// The user's configuration must not point the plug-in at another data folder.
class PrivateConfig {
public:
    PrivateConfig()
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        ::setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", folder_.path().c_str(), 1);
    }
    ~PrivateConfig()
    {
        if (had_)
            ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

private:
    tbtest::TempFolder folder_;
    std::string old_;
    bool had_ = false;
};

class BoardX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr || (display = XOpenDisplay(nullptr)) == nullptr)
            GTEST_SKIP() << "no X display";
        int ev, err, major, minor;
        if (!XTestQueryExtension(display, &ev, &err, &major, &minor))
            GTEST_SKIP() << "no XTest";
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kW, kH, 0, 0, 0);
        XSelectInput(display, parent, StructureNotifyMask);
        XMapWindow(display, parent);
        for (XEvent e;;) {
            XNextEvent(display, &e);
            if (e.type == MapNotify)
                break;
        }
        module = std::make_unique<VstModule>(std::string(TB_MODULE_DIR) + "/Tambrell.so");
        ASSERT_TRUE(module->isLoaded()) << module->error();
        ASSERT_NE(host.create(*module), nullptr);
        host.start(44100.0f, 512);
    }
    void TearDown() override
    {
        if (display == nullptr)
            return;
        if (host.effect() != nullptr) {
            host.dispatch(effEditClose);
            host.close();
        }
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }

    bool openEditor()
    {
        if (host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)) == 0)
            return false;
        // Until the first paint reaches the window.
        return idleUntil([&] { return rgb(700, 30) != 0; });
    }
    // The host's idle calls until `done` holds; false if it still does not
    // after a minute. A loaded machine delivers the hand's events and the
    // pictures late, so what a gesture did is waited for, not a fixed time.
    template <class F> bool idleUntil(F done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return done();
            idle(1);
        }
        return true;
    }
    // The host's idle calls, about 20 ms apart.
    void idle(int times)
    {
        for (int i = 0; i < times; ++i) {
            host.dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    uint32_t rgb(int x, int y)
    {
        XImage* image = XGetImage(display, parent, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0;
        const uint32_t p = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
        XDestroyImage(image);
        return p;
    }
    // Each gesture is done by the server before the board idles: the board
    // reads the pointer where it is when it gets to an event, so an event
    // it got late would be read at the next gesture's place.
    void moveTo(int x, int y)
    {
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(display, parent, DefaultRootWindow(display), x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
        XSync(display, False);
        idle(2);
    }
    void button(bool down)
    {
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XSync(display, False);
        idle(2);
    }
    void click(int x, int y)
    {
        moveTo(x, y);
        button(true);
        button(false);
        idle(2);
    }
    void drag(int x, int y, int dy)
    {
        moveTo(x, y);
        const int begun = host.count(audioMasterBeginEdit);
        button(true);
        // Moved only once the control holds the press, or the drag would
        // start where the moves end.
        idleUntil([&] { return host.count(audioMasterBeginEdit) > begun; });
        for (int k = 1; k <= 4; ++k)
            moveTo(x, y + dy * k / 4);
        button(false);
        idle(2);
    }
    float stored(int index)
    {
        const std::vector<unsigned char> chunk = host.getChunk(true);
        float v = 0.0f;
        if (chunk.size() >= 204)
            std::memcpy(&v, chunk.data() + 4 + 4 * index, 4);
        return v;
    }
    std::string programName()
    {
        const std::vector<unsigned char> chunk = host.getChunk(true);
        return chunk.size() >= 460 ? std::string(reinterpret_cast<const char*>(chunk.data() + 204)) : "";
    }
    bool automated(int index)
    {
        for (const auto& a : host.automations())
            if (a.first == index)
                return true;
        return false;
    }
    int meterWidth(int x0)
    {
        int w = 0;
        while (w < 46 && (rgb(x0 + 1 + w, 39) >> 16) > 200 && ((rgb(x0 + 1 + w, 39) & 0xFF) < 100))
            ++w;
        return w;
    }
    bool saveBmp(const std::string& path)
    {
        XImage* image = XGetImage(display, parent, 0, 0, kW, kH, AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        const int stride = (kW * 3 + 3) & ~3;
        std::vector<unsigned char> file(54 + static_cast<size_t>(stride) * kH);
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                file[at + i] = static_cast<unsigned char>(v >> (8 * i));
        };
        file[0] = 'B';
        file[1] = 'M';
        put32(2, static_cast<uint32_t>(file.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, kW);
        put32(22, kH);
        file[26] = 1;
        file[28] = 24;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const auto p = static_cast<uint32_t>(XGetPixel(image, x, kH - 1 - y));
                unsigned char* d = &file[54 + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x)];
                d[0] = static_cast<unsigned char>(p);
                d[1] = static_cast<unsigned char>(p >> 8);
                d[2] = static_cast<unsigned char>(p >> 16);
            }
        XDestroyImage(image);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return false;
        const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
        return std::fclose(f) == 0 && ok;
    }
    unsigned childWindows()
    {
        Window root, up, *children = nullptr;
        unsigned n = 0;
        XQueryTree(display, parent, &root, &up, &children, &n);
        if (children != nullptr)
            XFree(children);
        return n;
    }

    PrivateConfig config;
    Display* display = nullptr;
    Window parent = 0;
    std::unique_ptr<VstModule> module;
    VstTestHost host;
};

TEST_F(BoardX11, ClicksThroughTheBoardReachTheEngineAndTheHost)
{
    ASSERT_TRUE(host.effect()->flags & effFlagsHasEditor);
    ASSERT_TRUE(openEditor());
    EXPECT_TRUE(saveBmp(std::string(TB_MODULE_DIR) + "/../board_x11.bmp"));

    // Box 1's type list: open it, choose "Chorus" (item 2 of 14 rows of 15
    // pixels, the list pushed up to end at the board's foot plus its shadow).
    click(25 + 62, 455 + 7);
    click(25 + 62, 268 + 3 + 2 * 15 + 7);
    EXPECT_TRUE(idleUntil([&] { return stored(45) == 2.0f; }));
    auto blueGreen = [&] {
        const uint32_t face = rgb(5 + 30, 67 + 100);
        return (face & 0xFF) > ((face >> 16) & 0xFF);
    };
    EXPECT_TRUE(idleUntil(blueGreen)) << "a chorus face is blue-green";

    // A knob of that pedal, dragged 40 pixels up.
    host.clearCalls();
    const float before = stored(13);
    drag(5 + 42 + 11, 67 + 126 + 11, -40);
    EXPECT_TRUE(idleUntil([&] { return host.count(audioMasterEndEdit) == 1; }));
    EXPECT_GT(stored(13), before + 0.1f);
    EXPECT_TRUE(automated(13));
    EXPECT_EQ(host.count(audioMasterBeginEdit), 1);
    EXPECT_EQ(host.count(audioMasterEndEdit), 1);

    // Its on/off switch, and the lamp goes dark.
    const uint32_t lampOn = rgb(5 + 84, 67 + 127);
    click(5 + 84, 67 + 300);
    EXPECT_TRUE(idleUntil([&] { return stored(39) == 0.0f; }));
    EXPECT_TRUE(automated(39));
    EXPECT_TRUE(idleUntil([&] { return ((rgb(5 + 84, 67 + 127) >> 16) & 0xFF) < ((lampOn >> 16) & 0xFF) - 60; }))
        << "the lamp goes dark";

    // The first equaliser fader, dragged up.
    const float band = stored(3);
    drag(411 + 7, 25 + 20, -30);
    EXPECT_TRUE(idleUntil([&] { return stored(3) > band; }));
    EXPECT_TRUE(automated(3));

    // The next preset: the user's program change reaches the host as an
    // edit of every published parameter, as a host's own restore does not.
    const std::string first = programName();
    host.clearCalls();
    click(154 + 4, 17 + 17);
    EXPECT_TRUE(idleUntil([&] { return programName() != first; }));
    std::vector<int> edited;
    for (const auto& a : host.automations())
        edited.push_back(a.first);
    std::vector<int> every(44);
    std::iota(every.begin(), every.end(), 0);
    EXPECT_EQ(edited, every);
    EXPECT_EQ(host.count(audioMasterUpdateDisplay), 0);
    idle(3);
    EXPECT_TRUE(saveBmp(std::string(TB_MODULE_DIR) + "/../board_x11_next.bmp"));

    // The about page over the board, then back.
    auto grey = [&] {
        int n = 0;
        for (int x = 400; x < 460; ++x)
            for (int y = 302; y < 320; ++y)
                n += ((rgb(x, y) >> 16) & 0xFF) > 150;
        return n;
    };
    click(700, 35);
    EXPECT_TRUE(idleUntil([&] { return grey() > 10; })) << "the version text";
    click(100, 300);
    EXPECT_TRUE(idleUntil([&] { return grey() < 10; })) << "the board is back";
}

// No control of the board uses a key: the host keeps the focus, and a key
// typed with the pointer over the board reaches the host's window (its
// transport's space bar).
TEST_F(BoardX11, TheKeyboardStaysWithTheHost)
{
    XSelectInput(display, parent, StructureNotifyMask | KeyPressMask);
    XSetInputFocus(display, parent, RevertToParent, CurrentTime);
    XSync(display, False);
    auto focus = [&] {
        Window w = 0;
        int revert = 0;
        XGetInputFocus(display, &w, &revert);
        return w;
    };
    ASSERT_EQ(focus(), parent);
    ASSERT_TRUE(openEditor());
    EXPECT_EQ(focus(), parent) << "after effEditOpen";
    click(380, 100);  // a pedal box's face, away from its knobs
    EXPECT_EQ(focus(), parent) << "after a click in the board";

    moveTo(380, 100);
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
    }
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_space), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_space), False, CurrentTime);
    XSync(display, False);
    bool reached = false;
    EXPECT_TRUE(idleUntil([&] {
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            reached = reached || (e.type == KeyPress && e.xkey.window == parent);
        }
        return reached;
    }));
}

// The board on a data folder of its own: the factory presets named, and
// between them files that cannot be read.
class BoardX11OwnPresets : public BoardX11 {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        const fs::path factory = fs::path(TB_MODULE_DIR) / "Presets";
        fs::create_directory(fs::path(root.path()) / "Presets");
        fs::create_directory_symlink(fs::path(TB_MODULE_DIR) / "Gfx", fs::path(root.path()) / "Gfx");
        for (const char* name : {"06 Gated High Gain.tbprg", "07 Phaser Funk.tbprg"})
            fs::copy_file(factory / name, fs::path(root.path()) / "Presets" / name);
        root.write("Presets/06b Broken.tbprg", std::string("not a preset"));
        root.write("Presets/06c Empty.tbprg", std::string());
        const fs::path conf = fs::path(std::getenv("XDG_CONFIG_HOME")) / "Ostravelin";
        fs::create_directory(conf);
        std::ofstream(conf / "Tambrell.conf") << "rootFolder=" << root.path() << "\n";
        BoardX11::SetUp();
    }

    tbtest::TempFolder root;
};

// Regression: the pedal groups a step builds were added after the note, so
// the note telling of the skipped presets was drawn under the new pedals.
TEST_F(BoardX11OwnPresets, TheNoteOfASkipIsReadOverTheNewPedals)
{
    ASSERT_TRUE(openEditor());
    ASSERT_EQ(programName(), "06 Gated High Gain");
    click(154 + 4, 17 + 17);
    ASSERT_TRUE(idleUntil([&] { return programName() == "07 Phaser Funk"; }));
    // Over the second box (the phaser) in the note's rows: its dark ground and
    // the near-white letters of its text.
    auto noteShown = [&] {
        XImage* image = XGetImage(display, parent, 152, 200, 170, 84, AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        int ground = 0, letters = 0;
        for (int y = 0; y < 84; ++y)
            for (int x = 0; x < 170; ++x) {
                const auto p = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
                ground += p == 0x202020u;
                letters += (p & 0xF0F0F0u) == 0xF0F0F0u;
            }
        XDestroyImage(image);
        return ground > 2000 && letters > 40;
    };
    EXPECT_TRUE(idleUntil(noteShown));
}

// The host destroyed its window without effEditClose: the next open into a
// new window builds and shows the board there.
TEST_F(BoardX11, AParentDestroyedBeforeCloseCountsAsClosed)
{
    ASSERT_TRUE(openEditor());
    XDestroyWindow(display, parent);
    XSync(display, False);
    parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kW, kH, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    EXPECT_TRUE(openEditor());
    EXPECT_EQ(childWindows(), 1u);
}

TEST_F(BoardX11, BothMetersFollowASine)
{
    ASSERT_TRUE(openEditor());
    std::atomic<bool> stop {false};
    std::atomic<float> amplitude {0.0f};
    std::thread audio([&] {
        std::vector<std::vector<float>> in(2, std::vector<float>(512)), out(2, std::vector<float>(512));
        double phase = 0.0;
        while (!stop) {
            for (int i = 0; i < 512; ++i) {
                in[0][i] = in[1][i] = amplitude * static_cast<float>(std::sin(phase));
                phase += 2.0 * M_PI * 440.0 / 44100.0;
            }
            host.processReplacing(in, out);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    idle(10);
    const int silentIn = meterWidth(201), silentOut = meterWidth(290);
    amplitude = 0.8f;
    const bool loud = idleUntil([&] { return meterWidth(201) > 5 && meterWidth(290) > 5; });
    stop = true;
    audio.join();
    EXPECT_EQ(silentIn, 0);
    EXPECT_EQ(silentOut, 0);
    EXPECT_TRUE(loud) << "input " << meterWidth(201) << ", output " << meterWidth(290);
}

// A meter without a signal is at rest. After a loud block the host stops
// (effStopProcess) or suspends (effMainsChanged 0) and calls process no more:
// both meters used to keep that level for ever.
TEST_F(BoardX11, MetersRestOnceTheHostStopsProcessing)
{
    ASSERT_TRUE(openEditor());
    auto loud = [&] {
        std::vector<std::vector<float>> in(2, std::vector<float>(512)), out(2, std::vector<float>(512));
        for (int i = 0; i < 512; ++i)
            in[0][i] = in[1][i] = 0.8f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / 44100.0));
        for (int block = 0; block < 8; ++block)
            host.processReplacing(in, out);
    };
    // The host's idle calls until the condition holds, with a generous deadline.
    auto idleUntil = [&](auto condition) {
        for (int i = 0; i < 500 && !condition(); ++i)
            idle(1);
        return condition();
    };
    for (const VstInt32 opcode : {VstInt32(effStopProcess), VstInt32(effMainsChanged)}) {
        host.dispatch(effMainsChanged, 0, 1);
        host.dispatch(effStartProcess);
        loud();
        EXPECT_TRUE(idleUntil([&] { return meterWidth(201) > 5 && meterWidth(290) > 5; })) << opcode;
        host.dispatch(opcode, 0, 0);
        EXPECT_TRUE(idleUntil([&] { return meterWidth(201) == 0 && meterWidth(290) == 0; })) << opcode;
    }
}

TEST_F(BoardX11, OpenedAndClosedAHundredTimesLeavesNothingBehind)
{
    auto residentKb = [] {
        long pages = 0, resident = 0;
        std::FILE* f = std::fopen("/proc/self/statm", "r");
        if (f != nullptr) {
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose(f);
        }
        return resident * (sysconf(_SC_PAGESIZE) / 1024);
    };
    long afterFirst = 0;
    for (int i = 0; i < 100; ++i) {
        ASSERT_NE(host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 0) << i;
        host.dispatch(effEditIdle);
        host.dispatch(effEditClose);
        XSync(display, False);
        ASSERT_EQ(childWindows(), 0u) << i;
        if (i == 4)
            afterFirst = residentKb();
    }
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer keeps freed memory in quarantine: its leak check at exit
    // stands in for the resident size.
    (void)afterFirst;
#else
    EXPECT_LT(residentKb() - afterFirst, 4096) << "kB grown over 95 open/close rounds";
#endif
}

}  // namespace

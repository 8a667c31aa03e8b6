// The test plug-in module loaded as a host loads it, driven only through
// AEffect. See tests/vstmodule/TestVstModule.cpp for what the plug-in does:
// its output is input x (2 x parameter 0) + held velocity / 128, times the
// engine's output gain 0.5.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "framework/vst/FpuControl.h"
#include "tests/support/VstTestHost.h"

namespace {

using Channels = std::vector<std::vector<float>>;

// Builds count channels of frames samples each, every sample set to value; for example channels(2,
// 300, 0.0f) gives two silent 300-frame channels.
Channels channels(int count, int frames, float value)
{
    return Channels(static_cast<std::size_t>(count), std::vector<float>(static_cast<std::size_t>(frames), value));
}

// Loads the test module and creates one instance per test, so every TEST_F starts from a fresh
// effect that has just selected program zero.
class VstModuleTest : public ::testing::Test {
protected:
    // ASSERT in SetUp stops the test before its body runs, so e is never used while it is still
    // null.
    void SetUp() override
    {
        ASSERT_TRUE(module.isLoaded()) << module.error();
        ASSERT_NE(host.create(module), nullptr);
        e = host.effect();
    }

    // module is declared before host, so it is constructed first and destroyed last, and it
    // outlives the instance host created from it.
    PluginModule module {TB_TEST_VST_MODULE};
    VstTestHost host;
    AEffect* e = nullptr;
};

// A host that answers 0 to audioMasterVersion must get no effect from either entry point.
TEST(VstModuleEntry, HostAnsweringVersionZeroGetsNoEffect)
{
    PluginModule module(TB_TEST_VST_MODULE);
    ASSERT_TRUE(module.isLoaded()) << module.error();
    // Each pass uses a fresh host, so the call count checked below is for that entry point alone.
    for (const char* entry : {"VSTPluginMain", "main"}) {
        VstTestHost host;
        host.versionAnswer = 0;
        EXPECT_EQ(host.create(module, entry), nullptr) << entry;
        // Exactly one version query is expected, and it is the host's first recorded call.
        ASSERT_EQ(host.count(audioMasterVersion), 1);
        EXPECT_FALSE(host.calls().front().effectKnown);  // asked with a null effect
    }
}

// Lists the module's dynamic symbols with nm and expects exactly the three entry names, so any
// helper symbol that leaks into the export table fails the test.
TEST(VstModuleEntry, OnlyTheEntryPointsAreExported)
{
    // The path is put in single quotes so the shell takes it as one word.
    const std::string command = std::string("nm -D --defined-only '") + TB_TEST_VST_MODULE + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char address[64], kind[8], name[400];
        // Lines that do not split into address, kind and name are skipped; the widths leave room
        // for the terminating zero in each buffer.
        if (std::sscanf(line, "%63s %7s %399s", address, kind, name) == 3)
            names.insert(name);
    }
    // A non-zero status from nm fails the test even if some names were read.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(names, (std::set<std::string> {"VSTPluginMain", "main", "CreatePlugInstance"}));
}

// Starts from a control word with flush-to-zero and denormals-are-zero both cleared, so any bit
// found set afterwards was set by the entry call.
TEST(VstModuleEntry, OnlyMainSetsFlushToZeroInTheCaller)
{
    PluginModule module(TB_TEST_VST_MODULE);
    const unsigned saved = readMxcsr();
    // saved keeps every other bit, such as rounding and exception masks, unchanged in clear.
    const unsigned clear = saved & ~(kMxcsrFlushToZero | kMxcsrDenormalsAreZero);

    writeMxcsr(clear);
    VstTestHost viaPluginMain;
    ASSERT_NE(viaPluginMain.create(module, "VSTPluginMain"), nullptr);
    // Creating through VSTPluginMain must leave the caller's flush-to-zero bit alone.
    EXPECT_EQ(readMxcsr() & kMxcsrFlushToZero, 0u);

    VstTestHost viaMain;
    ASSERT_NE(viaMain.create(module, "main"), nullptr);
    // The word is read before saved is written back, so the EXPECTs below still see what main left
    // behind.
    const unsigned after = readMxcsr();
    // Restoring before the checks means a failed EXPECT still leaves the rest of the process in
    // its original float mode.
    writeMxcsr(saved);
    EXPECT_NE(after & kMxcsrFlushToZero, 0u);
    // Denormals-are-zero is set only where the processor supports it.
    EXPECT_EQ((after & kMxcsrDenormalsAreZero) != 0, denormalsAreZeroSupported());
    // Both entries give the same kind of instance.
    EXPECT_EQ(viaMain.effect()->uniqueID, viaPluginMain.effect()->uniqueID);
    EXPECT_EQ(viaMain.effect()->flags, viaPluginMain.effect()->flags);
}

TEST_F(VstModuleTest, ModuleLoadHookRanInsideTheModule)
{
    // Keeps the text after the last '/'; with no '/', rfind returns npos, npos + 1 wraps to 0, and
    // the whole path is kept.
    const std::string file = module.path().substr(module.path().rfind('/') + 1);
    EXPECT_EQ(file, "TestVstPlugin.so");
    // Parameter 3's display text must be that same file name, which the plug-in gets from code
    // that runs when the module loads.
    EXPECT_EQ(host.text(effGetParamDisplay, 3), file);
}

// Every AEffect field a host reads before dispatching anything must hold the definition's value.
TEST_F(VstModuleTest, RecordCarriesTheDefinitionsValues)
{
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->numPrograms, 0);
    EXPECT_EQ(e->numParams, 4);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    // The flags are compared whole, so an extra bit such as the synth flag fails too.
    EXPECT_EQ(e->flags, effFlagsCanReplacing | effFlagsProgramChunks | effFlagsHasEditor);
    EXPECT_EQ(e->uniqueID, vstFourCC('T', 'V', 'S', 'T'));
    EXPECT_EQ(e->version, 1);
    EXPECT_EQ(e->ioRatio, 1.0f);
    EXPECT_NE(e->object, nullptr);
}

TEST_F(VstModuleTest, CreationSelectsProgramZeroAndTellsTheHostNothing)
{
    // The first program switch runs inside VSTPluginMain. It was reported as
    // an edit of every parameter, and later as a request to read the values
    // again, before the host even had the effect; nobody edited anything yet.
    EXPECT_TRUE(host.automations().empty());
    EXPECT_EQ(host.count(audioMasterUpdateDisplay), 0);
    // Only the version query may arrive while the effect is still unknown to the host.
    for (const auto& c : host.calls())
        EXPECT_TRUE(c.effectKnown || c.opcode == audioMasterVersion) << "opcode " << c.opcode << " before the effect";
    // Program zero leaves parameter 3 at 0.5.
    EXPECT_FLOAT_EQ(host.getParameter(3), 0.5f);
}

// These answers come straight from the dispatcher with no engine call in between.
TEST_F(VstModuleTest, DispatcherAnswersHostsRelyOn)
{
    EXPECT_EQ(host.dispatch(effIdentify), vstFourCC('N', 'v', 'E', 'f'));
    EXPECT_EQ(host.dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(host.dispatch(effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ(host.dispatch(effKeysRequired), 1);
    EXPECT_EQ(host.dispatch(effGetTailSize), 0);
    // An unknown vendor-specific request answers 0.
    EXPECT_EQ(host.dispatch(effVendorSpecific, 1, 2, nullptr, 3.0f), 0);
    EXPECT_EQ(host.dispatch(effGetProgram), 0);
    host.dispatch(effSetProgram, 0, 0);  // no programs published: ignored
    EXPECT_EQ(host.dispatch(effGetProgram), 0);

    // Each supported capability answers 1, each unknown one -1; matches must be exact, so longer,
    // shorter and empty strings all get -1.
    EXPECT_EQ(host.canDo("receiveVstEvents"), 1);
    EXPECT_EQ(host.canDo("receiveVstMidiEvent"), 1);
    EXPECT_EQ(host.canDo("receiveVstTimeInfo"), 1);
    // -1 must arrive sign-extended in the pointer-sized result.
    EXPECT_EQ(host.canDo("sendVstEvents"), VstIntPtr(-1));
    EXPECT_EQ(host.canDo("receiveVstEventsX"), VstIntPtr(-1));
    EXPECT_EQ(host.canDo("receiveVst"), VstIntPtr(-1));
    EXPECT_EQ(host.canDo(""), VstIntPtr(-1));
    // A null string pointer gets 0, not -1.
    EXPECT_EQ(host.dispatch(effCanDo, 0, 0, nullptr), 0);
}

// Each text request passes a buffer size; beyond must stay 0 for every one of them.
TEST_F(VstModuleTest, TextsAreBoundedToTheHostsBuffers)
{
    std::size_t beyond = 0;
    // A name shorter than the buffer comes back whole.
    EXPECT_EQ(host.text(effGetEffectName, 0, 32, &beyond), "TestVst");
    EXPECT_EQ(beyond, 0u);
    const std::string vendor = host.text(effGetVendorString, 0, 64, &beyond);
    // A 64-byte buffer holds at most 63 characters plus the terminator, so the longer vendor text
    // is cut to exactly 63.
    EXPECT_EQ(vendor.size(), 63u);
    EXPECT_EQ(vendor.rfind("Tambrell Tests", 0), 0u);
    EXPECT_EQ(beyond, 0u);
    EXPECT_EQ(host.text(effGetProductString, 0, 64, &beyond).rfind("TestVst 0.9", 0), 0u);
    EXPECT_EQ(beyond, 0u);

    // The program's own name is longer than hosts can take.
    EXPECT_EQ(host.text(effGetProgramName, 0, 25, &beyond), "Init-program-with-a-very");
    EXPECT_EQ(beyond, 0u);
    char name[32];
    // The indexed query answers 1 and writes the same 24 characters into an ordinary host buffer.
    EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, 0, 0, name), 1);
    EXPECT_STREQ(name, "Init-program-with-a-very");

    // A 40-character rename is stored as its first 24 characters, the same limit as the 25-byte
    // buffer above.
    std::string renamed(40, 'r');
    host.dispatch(effSetProgramName, 0, 0, renamed.data());
    EXPECT_EQ(host.text(effGetProgramName), std::string(24, 'r'));

    EXPECT_EQ(host.text(effGetParamName, 1, 64, &beyond).rfind("Parameter1", 0), 0u);
    EXPECT_EQ(beyond, 0u);
    // Parameter 0 starts at 0.5, displayed as 50.
    EXPECT_EQ(host.text(effGetParamDisplay, 0), "50");
    // Index 4 is one past the four published parameters; it and -1 give empty text.
    EXPECT_EQ(host.text(effGetParamName, 4), "");  // not published
    EXPECT_EQ(host.text(effGetParamName, -1), "");
}

TEST_F(VstModuleTest, OutputPinsShareTheirPairsLabel)
{
    for (int pin : {0, 1}) {
        VstPinProperties p {};
        // Pins 0 and 1 form one stereo pair and share pair 0's label.
        ASSERT_EQ(host.dispatch(effGetOutputProperties, pin, 0, &p), 1);
        EXPECT_STREQ(p.label, "TestVst 0");
        EXPECT_EQ(p.flags, kVstPinIsActive | kVstPinIsStereo);
    }
    VstPinProperties p {};
    // Pin 2, pin -1, a null properties pointer and any input pin all answer 0.
    EXPECT_EQ(host.dispatch(effGetOutputProperties, 2, 0, &p), 0);
    EXPECT_EQ(host.dispatch(effGetOutputProperties, -1, 0, &p), 0);
    EXPECT_EQ(host.dispatch(effGetOutputProperties, 0, 0, nullptr), 0);
    EXPECT_EQ(host.dispatch(effGetInputProperties, 0, 0, &p), 0);
}

TEST_F(VstModuleTest, ParametersStayInsideThePublishedRange)
{
    // Valid writes read back as written.
    host.setParameter(0, 0.8f);
    EXPECT_FLOAT_EQ(host.getParameter(0), 0.8f);
    host.setParameter(3, 0.1f);
    EXPECT_FLOAT_EQ(host.getParameter(3), 0.1f);
    // Index 4, -1 and 1 << 30 lie outside the four published parameters; the writes are dropped
    // and the reads give 0.
    host.setParameter(4, 0.9f);
    host.setParameter(-1, 0.9f);
    host.setParameter(1 << 30, 0.9f);
    EXPECT_EQ(host.getParameter(4), 0.0f);
    EXPECT_EQ(host.getParameter(-1), 0.0f);
    EXPECT_EQ(host.getParameter(1 << 30), 0.0f);
    // The editor heard about the two valid writes only.
    EXPECT_EQ(host.text(effGetParamLabel, 0), "shown 1");
    EXPECT_EQ(host.text(effGetParamLabel, 3), "shown 1");
    EXPECT_EQ(host.text(effGetParamLabel, 1), "shown 0");
}

// Runs once as a preset chunk and once as a bank chunk; both carry the same 28-byte layout.
TEST_F(VstModuleTest, ChunksTravelThroughTheRecord)
{
    for (bool preset : {true, false}) {
        host.setParameter(2, 0.125f);
        std::vector<unsigned char> chunk = host.getChunk(preset);
        ASSERT_EQ(chunk.size(), 28u);
        float stored = 0.0f;
        // The test reads parameter 2's float at byte 4 + 4 × 2 = 12, after a 4-byte header.
        std::memcpy(&stored, chunk.data() + 4 + 4 * 2, 4);
        EXPECT_EQ(stored, 0.125f);

        const float wanted = 0.75f;
        std::memcpy(chunk.data() + 4 + 4 * 2, &wanted, 4);
        host.clearCalls();
        // The changed float is written back and set; parameter 2 must then read 0.75.
        EXPECT_EQ(host.setChunk(chunk, preset), 1);
        EXPECT_FLOAT_EQ(host.getParameter(2), 0.75f);
        // The host's own chunk is no edit: it is asked to read the values.
        EXPECT_TRUE(host.automations().empty());
        // One display update, and no automation, per accepted chunk.
        EXPECT_EQ(host.count(audioMasterUpdateDisplay), 1);
    }
    // A second request frees the first buffer (the sanitizer build would see a leak).
    EXPECT_EQ(host.getChunk(true).size(), 28u);
    EXPECT_EQ(host.getChunk(true).size(), 28u);

    std::vector<unsigned char> shortChunk(10, 0);
    EXPECT_EQ(host.setChunk(shortChunk, true), 0);
    // A short chunk, a negative size, a null data pointer and a null out-pointer for get all
    // answer 0.
    EXPECT_EQ(host.dispatch(effSetChunk, 1, -5, shortChunk.data()), 0);
    EXPECT_EQ(host.dispatch(effSetChunk, 1, 28, nullptr), 0);
    EXPECT_EQ(host.dispatch(effGetChunk, 1, 0, nullptr), 0);
}

// Output per the formula above: parameter 0 at 0.5 gives a gain of 2 × 0.5 × 0.5 = 0.5, so a sine
// becomes half its size and a steady 0.25 becomes 0.125.
TEST_F(VstModuleTest, RendersFromCopiesAndLeavesTheHostsInputsAlone)
{
    host.start();
    // 300 frames makes the wrapper split the block, so values at the split points are checked too.
    const int frames = 300;  // more than two engine pieces
    Channels in = channels(2, frames, 0.0f);
    for (int i = 0; i < frames; ++i) {
        in[0][i] = std::sin(0.05f * static_cast<float>(i));
        in[1][i] = 0.25f;
    }
    // The copy shows whether processReplacing wrote into the host's input buffers.
    const Channels original = in;
    // Outputs start at 7.0, so any frame left unwritten fails the check.
    Channels out = channels(2, frames, 7.0f);
    host.processReplacing(in, out);
    EXPECT_EQ(in, original);
    for (int i = 0; i < frames; ++i) {
        ASSERT_NEAR(out[0][i], 0.5f * original[0][i], 1e-6f) << i;
        ASSERT_NEAR(out[1][i], 0.125f, 1e-6f) << i;
    }

    // In place, as many hosts call it: the result is the same.
    Channels shared = original;
    // The same pointers serve as inputs and outputs, so any frame read after it was overwritten
    // would give a wrong sample.
    std::vector<float*> io = {shared[0].data(), shared[1].data()};
    e->processReplacing(e, io.data(), io.data(), frames);
    for (int i = 0; i < frames; ++i)
        ASSERT_NEAR(shared[0][i], 0.5f * original[0][i], 1e-6f) << i;

    // Gain follows parameter 0.
    host.setParameter(0, 1.0f);
    in = original;
    // With parameter 0 at 1.0 the gain is 2 × 1.0 × 0.5 = 1.0, so the steady 0.25 on channel 1
    // comes out as 0.25.
    host.processReplacing(in, out);
    EXPECT_NEAR(out[1][frames - 1], 0.25f, 1e-6f);
}

TEST_F(VstModuleTest, AccumulatingProcessAddsToTheOutputs)
{
    // process adds to the outputs: 1.0 + 0.5 × 0.5 = 1.25.
    host.start();
    Channels in = channels(2, 200, 0.5f);
    Channels out = channels(2, 200, 1.0f);
    host.process(in, out);
    EXPECT_NEAR(out[0][150], 1.25f, 1e-6f);
    EXPECT_EQ(in[0][150], 0.5f);
}

TEST_F(VstModuleTest, MidiTakesEffectAtItsFrameWhateverTheChannel)
{
    host.start();
    // Note-on on channel 5 at frame 100, note-off at frame 200.
    EXPECT_EQ(host.sendMidi({VstTestHost::midi(0x94, 60, 64, 100), VstTestHost::midi(0x84, 60, 0, 200)}), 1);
    // With silent input only the held velocity sounds: 64 / 128 × 0.5 = 0.25, from frame 100 until
    // frame 200.
    Channels in = channels(2, 256, 0.0f);
    Channels out = channels(2, 256, 7.0f);
    host.processReplacing(in, out);
    for (int i = 0; i < 256; ++i) {
        const float expected = (i >= 100 && i < 200) ? 0.25f : 0.0f;
        ASSERT_NEAR(out[0][i], expected, 1e-6f) << i;
        ASSERT_NEAR(out[1][i], expected, 1e-6f) << i;
    }

    // An event past the block end is never applied.
    host.sendMidi({VstTestHost::midi(0x90, 61, 127, 300)});
    // Frame 300 is past the 256-frame block; the note neither sounds in this block nor carries
    // into the next one.
    host.processReplacing(in, out);
    EXPECT_EQ(out[0][255], 0.0f);
    host.processReplacing(in, out);
    EXPECT_EQ(out[0][0], 0.0f);

    // Offsets out of order: the late-queued earlier event takes effect where
    // the engine stands (frame 150), not before.
    host.sendMidi({VstTestHost::midi(0x90, 62, 64, 150), VstTestHost::midi(0x80, 62, 0, 20)});
    // The note-off queued second at frame 20 acts at frame 150 too, so the note never sounds and
    // frames 149 and 151 are both silent.
    host.processReplacing(in, out);
    EXPECT_EQ(out[0][149], 0.0f);
    EXPECT_EQ(out[0][151], 0.0f);
}

TEST_F(VstModuleTest, MidiIntakeSkipsWhatIsNotMidiAndStopsAtTheQueueSize)
{
    host.start();
    Channels in = channels(2, 64, 0.0f);
    Channels out = channels(2, 64, 0.0f);

    // 1024 controller messages fill the queue; the note-on after them is dropped.
    std::vector<VstMidiEvent> flood(1024, VstTestHost::midi(0xB0, 20, 1, 0));
    // The note-on at frame 10 is the 1025th event and finds the queue already full, so frame 20
    // stays silent.
    flood.push_back(VstTestHost::midi(0x90, 60, 64, 10));
    host.sendMidi(flood);
    host.processReplacing(in, out);
    EXPECT_EQ(out[0][20], 0.0f);

    // Removing one controller leaves 1023 controllers plus the note, 1024 events in all.
    flood.erase(flood.begin());  // 1023 + the note: all fit
    host.sendMidi(flood);
    host.processReplacing(in, out);
    // The note now sounds: 64 / 128 × 0.5 = 0.25.
    EXPECT_NEAR(out[0][20], 0.25f, 1e-6f);

    // A sysex event and a null slot are skipped; a negative count is ignored.
    VstMidiEvent off = VstTestHost::midi(0x80, 60, 0, 5);
    VstEvent sysex {};
    sysex.type = kVstSysExType;
    VstEvents list {};
    // The sysex event is skipped and the note-off at frame 5 is taken; the call still answers 1.
    list.numEvents = 2;
    list.events[0] = &sysex;
    list.events[1] = reinterpret_cast<VstEvent*>(&off);
    EXPECT_EQ(host.dispatch(effProcessEvents, 0, 0, &list), 1);
    // A negative count takes nothing but still answers 1; a null list answers 0.
    list.numEvents = -3;
    EXPECT_EQ(host.dispatch(effProcessEvents, 0, 0, &list), 1);
    EXPECT_EQ(host.dispatch(effProcessEvents, 0, 0, nullptr), 0);
    host.processReplacing(in, out);
    // The note from the last block holds until the note-off at frame 5.
    EXPECT_NEAR(out[0][4], 0.25f, 1e-6f);
    EXPECT_EQ(out[0][5], 0.0f);
}

// Clears both denormal bits, then expects processing to flush anyway and to leave the caller's
// word exactly as it was.
TEST_F(VstModuleTest, ProcessingFlushesDenormalsAndRestoresTheCallersControlWord)
{
    host.start();
    const unsigned saved = readMxcsr();
    const unsigned clear = saved & ~(kMxcsrFlushToZero | kMxcsrDenormalsAreZero);
    writeMxcsr(clear);
    Channels in = channels(2, 32, 1.0e-39f);  // denormal input
    Channels out = channels(2, 32, 1.0f);
    host.processReplacing(in, out);
    const unsigned after = readMxcsr();
    writeMxcsr(saved);
    // The whole word must match, so the plug-in changed nothing else in it either.
    EXPECT_EQ(after, clear);
    // 1e-39 × 0.5 would give the denormal 5e-40; with the flush the output is exactly 0.
    EXPECT_EQ(out[0][31], 0.0f);  // 5e-40 without the flush
}

// Each block makes one time request for tempo and one for position, in that order.
TEST_F(VstModuleTest, AsksTheHostForTransportEachBlock)
{
    host.start();
    VstTimeInfo t {};
    t.tempo = 90.0;
    t.ppqPos = 4.0;
    t.flags = kVstTempoValid | kVstPpqPosValid | kVstTransportChanged | kVstTransportPlaying;
    host.setTimeInfo(t);
    host.clearCalls();
    Channels in = channels(2, 16, 0.0f);
    Channels out = channels(2, 16, 0.0f);
    host.processReplacing(in, out);
    std::vector<VstIntPtr> filters;
    for (const auto& c : host.calls())
        if (c.opcode == audioMasterGetTime)
            filters.push_back(c.value);
    // Each request's flag filter arrives in value; the list must hold these two and nothing more.
    EXPECT_EQ(filters, (std::vector<VstIntPtr> {kVstTempoValid, kVstPpqPosValid}));
}

TEST_F(VstModuleTest, ResumeAsksForMidi)
{
    host.clearCalls();
    host.dispatch(effMainsChanged, 0, 1);
    ASSERT_EQ(host.count(audioMasterWantMidi), 1);
    // The WantMidi call passes 1 in value.
    EXPECT_EQ(host.calls().back().value, 1);
}

// Switching audio off (0) and also on again (1) must each end the held note.
TEST_F(VstModuleTest, StoppingAndRestartingAudioEndsHeldNotes)
{
    host.start();
    Channels in = channels(2, 64, 0.0f);
    Channels out = channels(2, 64, 0.0f);
    for (VstIntPtr mains : {0, 1}) {
        host.sendMidi({VstTestHost::midi(0x90, 60, 64, 0)});
        host.processReplacing(in, out);
        // The note is held through to the block's last frame before the switch.
        ASSERT_NEAR(out[0][63], 0.25f, 1e-6f);
        host.dispatch(effMainsChanged, 0, mains);
        host.processReplacing(in, out);
        EXPECT_EQ(out[0][0], 0.0f) << "mains " << mains;
    }
}

TEST_F(VstModuleTest, EditorOpensInTheHostsWindowAndConsumesNoKeys)
{
    ERect* rect = nullptr;
    // The rectangle is 200 wide and 120 high at the origin; a null out-pointer answers 0.
    ASSERT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 120);
    EXPECT_EQ(rect->right, 200);
    EXPECT_EQ(host.dispatch(effEditGetRect, 0, 0, nullptr), 0);

    // Opening needs a parent window pointer; null answers 0.
    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, nullptr), 0);
    int parentWindow = 0;
    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, &parentWindow), 1);
    // The label now marks the editor as open; closing removes the mark.
    EXPECT_EQ(host.text(effGetParamLabel, 0), "shown 0 open");
    // Key presses answer 0, so the host keeps handling them.
    EXPECT_EQ(host.dispatch(effEditKeyDown, 'a', 0, nullptr, 0.0f), 0);
    host.dispatch(effEditIdle);
    host.dispatch(effEditClose);
    EXPECT_EQ(host.text(effGetParamLabel, 0), "shown 0");
    // Closing the instance with the editor open must close and free it first.
    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, &parentWindow), 1);
    // Closing with the editor still open must succeed and answer 1.
    EXPECT_EQ(host.close(), 1);
}

// The plain module's definition has no editor, so the flag is clear and rect and open requests
// answer 0.
TEST(VstModuleWithoutEditor, HasNoEditorFlagAndNoRectangle)
{
    PluginModule module(TB_TEST_VST_MODULE_PLAIN);
    ASSERT_TRUE(module.isLoaded()) << module.error();
    VstTestHost host;
    AEffect* e = host.create(module);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
    ERect* rect = nullptr;
    EXPECT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, &rect), 0);
    // The label reports that no editor was made.
    EXPECT_EQ(host.text(effGetParamLabel, 0), "no editor");
    EXPECT_EQ(host.close(), 1);
}

}  // namespace

// CVstWrapper in this process, under definitions the test module does not
// cover: no engine, an instrument, two output pairs, chunk sizes below two,
// and a program switch held open while the host asks for audio.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/engine/CFx.h"
#include "framework/vst/CVstWrapper.h"
#include "framework/vst/VstEntry.h"
#include "tests/support/TestPlugin.h"

namespace {

// Counts host callbacks by opcode, so tests can check which notifications reached the host.
struct Calls {
    int automate = 0;
    int lastAutomateIndex = -1;
    int updateDisplay = 0;
    int beginEdit = 0;
    int endEdit = 0;
};
// countingHost is a plain function with nowhere to keep its own counts, so they live here; SetUp
// resets them before each test.
Calls calls;

VstIntPtr countingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float)
{
    if (opcode == audioMasterAutomate) {
        ++calls.automate;
        calls.lastAutomateIndex = index;
    }
    // Each comparison adds 1 on a match and 0 otherwise.
    calls.updateDisplay += opcode == audioMasterUpdateDisplay;
    calls.beginEdit += opcode == audioMasterBeginEdit;
    calls.endEdit += opcode == audioMasterEndEdit;
    // Answers 2400 to the version query, since a 0 answer makes the entry refuse to build an
    // effect; every other opcode gets 0.
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Set by HoldableEngine's constructor and cleared by its destructor; the editor's destructor
// copies it into editorSawEngineAlive.
bool engineAlive = false;
bool editorSawEngineAlive = false;

// Mixes a constant 1.0 so that a rendered block is told apart from silence.
class ConstantFx : public CFx {
public:
    // Ignores the inputs and overwrites both outputs, so any non-zero output came from a rendered
    // block.
    void process(float*, float*, float* bufL, float* bufR, int32_t frames) override
    {
        for (int32_t i = 0; i < frames; ++i)
            bufL[i] = bufR[i] = 1.0f;
    }
};

// Exposes the program-switch guard and a chunk size the test can choose, to reach paths the real
// engine does not take.
class HoldableEngine : public TestEngine {
public:
    explicit HoldableEngine(CPluginWrapper* wrapper)
        : TestEngine(wrapper)
    {
        setEffectUnit(new ConstantFx);
        engineAlive = true;
    }
    ~HoldableEngine() override { engineAlive = false; }
    // hold and release open and close a program switch, so processing can be called in between.
    void hold() { beginProgramSwitch(); }
    void release() { endProgramSwitch(); }
    // Fills chunkSize bytes with 0xAB when given a buffer and returns chunkSize either way, so a
    // null buffer works as a size query.
    int32_t getProgramChunk(void* buffer) override
    {
        if (buffer)
            std::memset(buffer, 0xAB, static_cast<std::size_t>(chunkSize));
        return chunkSize;
    }
    int32_t chunkSize = 0;
};

class WatchingEditor : public RecordingEditor {
public:
    // Records at destruction time whether the engine was still alive.
    ~WatchingEditor() override { editorSawEngineAlive = engineAlive; }
};

class WrapperDefinition : public TestDefinition {
public:
    // Returns null when makeEngine is false, to test a wrapper without an engine; otherwise
    // remembers the engine so tests can reach it.
    CSynthesizer* createEngine(CPluginWrapper* wrapper) override
    {
        if (!makeEngine)
            return nullptr;
        lastEngine = new HoldableEngine(wrapper);
        return lastEngine;
    }
    // makeEditor false gives no editor even when hasEditor is set.
    EditorView* createEditor(CSynthesizer*) override { return makeEditor ? new WatchingEditor : nullptr; }

    bool makeEngine = true;
    HoldableEngine* lastEngine = nullptr;
};

class VstWrapperTest : public ::testing::Test {
protected:
    // Resets the shared counters, since they outlive each test.
    void SetUp() override { calls = Calls {}; }
    // Closes the effect unless a test already closed it and set e to null.
    void TearDown() override
    {
        if (e)
            e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }
    AEffect* create()
    {
        // createVstInstance may return null; e is then null and TearDown closes nothing.
        AudioEffect* fx = createVstInstance(&countingHost);
        e = fx ? fx->getAeffect() : nullptr;
        return e;
    }
    // Valid only after create() succeeded, since it reads e.
    CVstWrapper* wrapper() { return static_cast<CVstWrapper*>(e->object); }
    VstIntPtr dispatch(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0)
    {
        return e->dispatcher(e, op, index, value, ptr, opt);
    }

    WrapperDefinition definition;
    // Declared after definition, so it is constructed after it and destroyed before it, and it
    // never points to a dead definition.
    ScopedDefinition installed {definition};
    AEffect* e = nullptr;
};

TEST_F(VstWrapperTest, CreationMarksTheHostFormatAsVst)
{
    ASSERT_NE(create(), nullptr);
    EXPECT_EQ(wrapper()->pluginWrapper()->formatId(), kFormatVst);
    EXPECT_STREQ(wrapper()->pluginWrapper()->formatText(), "VST");
    // With no rate sent by the host, the engine runs at 44100.
    EXPECT_EQ(definition.lastEngine->getSampleRate(), 44100.0);
}

TEST_F(VstWrapperTest, PendingProgramSwitchGivesSilenceNotStaleMemory)
{
    ASSERT_NE(create(), nullptr);
    std::vector<float> inL(200, 0.3f), inR(200, 0.3f), outL(200, 7.0f), outR(200, 7.0f);
    float* in[] = {inL.data(), inR.data()};
    float* out[] = {outL.data(), outR.data()};

    // While the switch is open, the block must be silence rather than whatever the buffers held
    // before.
    definition.lastEngine->hold();
    e->processReplacing(e, in, out, 200);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(outL[i] == 0.0f && outR[i] == 0.0f) << i;

    definition.lastEngine->release();
    e->processReplacing(e, in, out, 200);
    // After release, ConstantFx's 1.0 comes out as 0.5 on both sides and at both ends of the
    // block.
    EXPECT_NEAR(outL[199], 0.5f, 1e-6f);
    EXPECT_NEAR(outR[0], 0.5f, 1e-6f);
}

TEST_F(VstWrapperTest, WithoutAnEngineEveryCallAnswersNothing)
{
    definition.makeEngine = false;
    ASSERT_NE(create(), nullptr);
    // No engine also means no editor flag.
    EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
    EXPECT_EQ(e->getParameter(e, 0), 0.0f);
    e->setParameter(e, 0, 1.0f);
    void* data = nullptr;
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, &data), 0);
    EXPECT_EQ(data, nullptr);
    char chunk[16] = {};
    // Set chunk answers 0, while process events still answers 1.
    EXPECT_EQ(dispatch(effSetChunk, 1, sizeof chunk, chunk), 0);
    EXPECT_EQ(dispatch(effProcessEvents, 0, 0, chunk), 1);
    char name[32] = "junk";
    dispatch(effGetProgramName, 0, 0, name);
    // The program name comes back empty, overwriting the junk.
    EXPECT_STREQ(name, "");
    std::vector<float> l(16, 7.0f), r(16, 7.0f);
    float* out[] = {l.data(), r.data()};
    // Null inputs are accepted when there is no engine.
    e->processReplacing(e, nullptr, out, 16);
    EXPECT_EQ(l[0], 7.0f);  // no engine: the host's buffers are not touched
    dispatch(effMainsChanged, 0, 1);
    dispatch(effMainsChanged, 0, 0);
}

// Chunks of 0 and 1 bytes count as no chunk: the call answers 0 and leaves the out-pointer as it
// was.
TEST_F(VstWrapperTest, ChunkBelowTwoBytesIsNoChunk)
{
    ASSERT_NE(create(), nullptr);
    for (int32_t size : {0, 1}) {
        definition.lastEngine->chunkSize = size;
        // A sentinel value that shows whether the call wrote the out-pointer.
        void* data = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(dispatch(effGetChunk, 1, 0, &data), 0) << size;
        EXPECT_EQ(data, reinterpret_cast<void*>(0x1234));
    }
    definition.lastEngine->chunkSize = 2;
    void* data = nullptr;
    ASSERT_EQ(dispatch(effGetChunk, 1, 0, &data), 2);
    // At 2 bytes the chunk is handed out, and its second byte holds the engine's fill byte.
    EXPECT_EQ(static_cast<unsigned char*>(data)[1], 0xAB);
    // The bank request asks the engine's bank chunk, which is empty here.
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, &data), 0);
}

// isEffect false sets the synth flag and reports the synth category.
TEST_F(VstWrapperTest, InstrumentDefinitionIsASynth)
{
    definition.isEffect = false;
    ASSERT_NE(create(), nullptr);
    EXPECT_TRUE(e->flags & effFlagsIsSynth);
    EXPECT_EQ(dispatch(effGetPlugCategory), kPlugCategSynth);
}

TEST_F(VstWrapperTest, EachOutputPairNamesBothItsPins)
{
    definition.outputPairs = 2;
    ASSERT_NE(create(), nullptr);
    EXPECT_EQ(e->numOutputs, 4);
    // Pins are grouped in twos, so pins 2 and 3 carry pair 1's label.
    const char* expected[] = {"TestPlug 0", "TestPlug 0", "TestPlug 1", "TestPlug 1"};
    for (int pin = 0; pin < 4; ++pin) {
        VstPinProperties p {};
        ASSERT_EQ(dispatch(effGetOutputProperties, pin, 0, &p), 1);
        EXPECT_STREQ(p.label, expected[pin]);
    }
    VstPinProperties p {};
    EXPECT_EQ(dispatch(effGetOutputProperties, 4, 0, &p), 0);

    // Two pairs take the engine's multi-channel path, which clears the outputs.
    std::vector<std::vector<float>> buffers(4, std::vector<float>(150, 7.0f));
    std::vector<float> inL(150, 0.1f), inR(150, 0.1f);
    float* in[] = {inL.data(), inR.data()};
    float* out[] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data()};
    e->processReplacing(e, in, out, 150);
    for (const auto& b : buffers)
        EXPECT_EQ(b[149], 0.0f);
    // The inputs stay as they were.
    EXPECT_EQ(inL[0], 0.1f);
}

// With hasEditor false, no editor exists and the flag is clear.
TEST_F(VstWrapperTest, EditorNeedsTheFlagAndAnEngine)
{
    definition.hasEditor = false;
    ASSERT_NE(create(), nullptr);
    EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
    EXPECT_EQ(wrapper()->pluginWrapper()->getEditor(), nullptr);
}

// Regression: a definition whose createEditor made nothing still set the
// has-editor flag, and Ardour showed an editor button that could not open.
TEST_F(VstWrapperTest, NoEditorMadeMeansNoEditorFlag)
{
    // The editor is asked for but not made; the flag, the rect and open must all say there is
    // none.
    definition.makeEditor = false;
    ASSERT_NE(create(), nullptr);
    EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
    ERect* rect = nullptr;
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 0);
    int parent = 0;
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, &parent), 0);
}

// The editor's destructor runs while the engine still exists, and after close the engine is gone.
TEST_F(VstWrapperTest, EditorIsDeletedBeforeTheEngine)
{
    ASSERT_NE(create(), nullptr);
    editorSawEngineAlive = false;
    EXPECT_EQ(dispatch(effClose), 1);
    // Cleared so TearDown does not close the effect a second time.
    e = nullptr;
    EXPECT_TRUE(editorSawEngineAlive);
    EXPECT_FALSE(engineAlive);
}

// Only a positive, finite rate is passed on; NaN, -1 and 0 leave 48000 in place.
TEST_F(VstWrapperTest, SampleRateReachesTheEngineOnlyWhenItIsARate)
{
    ASSERT_NE(create(), nullptr);
    dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(definition.lastEngine->getSampleRate(), 48000.0);
    dispatch(effSetSampleRate, 0, 0, nullptr, std::numeric_limits<float>::quiet_NaN());
    dispatch(effSetSampleRate, 0, 0, nullptr, -1.0f);
    // 0 is sent through the wrapper directly rather than through the dispatcher, and it is refused
    // there too.
    wrapper()->setSampleRate(0.0f);
    EXPECT_EQ(definition.lastEngine->getSampleRate(), 48000.0);
}

// Notices from the engine reach the host only for indices 0 to 3; the host-only queries answer
// with nothing.
TEST_F(VstWrapperTest, EngineAndEditorReachTheHostOnlyForPublishedParameters)
{
    ASSERT_NE(create(), nullptr);
    CPluginWrapper* bridge = wrapper()->pluginWrapper();
    calls = Calls {};
    bridge->parameterChanged(3, 0.5f);
    bridge->parameterChanged(4, 0.5f);  // stored but not published
    // Negative indices are dropped in the same way as index 4.
    bridge->parameterChanged(-1, 0.5f);
    EXPECT_EQ(calls.automate, 1);
    EXPECT_EQ(calls.lastAutomateIndex, 3);
    bridge->beginEdit(0);
    bridge->endEdit(0);
    bridge->beginEdit(4);
    // Only the begin and end for index 0 reach the host.
    bridge->endEdit(-2);
    EXPECT_EQ(calls.beginEdit, 1);
    EXPECT_EQ(calls.endEdit, 1);

    EXPECT_NE(dynamic_cast<WatchingEditor*>(bridge->getEditor()), nullptr);
    // A program set from the engine side is what the host reads back.
    bridge->setCurrentProgram(7);
    EXPECT_EQ(dispatch(effGetProgram), 7);
    // Host-only features answer 0 and an empty name.
    EXPECT_EQ(bridge->showParameterMenu(0), 0);
    EXPECT_EQ(bridge->hostCommand50(), 0);
    char text[8] = "junk";
    bridge->getHostItemName(0, text);
    EXPECT_STREQ(text, "");

    // A host write reaches the engine and the editor.
    e->setParameter(e, 1, 0.25f);
    auto* editor = static_cast<WatchingEditor*>(bridge->getEditor());
    ASSERT_EQ(editor->shown.size(), 1u);
    // The editor was shown exactly one change: parameter 1 at 0.25.
    EXPECT_EQ(editor->shown[0], (std::pair<int32_t, float> {1, 0.25f}));
}

TEST_F(VstWrapperTest, PublishedProgramsSwitchThroughTheEngine)
{
    definition.programCount = 2;
    ASSERT_NE(create(), nullptr);
    EXPECT_EQ(e->numPrograms, 2);
    calls = Calls {};
    dispatch(effSetProgram, 0, 1);
    EXPECT_EQ(dispatch(effGetProgram), 1);
    // The host chose it, so it is asked to read the values, not told of edits.
    EXPECT_EQ(calls.automate, 0);
    EXPECT_EQ(calls.updateDisplay, 1);
    // Index 2 is outside the two published programs; the program stays 1 and no display update is
    // sent.
    dispatch(effSetProgram, 0, 2);
    EXPECT_EQ(dispatch(effGetProgram), 1);
    EXPECT_EQ(calls.updateDisplay, 1);
}

TEST(VstEntryInProcess, HostWithoutCallbackOrVersionGetsNothing)
{
    EXPECT_EQ(vstPluginMain(nullptr), nullptr);
    auto versionZero = [](AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) -> VstIntPtr { return 0; };
    // A lambda with no captures converts to the plain callback type; it answers 0 to the version
    // query, so no effect is made.
    EXPECT_EQ(vstPluginMain(versionZero), nullptr);
}

}  // namespace

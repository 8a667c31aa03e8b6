// What a guitar on the first input alone gives on the right, and what a cut
// chunk leaves behind, through the built plug-in: the manual and the README
// tell players and host writers both, so a change here must reach them.
#include "tests/effect/product/plugin_host.h"
#include "tests/effect/product/product_rig.h"

#include "framework/vst/VstOpcodes.h"
#include "tests/support/SignalGenerators.h"
#include "tests/support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <set>

using namespace producttest;

namespace {

constexpr float kRate = 48000.0f;
constexpr int kFrames = static_cast<int>(kRate);

struct Sides {
    double left;
    double right;
};

// A second of a note on the first input only, measured once the gains that
// a program switch fades in have settled.
Sides playFirstInputOnly(PluginHost& host)
{
    std::vector<float> in = tbtest::makeSine(196.0, kRate, kFrames, 0.3f);
    const std::vector<float> octave = tbtest::makeSine(392.0, kRate, kFrames, 0.1f);
    for (int k = 0; k < kFrames; ++k)
        in[k] += octave[k];
    std::vector<float> ol, orr;
    host.process(in, std::vector<float>(kFrames, 0.0f), ol, orr);
    return {tbtest::rmsDb(ol.data() + kFrames / 2, kFrames / 2), tbtest::rmsDb(orr.data() + kFrames / 2, kFrames / 2)};
}

}  // namespace

TEST(InputSides, OnlyTheMixingPedalsCarryTheFirstInputToTheRight)
{
    DataRoot root;
    PluginHost host;
    ASSERT_TRUE(host.loaded());
    host.start(kRate);
    const std::set<int> mixing = {1, 2, 5, 10};  // distortion, chorus, reverb, modulator
    for (int type = 0; type <= 10; ++type) {
        float values[50];
        defaultValues(values);
        values[45] = static_cast<float>(type);
        ASSERT_EQ(host.setChunk(makeChunk(values, "sides")), 460);
        const Sides s = playFirstInputOnly(host);
        EXPECT_GT(s.left, -40.0) << type;
        if (mixing.count(type))
            EXPECT_GT(s.right, s.left - 20.0) << type;
        else
            EXPECT_LT(s.right, -90.0) << type;
    }
    // The modulator's pan fully down: both sides the same, sample for sample.
    float values[50];
    defaultValues(values);
    values[45] = 10.0f;
    values[15] = 0.0f;
    ASSERT_EQ(host.setChunk(makeChunk(values, "pan down")), 460);
    std::vector<float> ol, orr;
    host.process(tbtest::makeSine(196.0, kRate, kFrames, 0.3f), std::vector<float>(kFrames, 0.0f), ol, orr);
    EXPECT_EQ(ol, orr);
    EXPECT_GT(tbtest::rmsDb(orr.data(), kFrames), -40.0);
}

TEST(InputSides, FactoryProgramsOnTheFirstInputAlone)
{
    tbtest::TempFolder none;
    ScopedEnv home {"XDG_CONFIG_HOME", none.path().c_str()};
    ScopedEnv dirs {"XDG_CONFIG_DIRS", none.path().c_str()};
    PluginHost host;
    ASSERT_TRUE(host.loaded());
    host.start(kRate);
    const std::set<std::string> leftOnly = {"01 Clean", "07 Phaser Funk"};
    const std::set<std::string> even = {"02 Crunch", "03 Lead Delay", "06 Gated High Gain", "09 Flanger Jet"};
    const char* all[] = {"01 Clean", "02 Crunch", "03 Lead Delay", "04 Ambient Reverb", "05 Chorus Clean",
        "06 Gated High Gain", "07 Phaser Funk", "08 Tremolo Surf", "09 Flanger Jet"};
    for (const std::string name : all) {
        const std::vector<uint8_t> bytes = tbtest::readAll(PluginHost::moduleFolder() + "/Presets/" + name + ".tbprg");
        ASSERT_EQ(host.setChunk(bytes), 460) << name;
        const Sides s = playFirstInputOnly(host);
        EXPECT_GT(s.left, -40.0) << name;
        if (leftOnly.count(name))
            EXPECT_LT(s.right, -90.0) << name;
        else if (even.count(name))
            EXPECT_NEAR(s.right, s.left, 0.5) << name;
        else
            EXPECT_NEAR(s.right, s.left, 15.0) << name;
    }
}

// A host's chunk cut off inside the values: what it reads back changes, the
// sound waits for the next switch, and the host is not asked to read again.
// One that holds every value but no name is a switch.
TEST(InputSides, ChunkCutInsideTheValuesChangesTheSoundOnlyAtASwitch)
{
    DataRoot root;
    PluginHost host;
    ASSERT_TRUE(host.loaded());
    host.start(kRate);
    auto outputPeak = [&host] {
        const std::vector<float> in = tbtest::makeSine(1000.0, kRate, kFrames, 0.01f);
        std::vector<float> ol, orr;
        host.process(in, in, ol, orr);
        return tbtest::peakAbs(ol.data() + kFrames / 2, kFrames / 2);
    };
    EXPECT_NEAR(outputPeak(), 0.005f, 0.0002f) << "the fixed stage halves the level";
    float values[50];
    defaultValues(values);
    values[1] = 1.0f;  // output level +24 dB
    const std::vector<uint8_t> chunk = makeChunk(values, "cut");
    host.clearCalls();
    ASSERT_EQ(host.setChunk(chunk.data(), 100), 100);
    EXPECT_EQ(host.effect->getParameter(host.effect, 1), 1.0f);
    EXPECT_EQ(host.count(audioMasterUpdateDisplay), 0);
    EXPECT_EQ(host.automations(), 0);
    EXPECT_NEAR(outputPeak(), 0.005f, 0.0002f);
    // Values without a name switch like a whole chunk and keep the name.
    const std::string name = host.text(effGetProgramName);
    ASSERT_EQ(host.setChunk(chunk.data(), 300), 204);
    EXPECT_EQ(host.count(audioMasterUpdateDisplay), 1);
    EXPECT_NEAR(tbtest::toDb(outputPeak() / 0.005f), 24.0, 0.1);
    EXPECT_EQ(host.text(effGetProgramName), name);
}

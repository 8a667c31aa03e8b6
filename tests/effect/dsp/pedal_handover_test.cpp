// Pedals built off the audio thread play exactly as pedals built at the box's
// turn in the block did: what was asked before a block renders as if the
// block had read it all.
#include "tests/effect/dsp/chain_rig.h"

#include "effect/pedals/CPedalFX.h"
#include "tests/support/SignalGenerators.h"

#include <gtest/gtest.h>

#include <functional>

using chaintest::ChainRig;

namespace {

std::vector<float> renderAfter(const std::function<void(ChainRig&)>& requests, bool secondReset = false)
{
    ChainRig rig(48000.0);
    requests(rig);
    // A second reset of a pedal just built, as the enable write of a restore
    // asked for before pedals were built off the audio thread.
    if (secondReset) {
        rig.tick();
        rig.chain.box(0).pedal()->reset();
    }
    std::vector<float> l = tbtest::makeNoise(4096, 3u, 0.3f), r = l, ol, orr;
    rig.render(l, r, ol, orr, 64);
    ol.insert(ol.end(), orr.begin(), orr.end());
    return ol;
}

}  // namespace

TEST(PedalHandover, WhatIsAskedBeforeABlockPlaysAsIfTheBlockHadReadIt)
{
    for (int type = 1; type < kPedalTypeCount; ++type) {
        auto knobs = [](ChainRig& rig) {
            for (int j = 0; j < 5; ++j)
                rig.set(13 + j, 0.15f + 0.2f * static_cast<float>(j));
        };
        auto knobsFirst = [&](ChainRig& rig) {
            knobs(rig);
            rig.set(45, static_cast<float>(type));
        };
        // Knobs stored while the built pedal waits.
        EXPECT_EQ(renderAfter(knobsFirst), renderAfter([&](ChainRig& rig) {
            rig.set(45, static_cast<float>(type));
            knobs(rig);
        })) << type;
        EXPECT_EQ(renderAfter(knobsFirst), renderAfter(knobsFirst, true)) << type;
    }
    // A rate change while it waits.
    EXPECT_EQ(renderAfter([](ChainRig& rig) {
        rig.chain.setSampleRate(96000.0);
        rig.set(46, 1.0f);
    }),
        renderAfter([](ChainRig& rig) {
            rig.set(46, 1.0f);
            rig.chain.setSampleRate(96000.0);
        }));
}

TEST(PedalHandover, TheLatestRequestWinsAndTheHeldTypeKeepsItsPedal)
{
    ChainRig rig(48000.0);
    rig.set(45, 2.0f);
    rig.tick();
    const CPedalFX* held = rig.chain.box(0).pedal();
    ASSERT_NE(held, nullptr);
    for (float undo : {2.0f, -1.0f}) {  // back to the held type, or "no change"
        rig.set(45, 5.0f);
        rig.set(45, undo);
        rig.tick();
        EXPECT_EQ(rig.chain.box(0).pedal(), held) << undo;
    }
    rig.set(45, 7.0f);
    rig.set(45, 9.0f);
    rig.tick();
    EXPECT_EQ(rig.chain.box(0).currentType(), 9);
}

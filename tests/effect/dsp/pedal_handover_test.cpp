// Pedals built off the audio thread must play exactly as pedals built at the
// box's turn in the block did: whatever was asked before a block renders as
// if the block had read it all.
#include "tests/effect/dsp/chain_rig.h"

#include "effect/pedals/CPedalFX.h"
#include "effect/pedals/PedalFactory.h"
#include "tests/support/SignalGenerators.h"

#include <gtest/gtest.h>

#include <functional>

using chaintest::ChainRig;

namespace {

std::vector<float> renderNoise(ChainRig& rig)
{
    std::vector<float> l = tbtest::makeNoise(4096, 3u, 0.3f), r = l, ol, orr;
    rig.render(l, r, ol, orr, 64);
    ol.insert(ol.end(), orr.begin(), orr.end());
    return ol;
}

std::vector<float> renderAfter(const std::function<void(ChainRig&)>& requests)
{
    ChainRig rig(48000.0);
    requests(rig);
    return renderNoise(rig);
}

}  // namespace

// A box takes a pedal that was reset when built without resetting it again.
TEST(PedalHandover, ASecondResetLeavesEveryBuiltPedalAsItWas)
{
    const float knobs[5] = {0.3f, 0.7f, 0.5f, 0.9f, 0.2f};
    for (int type = 1; type < kPedalTypeCount; ++type) {
        std::vector<float> out[2];
        for (int resets = 1; resets <= 2; ++resets) {
            CPedalFX* pedal = createPedal(type);
            ASSERT_NE(pedal, nullptr);
            pedal->setSampleRate(48000.0);
            for (int j = 0; j < 5; ++j)
                pedal->setParameter(j, knobs[j]);
            for (int i = 0; i < resets; ++i)
                pedal->reset();
            std::vector<float> l = tbtest::makeNoise(4096, 5u, 0.3f), r = l;
            for (int at = 0; at < 4096; at += 64)
                pedal->process(l.data() + at, r.data() + at, 64);
            pedal->destroy();
            out[resets - 1] = l;
            out[resets - 1].insert(out[resets - 1].end(), r.begin(), r.end());
        }
        EXPECT_EQ(out[0], out[1]) << "type " << type;
    }
}

TEST(PedalHandover, WhatIsAskedBeforeABlockPlaysAsIfTheBlockHadReadIt)
{
    // Knobs stored after the type, while the built pedal waits.
    for (int type = 1; type < kPedalTypeCount; ++type) {
        auto knobs = [](ChainRig& rig) {
            for (int j = 0; j < 5; ++j)
                rig.set(13 + j, 0.15f + 0.2f * static_cast<float>(j));
        };
        EXPECT_EQ(renderAfter([&](ChainRig& rig) {
            knobs(rig);
            rig.set(45, static_cast<float>(type));
        }),
            renderAfter([&](ChainRig& rig) {
                rig.set(45, static_cast<float>(type));
                knobs(rig);
            }))
            << "type " << type;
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
    rig.set(45, 5.0f);
    rig.set(45, 2.0f);  // back to the held type before any block
    rig.tick();
    EXPECT_EQ(rig.chain.box(0).pedal(), held);
    rig.set(45, 5.0f);
    rig.set(45, -1.0f);  // "no change" drops the request
    rig.tick();
    EXPECT_EQ(rig.chain.box(0).pedal(), held);
    rig.set(45, 7.0f);
    rig.set(45, 9.0f);
    rig.tick();
    EXPECT_EQ(rig.chain.box(0).currentType(), 9);
}

TEST(PedalHandover, ATypeAskedInsideTheCallbackWaitsForAnotherThreadsCall)
{
    ChainRig rig(48000.0);
    rig.program.setParameter(48, 4.0f);
    rig.chain.setEffectParameter(48, 4.0f, true);
    rig.tick();
    rig.tick();
    EXPECT_EQ(rig.chain.box(3).currentType(), 0);
    ASSERT_TRUE(rig.chain.wantsService());
    rig.chain.serviceRequests();
    rig.tick();
    EXPECT_EQ(rig.chain.box(3).currentType(), 4);
    ASSERT_NE(rig.chain.box(3).pedal(), nullptr);

    // The pedal taken out waits to be freed off the audio thread.
    rig.set(48, 6.0f);
    rig.tick();
    EXPECT_TRUE(rig.chain.wantsService());
    rig.chain.serviceRequests();
    EXPECT_FALSE(rig.chain.wantsService());
}

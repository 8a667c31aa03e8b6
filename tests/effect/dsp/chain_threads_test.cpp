#include "tests/effect/dsp/chain_rig.h"

#include "tests/support/SignalGenerators.h"
#include "tests/support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

using chaintest::ChainRig;

// Pedals are built by the thread that asks and handed to the rendering
// thread while that thread turns knobs, moves bands, switches models and
// changes box types as fast as it can. Under ThreadSanitizer this must stay
// race-free.
TEST(ChainThreads, RequestsFromAnotherThreadAreCarriedOutByTheRenderThread)
{
    ChainRig rig(48000.0);
    std::atomic<bool> stop {false};
    std::atomic<long> blocks {0};
    std::atomic<bool> finite {true};

    std::thread audio([&] {
        tbtest::NoiseSource noise(11u);
        float l[128], r[128], ol[128], orr[128];
        while (!stop.load()) {
            noise.fill(l, 128, 0.3f);
            noise.fill(r, 128, 0.3f);
            rig.chain.process(l, r, ol, orr, 128);
            if (!tbtest::allFinite(ol, 128) || !tbtest::allFinite(orr, 128))
                finite.store(false);
            blocks.fetch_add(1);
        }
    });

    std::mt19937 random(5u);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    std::uniform_int_distribution<int> type(0, 10);
    int lastType[5] = {};
    for (int i = 0; i < 3000; ++i) {
        const int box = i % 5;
        lastType[box] = type(random);
        // The program is read by the render thread when it builds a pedal,
        // so the knob values go through the chain only; the program keeps
        // its defaults here.
        rig.chain.setEffectParameter(45 + box, static_cast<float>(lastType[box]));
        rig.chain.setEffectParameter(13 + 5 * box + i % 5, fraction(random));
        rig.chain.setEffectParameter(3 + i % 8, fraction(random));
        rig.chain.setEffectParameter(39 + box, i % 7 == 0 ? 0.0f : 1.0f);
        if (i % 50 == 0)
            rig.chain.setEffectParameter(11, static_cast<float>(i / 50 % 6));
        rig.chain.setEffectParameter(0, fraction(random));
        if (i % 100 == 0)
            std::this_thread::yield();
    }
    const long seen = blocks.load();
    while (blocks.load() < seen + 2)
        std::this_thread::yield();
    stop.store(true);
    audio.join();

    EXPECT_TRUE(finite.load());
    for (int b = 0; b < 5; ++b) {
        EXPECT_EQ(rig.chain.box(b).currentType(), lastType[b]) << "box " << b;
        EXPECT_EQ(rig.chain.box(b).pendingType(), -1) << "box " << b;
        EXPECT_EQ(rig.chain.box(b).pedal() != nullptr, lastType[b] != 0) << "box " << b;
    }
}

// Two threads ask for box types at once, one of them also as if from inside
// the callback and serving such requests, while blocks take what is ready:
// no pedal is lost or freed twice, and the last request made is what plays.
TEST(ChainThreads, TwoThreadsAskingForTypesAtOnceLeaveTheLastRequest)
{
    ChainRig rig(48000.0);
    std::atomic<bool> stop {false};
    std::atomic<long> blocks {0};
    std::thread audio([&] {
        float l[64] = {}, r[64] = {}, ol[64], orr[64];
        while (!stop.load()) {
            rig.chain.process(l, r, ol, orr, 64);
            blocks.fetch_add(1);
        }
    });
    auto asker = [&](int seed, bool alsoDeferred) {
        for (int i = 0; i < 400; ++i) {
            const int box = (i + seed) % 5;
            const float type = static_cast<float>((i * 7 + seed) % 11);
            rig.chain.setEffectParameter(45 + box, type, alsoDeferred && i % 3 == 0);
            if (alsoDeferred && i % 3 == 1)
                rig.chain.serviceRequests();
        }
    };
    std::thread first(asker, 1, false);
    std::thread second(asker, 2, true);
    first.join();
    second.join();
    const int types[5] = {3, 0, 10, 1, 5};
    for (int b = 0; b < 5; ++b)
        rig.chain.setEffectParameter(45 + b, static_cast<float>(types[b]));
    const long seen = blocks.load();
    while (blocks.load() < seen + 2)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    for (int b = 0; b < 5; ++b) {
        EXPECT_EQ(rig.chain.box(b).currentType(), types[b]) << "box " << b;
        EXPECT_EQ(rig.chain.box(b).pedal() != nullptr, types[b] != 0) << "box " << b;
    }
}

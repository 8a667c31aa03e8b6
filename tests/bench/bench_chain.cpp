// The whole signal chain as a loaded program drives it: distortion, chorus,
// phaser, delay and reverb in the five boxes, an amp model, every master band
// moved. Reported per stereo frame at 48 kHz, on a guitar-like signal and on
// silence that follows it (where denormals would show).

#include "effect/dsp/CDriveEffect.h"
#include "effect/product/CDriveProgram.h"
#include "tests/support/SignalGenerators.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr double kRate = 48000.0;
// run processes whole blocks of this size only; the frame counts used here (6144 and 192000) are
// exact multiples of 128, so no frames are dropped.
constexpr int kBlock = 128;

// program is declared before chain, so it is built first and destroyed last, and the pointer chain
// keeps to it stays valid for the chain's whole life.
struct LoadedChain {
    CDriveProgram program;
    CDriveEffect chain;

    LoadedChain()
    {
        // Box types for slots 45 to 49, one per box: distortion, chorus, phaser, delay, reverb.
        const float types[5] = {1, 2, 4, 6, 5};
        const float knobs[5][5] = {{0.7f, 0.2f, 0.3f, 0.6f, 0.5f}, {0.5f, 0.3f, 0.6f, 0.5f, 0.5f},
            {0.4f, 0.3f, 0.7f, 0.8f, 0.5f}, {0.4f, 0.5f, 0.4f, 0.5f, 0.5f}, {0.8f, 0.4f, 0.5f, 0.5f, 0.5f}};
        // Knob j of box b is slot 13 + 5b + j, so box 0 uses 13 to 17 and box 4 uses 33 to 37.
        for (int b = 0; b < 5; ++b) {
            program.setParameter(45 + b, types[b]);
            for (int j = 0; j < 5; ++j)
                program.setParameter(13 + 5 * b + j, knobs[b][j]);
        }
        program.setParameter(11, 3.0f);
        // Odd bands get 0.62 and even bands 0.41. Since 0.5 is a band's flat setting, every master
        // band moves.
        for (int band = 0; band < 8; ++band)
            program.setParameter(3 + band, band % 2 ? 0.62f : 0.41f);
        chain.setProgram(&program);
        chain.setSampleRate(kRate);
        // Hands each of the 50 program slots to the chain as a host would; box types written this
        // way only build their pedals at the chain's next block.
        for (int i = 0; i < 50; ++i)
            chain.setEffectParameter(i, program.getParameter(i));
    }

    void run(const float* srcL, const float* srcR, int frames)
    {
        // Each block is copied into local buffers first, so every pass starts from the same source
        // samples whatever process does to its inputs.
        float l[kBlock], r[kBlock], ol[kBlock], orr[kBlock];
        for (int at = 0; at + kBlock <= frames; at += kBlock) {
            for (int k = 0; k < kBlock; ++k) {
                l[k] = srcL[at + k];
                r[k] = srcR[at + k];
            }
            chain.process(l, r, ol, orr, kBlock);
            benchmark::DoNotOptimize(ol);
            benchmark::DoNotOptimize(orr);
        }
    }
};

// A plucked-string stand-in: decaying harmonics over a little noise.
std::vector<float> guitarLike(int frames)
{
    // Sines at 110, 220 and 330 Hz with amplitudes 0.3, 0.15 and 0.08, plus noise at 0.01 from
    // seed 9. The sum peaks no higher than 0.54.
    std::vector<float> x = tbtest::makeSine(110.0, kRate, frames, 0.3f);
    const std::vector<float> h2 = tbtest::makeSine(220.0, kRate, frames, 0.15f);
    const std::vector<float> h3 = tbtest::makeSine(330.0, kRate, frames, 0.08f);
    const std::vector<float> n = tbtest::makeNoise(frames, 9u, 0.01f);
    for (int k = 0; k < frames; ++k)
        x[k] += h2[k] + h3[k] + n[k];
    return x;
}

void reportPerFrame(benchmark::State& state, int framesPerIteration)
{
    // The rate flag multiplies the frame count by the iterations and divides by the elapsed time;
    // kInvert turns that into seconds per frame. For example, 6144 frames in 100 us reads as about
    // 16 ns per frame.
    state.counters["frame"] = benchmark::Counter(static_cast<double>(framesPerIteration),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FullChainSignal(benchmark::State& state)
{
    LoadedChain c;
    // 48 blocks give 6144 frames, 128 ms at 48 kHz.
    const int frames = 48 * kBlock;
    const std::vector<float> x = guitarLike(frames);
    c.run(x.data(), x.data(), frames);  // takes the pedals in
    for (auto _ : state)
        c.run(x.data(), x.data(), frames);
    reportPerFrame(state, frames);
}

void BM_FullChainSilenceAfterSignal(benchmark::State& state)
{
    LoadedChain c;
    const int frames = 48 * kBlock;
    // Four seconds of signal (192000 frames) fill the delay and reverb before the timed silence.
    // Each timed pass continues from the state the previous one left, so later passes run on
    // decaying tails.
    const std::vector<float> x = guitarLike(4 * static_cast<int>(kRate));
    c.run(x.data(), x.data(), static_cast<int>(x.size()));
    const std::vector<float> silence(frames, 0.0f);
    for (auto _ : state)
        c.run(silence.data(), silence.data(), frames);
    reportPerFrame(state, frames);
}

}  // namespace

BENCHMARK(BM_FullChainSignal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullChainSilenceAfterSignal)->Unit(benchmark::kMicrosecond);

// The first 64-frame block after a restore that puts another pedal in every
// box, against an ordinary block of the same program a few blocks later.
// Prints "first-block ratio: R (first F us, ordinary O us)", medians over the
// iterations, after the benchmarks.
#include "effect/product/CDrive.h"
#include "effect/product/CDriveDef.h"
#include "effect/product/ProgramChunk.h"
#include "tests/bench/chain_programs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Installed at static initialisation, before main. theDefinition is touched in the benchmark so
// the object is kept.
CDriveDef definitionObject;
CPluginDefinition* const theDefinition = installPluginDefinition(&definitionObject);

constexpr int kBlock = 64;
// The ordinary block is the tenth after the restore: the first block, then these eight, then the
// measured one.
constexpr int kBlocksBetween = 8;

// Two heavy programs whose boxes hold different pedals, box by box.
std::vector<uint8_t> chunkOf(int which)
{
    // chunkOf(0) keeps the heavy chain as it is. chunkOf(1) replaces the box types in slots 45 to
    // 49; the loop condition makes it run zero times for 0.
    chainbench::Values v = chainbench::heavyChain();
    const float other[5] = {6, 5, 9, 3, 2};
    for (int b = 0; which == 1 && b < 5; ++b)
        v.v[45 + b] = other[b];
    std::vector<uint8_t> chunk(programchunk::kSize);
    programchunk::write(v.v, "bench", chunk.data());
    return chunk;
}

// Takes its argument by value because nth_element reorders the elements. For an even count it
// returns the upper middle element, for example index 150 of 300. An empty input gives 0.
double median(std::vector<double> x)
{
    if (x.empty())
        return 0.0;
    std::nth_element(x.begin(), x.begin() + static_cast<long>(x.size() / 2), x.end());
    return x[x.size() / 2];
}

// Kept at namespace scope so main can print the medians after the benchmarks have finished.
struct Figures {
    double first = 0.0;
    double ordinary = 0.0;
} figures;

void BM_FirstBlockAfterPedalRestore(benchmark::State& state)
{
    (void)theDefinition;
    CDrive engine(nullptr);
    engine.setSampleRate(48000.0);
    const std::vector<uint8_t> chunks[2] = {chunkOf(0), chunkOf(1)};
    // A single 64-frame block of input, fed again on every render.
    const std::vector<float> in = chainbench::guitarLike(48000.0, kBlock);
    std::vector<float> l(kBlock), r(kBlock), outL(kBlock), outR(kBlock);
    // Copies the input afresh before each render and times only the render call, returning
    // microseconds.
    auto block = [&] {
        std::copy(in.begin(), in.end(), l.begin());
        std::copy(in.begin(), in.end(), r.begin());
        float* ins[2] = {l.data(), r.data()};
        float* outs[2] = {outL.data(), outR.data()};
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(engine.render(ins, outs, kBlock, true));
        benchmark::ClobberMemory();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> first, ordinary;
    int which = 0;
    for (auto _ : state) {
        // which alternates 1, 0, 1 and so on, so each restore puts a different pedal into every
        // box than the previous restore did.
        which ^= 1;
        engine.setProgramChunk(chunks[which].data(), programchunk::kSize);
        const double f = block();
        for (int i = 0; i < kBlocksBetween; ++i)
            block();
        const double o = block();
        first.push_back(f);
        ordinary.push_back(o);
        // With manual time, an iteration counts only the first and the ordinary block, converted
        // from microseconds to seconds.
        state.SetIterationTime((f + o) * 1e-6);
    }
    figures.first = median(first);
    figures.ordinary = median(ordinary);
    state.counters["first_us"] = figures.first;
    state.counters["ordinary_us"] = figures.ordinary;
    // Guarded so a zero ordinary median yields 0 rather than a division by zero.
    state.counters["ratio"] = figures.ordinary > 0.0 ? figures.first / figures.ordinary : 0.0;
}
// A fixed 300 iterations, so each median is taken over 300 samples.
BENCHMARK(BM_FirstBlockAfterPedalRestore)->UseManualTime()->Iterations(300);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Printed after Shutdown from the figures the benchmark stored; the ratio is guarded as in the
    // counters.
    std::printf("first-block ratio: %.1f (first %.1f us, ordinary %.1f us, %d-frame blocks at 48 kHz)\n",
        figures.ordinary > 0.0 ? figures.first / figures.ordinary : 0.0, figures.first, figures.ordinary, kBlock);
    return 0;
}

// Every operator new and delete in this program is counted while its thread
// is armed: the audio thread inside a render call, or a program switch while
// it holds blocks back. Pedal changes must count nothing there.
#include "effect/dsp/CDriveEffect.h"
#include "framework/vst/host/PluginModule.h"
#include "tests/effect/product/plugin_host.h"
#include "tests/effect/product/product_rig.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {
thread_local bool armed = false;
std::atomic<long> counted {0};
void* counted_new(size_t n) noexcept
{
    if (armed)
        counted.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n != 0 ? n : 1);
}
void counted_delete(void* p) noexcept
{
    if (armed && p != nullptr)
        counted.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

void* operator new(size_t n)
{
    if (void* p = counted_new(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return counted_new(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return counted_new(n); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, size_t) noexcept { counted_delete(p); }

using namespace producttest;

namespace {

// Every box a pedal other than in the round before.
std::vector<uint8_t> pedalProgram(int round)
{
    float values[programchunk::kValueCount];
    defaultValues(values);
    for (int b = 0; b < 5; ++b)
        values[45 + b] = static_cast<float>(1 + (round + 2 * b) % 10);
    return makeChunk(values, "pedals");
}

// Answers without allocating, so what is counted is the plug-in's own.
VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Renders 64-frame blocks until stopped, armed only inside each render.
struct AudioThread {
    template <class Render>
    explicit AudioThread(Render render)
        : thread([this, render] {
            float l[64] = {}, r[64] = {}, ol[64], orr[64];
            float* in[2] = {l, r};
            float* out[2] = {ol, orr};
            for (long n = 0; !stop.load(); blocks.store(++n)) {
                armed = true;
                render(in, out);
                armed = false;
            }
        })
    {
    }
    ~AudioThread() { finish(); }
    void finish()
    {
        stop.store(true);
        if (thread.joinable())
            thread.join();
    }
    std::atomic<bool> stop {false};
    std::atomic<long> blocks {0};
    std::thread thread;
};

}  // namespace

// The built plug-in: the host restores chunks, picks the program and changes
// the rate on its own thread while its audio thread renders.
TEST(AudioThreadAllocations, NoneWhileTheHostRestoresOtherPedals)
{
    PluginModule module(PluginHost::moduleFolder() + "/Tambrell.so");
    ASSERT_NE(module.entry("VSTPluginMain"), nullptr) << module.error();
    AEffect* effect = module.entry("VSTPluginMain")(&quietHost);
    ASSERT_NE(effect, nullptr);
    auto dispatch = [effect](VstInt32 op, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return effect->dispatcher(effect, op, 0, value, ptr, opt);
    };
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, nullptr, 48000.0f);
    dispatch(effSetBlockSize, 64);
    dispatch(effMainsChanged, 1);
    counted.store(0);
    AudioThread audio([effect](float** in, float** out) { effect->processReplacing(effect, in, out, 64); });
    for (int round = 0; round < 60; ++round) {
        const long seen = audio.blocks.load();
        ASSERT_TRUE(tbtest::waitUntil([&] { return audio.blocks.load() >= seen + 3; }));
        std::vector<uint8_t> chunk = pedalProgram(round);
        EXPECT_EQ(dispatch(effSetChunk, static_cast<VstIntPtr>(chunk.size()), chunk.data()), 460);
        if (round % 10 == 4)
            dispatch(effSetProgram, 0);
        if (round % 20 == 9) {
            dispatch(effMainsChanged, 0);
            dispatch(effSetSampleRate, 0, nullptr, round % 40 == 9 ? 44100.0f : 48000.0f);
            dispatch(effMainsChanged, 1);
        }
    }
    audio.finish();
    EXPECT_EQ(counted.load(), 0);
    dispatch(effMainsChanged, 0);
    dispatch(effClose);
}

namespace {

// Box types asked for from inside the render, as automation a host sends
// from within its audio callback; and a switch's hand-over to the chain
// counted, as it runs while no block may render.
class ProbedDrive : public CDrive {
public:
    using CDrive::CDrive;
    void renderAfterEffect(float* inL, float* inR, float* mixL, float* mixR, int32_t frames) override
    {
        CDrive::renderAfterEffect(inL, inR, mixL, mixR, frames);
        if (const int type = wanted.exchange(-1); type >= 0)
            setParameter(45 + type % 5, static_cast<float>(type));
    }
    void onParameterChanged(int32_t index, float value) override
    {
        const bool was = armed;
        armed = true;
        CDrive::onParameterChanged(index, value);
        armed = was;
    }
    std::atomic<int> wanted {-1};
};

}  // namespace

TEST(AudioThreadAllocations, ATypeAskedInsideTheRenderArrivesAfterTheNextIdle)
{
    DataRoot root;
    ProbedDrive engine(nullptr);
    engine.setSampleRate(48000.0);
    counted.store(0);
    AudioThread audio([&engine](float** in, float** out) { engine.render(in, out, 64, true); });
    for (int type = 1; type <= 10; ++type) {
        engine.wanted.store(type);
        EXPECT_TRUE(tbtest::waitUntil([&] {
            engine.idle();
            return engine.getChain()->box(type % 5).currentType() == type;
        })) << type;
    }
    audio.finish();
    EXPECT_EQ(counted.load(), 0);
}

// The pedals a restore needs are built before its switch holds blocks back.
TEST(AudioThreadAllocations, ASwitchOnlyHandsOverPedalsBuiltBeforeIt)
{
    DataRoot root;
    ProbedDrive engine(nullptr);
    engine.setSampleRate(48000.0);
    counted.store(0);
    for (int round = 0; round < 6; ++round) {
        const std::vector<uint8_t> chunk = pedalProgram(round);
        ASSERT_EQ(engine.setProgramChunk(chunk.data(), 460), 460);
        float l[64] = {}, r[64] = {};
        float* io[2] = {l, r};
        engine.render(io, io, 64, true);
        EXPECT_EQ(engine.getChain()->box(0).currentType(), 1 + round % 10) << round;
    }
    EXPECT_EQ(counted.load(), 0);
}

// The audio thread allocates and frees nothing while other threads restore
// programs that change every box's pedal: every allocation and release in
// this program is counted while the rendering thread is inside a render call.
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

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TB_COUNT_MALLOC 0  // the sanitizers own malloc; operator new is still counted
#else
#define TB_COUNT_MALLOC 1
#endif

namespace {
// Set around the calls whose allocations count: a render call, or what the
// engine does while a program switch holds blocks back.
thread_local bool inRender = false;
std::atomic<long> renderAllocations {0};
inline void noteAllocation()
{
    if (inRender)
        renderAllocations.fetch_add(1, std::memory_order_relaxed);
}
// operator new and delete go through malloc and free, counted there when
// those are counted.
inline void noteNewOrDelete()
{
    if (!TB_COUNT_MALLOC)
        noteAllocation();
}
}  // namespace

#if TB_COUNT_MALLOC
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t n)
{
    noteAllocation();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n)
{
    noteAllocation();
    return __libc_realloc(p, n);
}
void free(void* p)
{
    if (p != nullptr)
        noteAllocation();
    __libc_free(p);
}
}
#endif

void* operator new(size_t n)
{
    noteNewOrDelete();
    if (void* p = std::malloc(n != 0 ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    noteNewOrDelete();
    return std::malloc(n != 0 ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept
{
    if (p != nullptr)
        noteNewOrDelete();
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

using namespace producttest;

namespace {

// Programs whose boxes all hold other pedals than the one before.
std::vector<uint8_t> pedalProgram(int round)
{
    float values[programchunk::kValueCount];
    defaultValues(values);
    for (int b = 0; b < 5; ++b) {
        values[45 + b] = static_cast<float>(1 + (round + 2 * b) % 10);
        values[13 + 5 * b] = static_cast<float>(round % 7) / 6.0f;
    }
    return makeChunk(values, "pedals");
}

}  // namespace

// A host that answers without allocating or locking, so whatever is counted
// inside processReplacing is the plug-in's own.
VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Through the built plug-in: the host restores chunks, picks the program and
// suspends, changes the rate and resumes on its own thread while its audio
// thread renders 64-frame blocks and sends knob automation between them.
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
    std::atomic<bool> stop {false};
    std::atomic<long> blocks {0};
    std::thread audio([&] {
        float l[64] = {}, r[64] = {}, ol[64], orr[64];
        float* in[2] = {l, r};
        float* out[2] = {ol, orr};
        for (long n = 0; !stop.load(); ++n) {
            for (int k = 0; k < 64; ++k)
                l[k] = r[k] = (k % 16 < 8 ? 0.2f : -0.2f);
            inRender = true;
            effect->processReplacing(effect, in, out, 64);
            inRender = false;
            effect->setParameter(effect, 13 + n % 25, static_cast<float>(n % 10) / 10.0f);
            blocks.fetch_add(1);
        }
    });

    // One restore per few blocks, each after the audio thread has moved on.
    for (int round = 0; round < 60; ++round) {
        const long seen = blocks.load();
        ASSERT_TRUE(tbtest::waitUntil([&] { return blocks.load() >= seen + 3; }));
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
    const long seen = blocks.load();
    EXPECT_TRUE(tbtest::waitUntil([&] { return blocks.load() >= seen + 3; }));
    stop.store(true);
    audio.join();
    EXPECT_EQ(renderAllocations.load(), 0);
    renderAllocations.store(0);
    dispatch(effMainsChanged, 0);
    dispatch(effClose);
}

namespace {

// The engine with a box type asked for from inside its own render, as a host
// does that sends automation from within its audio callback.
class TypeInRender : public CDrive {
public:
    using CDrive::CDrive;
    void renderAfterEffect(float* inL, float* inR, float* mixL, float* mixR, int32_t frames) override
    {
        CDrive::renderAfterEffect(inL, inR, mixL, mixR, frames);
        const int type = wanted.exchange(-1);
        if (type >= 0)
            setParameter(45 + type % 5, static_cast<float>(type % 11));
    }
    std::atomic<int> wanted {-1};
};

}  // namespace

TEST(AudioThreadAllocations, ATypeAskedForInsideTheRenderArrivesLater)
{
    DataRoot root;
    TypeInRender engine(nullptr);
    engine.setSampleRate(48000.0);
    std::atomic<bool> stop {false};
    std::thread audio([&] {
        float l[64] = {}, r[64] = {}, ol[64], orr[64];
        float* in[2] = {l, r};
        float* out[2] = {ol, orr};
        while (!stop.load()) {
            inRender = true;
            engine.render(in, out, 64, true);
            inRender = false;
        }
    });
    for (int type = 1; type <= 10; ++type) {
        const int box = type % 5;
        engine.wanted.store(type);
        // Made ready only by a call from another thread: the host's idle.
        EXPECT_TRUE(tbtest::waitUntil([&] {
            engine.idle();
            return engine.getChain()->box(box).currentType() == type;
        })) << type;
    }
    stop.store(true);
    audio.join();
    EXPECT_NE(engine.getChain()->box(0).pedal(), nullptr);
    EXPECT_EQ(renderAllocations.load(), 0);
    renderAllocations.store(0);
}

namespace {

// Counts what the engine hands the chain during a switch, which runs while
// no block may render.
class CountedSwitch : public CDrive {
public:
    using CDrive::CDrive;
    void onParameterChanged(int32_t index, float value) override
    {
        inRender = true;
        CDrive::onParameterChanged(index, value);
        inRender = false;
    }
};

}  // namespace

// The pedals a restore needs are built before the switch holds blocks back,
// which then only hands them over.
TEST(AudioThreadAllocations, ASwitchOnlyHandsOverPedalsBuiltBeforeIt)
{
    DataRoot root;
    CountedSwitch engine(nullptr);
    engine.setSampleRate(48000.0);
    float l[64] = {}, r[64] = {}, ol[64], orr[64];
    float* in[2] = {l, r};
    float* out[2] = {ol, orr};
    for (int round = 0; round < 6; ++round) {
        const std::vector<uint8_t> chunk = pedalProgram(round);
        ASSERT_EQ(engine.setProgramChunk(chunk.data(), 460), 460);
        engine.render(in, out, 64, true);
        EXPECT_EQ(engine.getChain()->box(0).currentType(), 1 + round % 10) << round;
    }
    EXPECT_EQ(renderAllocations.load(), 0);
    renderAllocations.store(0);
}

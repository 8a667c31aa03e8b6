#pragma once

#include "effect/dsp/ParameterMap.h"
#include "effect/pedals/CPedalFX.h"
#include "effect/pedals/PedalFactory.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class CProgram;

// One of the chain's five effect boxes. Its running pedal belongs to the audio
// thread, which never builds, clears or frees one: a pedal of a new type is
// built, tuned and reset on the thread that asks for it and handed over
// through an atomic slot; the audio thread swaps it in at the start of a
// block and leaves the pedal it took out on a list that the next control call
// or idle frees. A type asked for from inside the audio callback is only
// noted there, and made ready at the next control call or idle.
//
// Other requests stay plain atomics for the audio thread: knob values with a
// pending-knob mask, the enable state and a reset request.
class PedalBox {
public:
    static constexpr int kKnobs = drive::kKnobsPerBox;

    PedalBox();
    ~PedalBox();
    PedalBox(const PedalBox&) = delete;
    PedalBox& operator=(const PedalBox&) = delete;

    // --- any thread outside the audio callback (the box's own lock) ---
    // A stored type value: truncated, below 0 means "no change", 11 and above
    // 10. A pedal of another type than the box will hold is built here from
    // the program's knob values of this box; the latest request wins, as the
    // audio thread only ever takes the pedal last made ready.
    void requestType(float storedValue, CProgram* program, int boxIndex);
    // Before a program switch, which holds blocks back while it runs: builds
    // the pedal the program's type value for this box asks for, unless the
    // box holds that type, so the switch's request only hands it over.
    void stage(CProgram* program, int boxIndex);
    // Makes ready what the audio callback asked for and frees the pedals the
    // audio thread took out. True when a pedal now waits for the audio thread.
    bool serve(CProgram* program, int boxIndex);
    // Whether serve() has work: one plain load each.
    bool wantsService() const
    {
        return deferredType_.load(std::memory_order_relaxed) != kNoType
            || retired_.load(std::memory_order_relaxed) != nullptr;
    }

    // --- the audio callback ---
    // Notes a type for serve(); nothing is built or freed.
    void deferType(float storedValue);

    // --- any thread ---
    void setKnob(int knob, float value);
    // Every write requests a reset of the pedal, even when the state stays.
    void setEnabled(float storedValue);

    // --- audio thread ---
    // Whether a request waits: one plain load for all of them.
    bool hasRequests() const { return requested_.load(std::memory_order_relaxed); }
    // Carries out the waiting requests: swaps in a pedal made ready (the
    // program's knob values of this box settle any knob that moved since it
    // was built), pending knobs, a reset request and the enable state.
    void applyRequests(CProgram* program, int boxIndex);
    // The pedal to run in place, null when there is none or the box is
    // bypassed; it changes only in applyRequests().
    CPedalFX* running() const { return running_; }

    // --- under the engine's handshake (no block renders) ---
    // Also the rate of every pedal built from now on; a pedal that waits is
    // built again at the new rate.
    void setSampleRate(double rate, CProgram* program, int boxIndex);
    void reset();

    CPedalFX* pedal() const { return pedal_; }
    int32_t currentType() const { return currentType_.load(std::memory_order_relaxed); }
    // The latest type asked for that the audio thread has not yet taken up.
    int32_t pendingType() const { return pendingType_.load(std::memory_order_relaxed); }
    bool bypassed() const { return bypass_.load(std::memory_order_relaxed); }

private:
    // A pedal with the type and knob values it was built from; also the
    // link of the list of pedals taken out.
    struct Built {
        CPedalFX* pedal = nullptr;
        int32_t type = kPedalNone;
        float knobs[kKnobs] = {};
        Built* next = nullptr;
    };
    static constexpr int32_t kNoType = -2;

    // --- under lock_ ---
    Built* build(int32_t type, CProgram* program, int boxIndex) const;
    // The staged pedal when it is what build() would make now, else a new one.
    Built* stagedOrBuilt(int32_t type, CProgram* program, int boxIndex);
    void publish(Built* built);
    void prepareType(int32_t type, CProgram* program, int boxIndex);
    void freeRetired();
    static void destroyBuilt(Built* built);

    // --- audio thread ---
    // True when a pedal came in that needs no further reset.
    bool takeReady(CProgram* program, int boxIndex);
    void applyPendingKnobs();
    // Raised after every request, so the audio thread looks at one flag
    // instead of each request's own atomic.
    void raiseRequest() { requested_.store(true, std::memory_order_release); }

    // The audio thread's.
    Built* current_ = nullptr;
    CPedalFX* pedal_ = nullptr;
    CPedalFX* running_ = nullptr;
    // Atomic for other threads' looks only.
    std::atomic<int32_t> currentType_ {kPedalNone};

    // Hand-over between the two sides: the pedal made ready, the pedals
    // taken out (pushed by the audio thread, taken all at once by serve()),
    // and a type the audio callback asked for.
    std::atomic<Built*> ready_ {nullptr};
    std::atomic<Built*> retired_ {nullptr};
    std::atomic<int32_t> deferredType_ {kNoType};

    // The asking threads': one at a time under the lock, never the audio thread.
    std::mutex lock_;
    double rate_ = 44100.0;
    // The type the audio thread holds once it has taken every pedal handed
    // over before the one that may wait in ready_.
    int32_t heldType_ = kPedalNone;
    // The type last handed over, while the audio thread may not have taken it.
    int32_t handedType_ = kNoType;
    // Built ahead of a switch, with the rate it was built at.
    Built* staged_ = nullptr;
    double stagedRate_ = 0.0;

    std::atomic<bool> requested_ {false};
    std::atomic<int32_t> pendingType_ {-1};
    std::atomic<bool> bypass_ {false};
    std::atomic<bool> resetRequest_ {false};
    std::atomic<float> knobs_[kKnobs];
    std::atomic<uint32_t> pendingKnobs_ {0};
};

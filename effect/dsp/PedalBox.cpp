#include "effect/dsp/PedalBox.h"

#include "effect/dsp/StoredValue.h"
#include "effect/pedals/CPedalFX.h"
#include "framework/engine/CProgram.h"

#include <bit>
#include <new>

namespace {

float programKnob(CProgram* program, int boxIndex, int knob)
{
    return program != nullptr ? program->getParameter(drive::knobIndex(boxIndex, knob)) : 0.5f;
}

int32_t storedType(float storedValue)
{
    // NaN asks for no change, like any negative value.
    return truncateStored(storedValue, -1, kPedalTypeCount - 1, -1);
}

}  // namespace

PedalBox::PedalBox()
{
    for (auto& k : knobs_)
        k.store(0.5f, std::memory_order_relaxed);
}

PedalBox::~PedalBox()
{
    destroyBuilt(current_);
    destroyBuilt(ready_.exchange(nullptr));
    destroyBuilt(staged_);
    freeRetired();
}

// ---- the asking threads ----

void PedalBox::destroyBuilt(Built* built)
{
    if (built == nullptr)
        return;
    if (built->pedal != nullptr)
        built->pedal->destroy();
    delete built;
}

void PedalBox::freeRetired()
{
    Built* list = retired_.exchange(nullptr, std::memory_order_acquire);
    while (list != nullptr) {
        Built* next = list->next;
        destroyBuilt(list);
        list = next;
    }
}

PedalBox::Built* PedalBox::build(int32_t type, CProgram* program, int boxIndex) const
{
    Built* built = new (std::nothrow) Built;
    if (built == nullptr)
        return nullptr;
    built->type = type;
    // The order the pedals were always made ready in: rate, knobs, reset.
    built->pedal = createPedal(type);
    if (built->pedal == nullptr)
        return built;
    built->pedal->setSampleRate(rate_);
    for (int j = 0; j < kKnobs; ++j) {
        built->knobs[j] = programKnob(program, boxIndex, j);
        built->pedal->setParameter(j, built->knobs[j]);
    }
    built->pedal->reset();
    return built;
}

PedalBox::Built* PedalBox::stagedOrBuilt(int32_t type, CProgram* program, int boxIndex)
{
    Built* staged = staged_;
    staged_ = nullptr;
    bool same = staged != nullptr && staged->type == type && stagedRate_ == rate_;
    for (int j = 0; same && j < kKnobs; ++j)
        same = std::bit_cast<uint32_t>(staged->knobs[j]) == std::bit_cast<uint32_t>(programKnob(program, boxIndex, j));
    if (same)
        return staged;
    destroyBuilt(staged);
    return build(type, program, boxIndex);
}

void PedalBox::stage(CProgram* program, int boxIndex)
{
    if (program == nullptr)
        return;
    const std::lock_guard<std::mutex> hold(lock_);
    freeRetired();
    destroyBuilt(staged_);
    staged_ = nullptr;
    // A pedal handed over and gone was swapped in.
    if (handedType_ != kNoType && ready_.load(std::memory_order_acquire) == nullptr) {
        heldType_ = handedType_;
        handedType_ = kNoType;
    }
    const int32_t type = storedType(program->getParameter(drive::kFirstType + boxIndex));
    // An empty box needs nothing built.
    if (type <= kPedalNone || type == heldType_)
        return;
    staged_ = build(type, program, boxIndex);
    stagedRate_ = rate_;
}

void PedalBox::publish(Built* built)
{
    ready_.store(built, std::memory_order_release);
    handedType_ = built->type;
    raiseRequest();
}

void PedalBox::prepareType(int32_t type, CProgram* program, int boxIndex)
{
    freeRetired();
    // Taking the waiting pedal back settles which type the audio thread
    // holds: a pedal still there was never seen, one gone was swapped in.
    if (Built* back = ready_.exchange(nullptr, std::memory_order_acq_rel))
        destroyBuilt(back);
    else if (handedType_ != kNoType)
        heldType_ = handedType_;
    handedType_ = kNoType;
    // "No change" and the type held drop any earlier request, as the latest
    // request always did.
    if (type < 0 || type == heldType_) {
        destroyBuilt(staged_);
        staged_ = nullptr;
        return;
    }
    if (Built* built = stagedOrBuilt(type, program, boxIndex))
        publish(built);
}

void PedalBox::requestType(float storedValue, CProgram* program, int boxIndex)
{
    const int32_t type = storedType(storedValue);
    pendingType_.store(type, std::memory_order_relaxed);
    const std::lock_guard<std::mutex> hold(lock_);
    // This request is later than any the audio callback left.
    deferredType_.store(kNoType, std::memory_order_relaxed);
    prepareType(type, program, boxIndex);
}

bool PedalBox::serve(CProgram* program, int boxIndex)
{
    const std::lock_guard<std::mutex> hold(lock_);
    freeRetired();
    const int32_t type = deferredType_.exchange(kNoType, std::memory_order_acquire);
    if (type != kNoType)
        prepareType(type, program, boxIndex);
    return ready_.load(std::memory_order_relaxed) != nullptr;
}

void PedalBox::setSampleRate(double rate, CProgram* program, int boxIndex)
{
    const std::lock_guard<std::mutex> hold(lock_);
    rate_ = rate;
    if (pedal_ != nullptr)
        pedal_->setSampleRate(rate);
    // A pedal still waiting must run at the rate it will play at.
    if (Built* back = ready_.exchange(nullptr, std::memory_order_acq_rel)) {
        Built* built = build(back->type, program, boxIndex);
        destroyBuilt(back);
        if (built != nullptr)
            publish(built);
        else
            handedType_ = kNoType;
    }
}

void PedalBox::reset()
{
    // A waiting pedal was reset when it was built.
    if (pedal_ != nullptr)
        pedal_->reset();
}

// ---- the audio callback and any thread ----

void PedalBox::deferType(float storedValue)
{
    const int32_t type = storedType(storedValue);
    pendingType_.store(type, std::memory_order_relaxed);
    deferredType_.store(type, std::memory_order_release);
}

void PedalBox::setKnob(int knob, float value)
{
    if (knob < 0 || knob >= kKnobs)
        return;
    knobs_[knob].store(value, std::memory_order_relaxed);
    pendingKnobs_.fetch_or(1u << knob, std::memory_order_release);
    raiseRequest();
}

void PedalBox::setEnabled(float storedValue)
{
    bypass_.store(storedValue == 0.0f, std::memory_order_relaxed);
    resetRequest_.store(true, std::memory_order_release);
    raiseRequest();
}

// ---- audio thread ----

bool PedalBox::takeReady(CProgram* program, int boxIndex)
{
    Built* built = ready_.exchange(nullptr, std::memory_order_acq_rel);
    if (built == nullptr)
        return false;
    if (current_ != nullptr) {
        // Pushed for serve(), which takes the whole list at once: the audio
        // thread is the only one that pushes, so no entry comes back.
        current_->next = retired_.load(std::memory_order_relaxed);
        while (!retired_.compare_exchange_weak(
            current_->next, current_, std::memory_order_release, std::memory_order_relaxed)) { }
    }
    current_ = built;
    pedal_ = built->pedal;
    currentType_.store(built->type, std::memory_order_relaxed);
    // The program holds every knob value written so far; knob requests from
    // before this point are covered by it.
    pendingKnobs_.exchange(0, std::memory_order_acquire);
    if (pedal_ == nullptr)
        return true;
    // A knob stored since the pedal was built differs here. Set now, it
    // leaves the pedal as building it with the value would have.
    bool settled = true;
    for (int j = 0; j < kKnobs; ++j) {
        const float v = programKnob(program, boxIndex, j);
        if (std::bit_cast<uint32_t>(v) != std::bit_cast<uint32_t>(built->knobs[j])) {
            pedal_->setParameter(j, v);
            settled = false;
        }
    }
    return settled;
}

void PedalBox::applyRequests(CProgram* program, int boxIndex)
{
    // Lowered before the requests are read: one stored after this point
    // raises it again and is taken at the next block.
    requested_.exchange(false, std::memory_order_acquire);
    bool fresh = false;
    if (ready_.load(std::memory_order_relaxed) != nullptr)
        fresh = takeReady(program, boxIndex);
    if (pendingType_.load(std::memory_order_relaxed) >= 0)
        pendingType_.store(-1, std::memory_order_relaxed);
    if (pendingKnobs_.load(std::memory_order_relaxed) != 0)
        applyPendingKnobs();
    running_ = nullptr;
    // Without a pedal a reset request waits for the next one; a pedal only
    // comes with a type request, which raises the flag again.
    if (pedal_ == nullptr)
        return;
    // A pedal just built was reset with its knobs set, and a second reset
    // leaves it as it is: the request is taken without clearing it again.
    if (resetRequest_.load(std::memory_order_relaxed) && resetRequest_.exchange(false, std::memory_order_acquire)
        && !fresh)
        pedal_->reset();
    if (!bypass_.load(std::memory_order_relaxed))
        running_ = pedal_;
}

void PedalBox::applyPendingKnobs()
{
    uint32_t mask = pendingKnobs_.exchange(0, std::memory_order_acquire);
    if (pedal_ == nullptr)
        return;
    for (int j = 0; mask != 0; ++j, mask >>= 1)
        if (mask & 1u)
            pedal_->setParameter(j, knobs_[j].load(std::memory_order_relaxed));
}

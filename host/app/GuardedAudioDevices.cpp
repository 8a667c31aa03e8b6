/*
 * Wraps JUCE's device types and devices. The manager replaces each built-in type with a wrapper,
 * and that wrapper wraps every device its inner type creates. A wrapped device registers itself,
 * not the caller's callback, with the inner device, then counts and relays each call through an
 * atomic pointer. Once abandonOnClose latches abandon_, close and destruction only detach that
 * pointer and keep the inner device alive, and a shared bool makes the owning type keep its inner
 * type too.
 */
#include "host/app/GuardedAudioDevices.h"

// The base is built before inner_ takes ownership, so inner is still the parameter here and must
// not be null.
GuardedAudioDevice::GuardedAudioDevice(std::unique_ptr<juce::AudioIODevice> inner, std::shared_ptr<bool> typeAbandoned)
    : juce::AudioIODevice(inner->getName(), inner->getTypeName())
    , inner_(std::move(inner))
    , typeAbandoned_(std::move(typeAbandoned))
{
}

GuardedAudioDevice::~GuardedAudioDevice()
{
    if (abandon_)
        letGo();
}

juce::String GuardedAudioDevice::open(
    const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int size)
{
    if (abandon_)
        return "The audio device stopped responding";
    return inner_->open(inputs, outputs, rate, size);
}

bool GuardedAudioDevice::abandonOnClose(bool quitting)
{
    // abandon_ latches and never returns to false. An ALSA device is marked at once; a JACK device
    // asked with quitting false returns false and will still be closed.
    if (quitting || getTypeName().startsWith("ALSA"))
        abandon_ = true;
    return abandon_;
}

void GuardedAudioDevice::close()
{
    if (abandon_)
        stop();
    else
        inner_->close();
}

void GuardedAudioDevice::start(juce::AudioIODeviceCallback* callback)
{
    if (abandon_)
        return;
    callback_ = callback;
    // The callback is stored before the driver starts, so the first block already finds it. The
    // driver only ever calls this wrapper, which counts and relays.
    inner_->start(callback != nullptr ? this : nullptr);
}

// Every driver swaps its callback under the lock its thread holds while
// calling it, also while that thread is stuck in a read or write: after
// this, nothing of Kelbrin's is called again.
void GuardedAudioDevice::stop()
{
    inner_->stop();
    callback_ = nullptr;
}

void GuardedAudioDevice::letGo()
{
    // Sets the shared flag so that the type's destructor keeps its inner type alive too.
    stop();
    *typeAbandoned_ = true;
    // Left to the process's end on purpose: closing or deleting it would
    // free what the driver's blocked thread still uses.
    (void)inner_.release();
}

void GuardedAudioDevice::audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs,
    float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    // The block is counted before the relay, even with no callback set, so the main window's stall
    // check sees delivery by itself. Relaxed order is enough for a counter that is only compared.
    callbacks_.fetch_add(1, std::memory_order_relaxed);
    // The pointer is loaded once into a local, so a stop on the message thread cannot null it
    // between the test and the call.
    if (juce::AudioIODeviceCallback* callback = callback_.load())
        callback->audioDeviceIOCallbackWithContext(inputs, numInputs, outputs, numOutputs, numSamples, context);
}

void GuardedAudioDevice::audioDeviceAboutToStart(juce::AudioIODevice*)
{
    if (juce::AudioIODeviceCallback* callback = callback_.load())
        callback->audioDeviceAboutToStart(this);
}

void GuardedAudioDevice::audioDeviceStopped()
{
    if (juce::AudioIODeviceCallback* callback = callback_.load())
        callback->audioDeviceStopped();
}

void GuardedAudioDevice::audioDeviceError(const juce::String& message)
{
    if (juce::AudioIODeviceCallback* callback = callback_.load())
        callback->audioDeviceError(message);
}

GuardedAudioDeviceType::GuardedAudioDeviceType(std::unique_ptr<juce::AudioIODeviceType> inner)
    : juce::AudioIODeviceType(inner->getTypeName())
    , inner_(std::move(inner))
{
    inner_->addListener(this);
}

GuardedAudioDeviceType::~GuardedAudioDeviceType()
{
    inner_->removeListener(this);
    if (*abandoned_)
        (void)inner_.release();  // an abandoned device may still call it
}

int GuardedAudioDeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const
{
    auto* guarded = dynamic_cast<GuardedAudioDevice*>(device);
    // The inner type knows only its own devices, so a wrapper is swapped for the device it holds.
    return inner_->getIndexOfDevice(guarded != nullptr ? &guarded->inner() : device, asInput);
}

juce::AudioIODevice* GuardedAudioDeviceType::createDevice(const juce::String& outputName, const juce::String& inputName)
{
    std::unique_ptr<juce::AudioIODevice> device(inner_->createDevice(outputName, inputName));
    if (!device)
        return nullptr;
    return new GuardedAudioDevice(std::move(device), abandoned_);
}

GuardedAudioDeviceManager::~GuardedAudioDeviceManager() = default;

void GuardedAudioDeviceManager::createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::OwnedArray<juce::AudioIODeviceType> own;
    juce::AudioDeviceManager::createAudioDeviceTypes(own);
    // removeAndReturn hands each type over without deleting it. Taking index 0 each time keeps
    // JUCE's order, in which openFirstDevice tries the types.
    while (!own.isEmpty())
        types.add(new GuardedAudioDeviceType(std::unique_ptr<juce::AudioIODeviceType>(own.removeAndReturn(0))));
}

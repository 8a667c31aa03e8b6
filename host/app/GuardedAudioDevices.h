#pragma once
// The device manager Kelbrin plays through: JUCE's own device types, each
// device wrapped so that the main window can see whether it still delivers
// audio, and so that a device whose driver hangs is never closed under the
// driver's feet.
//
// A device whose backend died (an ALSA device on a JACK server that was
// killed, an unplugged card) may leave the driver's thread blocked inside
// a read or write for good. Closing it then pulls the handle from under that
// thread (JUCE closes a stuck ALSA device from outside), which crashes inside
// the driver. Once the main window has seen such a device deliver nothing
// for a second, the wrapper only detaches its callback on close and leaves
// the driver's device as it is: a blocked thread costs nothing, a crash
// costs the session.
//
// Thread use: the message thread, save callbackCount (any thread) and the
// device callbacks (the device's own thread).

#include <atomic>
#include <cstdint>
#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>

class GuardedAudioDevice : public juce::AudioIODevice, private juce::AudioIODeviceCallback {
public:
    // typeAbandoned is set when this device is abandoned: the driver's
    // device may still call into its type, which must then stay as well.
    GuardedAudioDevice(std::unique_ptr<juce::AudioIODevice> inner, std::shared_ptr<bool> typeAbandoned);
    ~GuardedAudioDevice() override;

    // Audio blocks delivered since the device was made.
    std::uint64_t callbackCount() const { return callbacks_.load(std::memory_order_relaxed); }
    // The device stopped delivering while it should play: from now on its
    // driver is left alone, never closed, where closing it would pull the
    // handle from under the driver's stuck thread (ALSA); true then. Other
    // drivers stay as they are, as closing them may wait on what hangs (a
    // JACK server held still) and JACK's keeps serving its client's
    // notices on the message thread, which must not outlive the device;
    // only a quit, after which no notice is served, leaves them too.
    bool abandonOnClose(bool quitting = false);
    bool abandoned() const { return abandon_; }
    juce::AudioIODevice& inner() { return *inner_; }

    juce::StringArray getOutputChannelNames() override { return inner_->getOutputChannelNames(); }
    juce::StringArray getInputChannelNames() override { return inner_->getInputChannelNames(); }
    juce::Array<double> getAvailableSampleRates() override { return inner_->getAvailableSampleRates(); }
    juce::Array<int> getAvailableBufferSizes() override { return inner_->getAvailableBufferSizes(); }
    int getDefaultBufferSize() override { return inner_->getDefaultBufferSize(); }
    juce::String open(const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int size) override;
    void close() override;
    bool isOpen() override { return !abandon_ && inner_->isOpen(); }
    void start(juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return !abandon_ && inner_->isPlaying(); }
    juce::String getLastError() override { return inner_->getLastError(); }
    int getCurrentBufferSizeSamples() override { return inner_->getCurrentBufferSizeSamples(); }
    double getCurrentSampleRate() override { return inner_->getCurrentSampleRate(); }
    int getCurrentBitDepth() override { return inner_->getCurrentBitDepth(); }
    juce::BigInteger getActiveOutputChannels() const override { return inner_->getActiveOutputChannels(); }
    juce::BigInteger getActiveInputChannels() const override { return inner_->getActiveInputChannels(); }
    int getOutputLatencyInSamples() override { return inner_->getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override { return inner_->getInputLatencyInSamples(); }
    bool hasControlPanel() const override { return inner_->hasControlPanel(); }
    bool showControlPanel() override { return inner_->showControlPanel(); }
    bool setAudioPreprocessingEnabled(bool enabled) override { return inner_->setAudioPreprocessingEnabled(enabled); }
    int getXRunCount() const noexcept override { return inner_->getXRunCount(); }

private:
    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
        int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice*) override;
    void audioDeviceStopped() override;
    void audioDeviceError(const juce::String& message) override;
    void letGo();

    std::unique_ptr<juce::AudioIODevice> inner_;
    // Read by the driver's thread on every block.
    std::atomic<juce::AudioIODeviceCallback*> callback_ {nullptr};
    std::atomic<std::uint64_t> callbacks_ {0};
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
    bool abandon_ = false;
    std::shared_ptr<bool> typeAbandoned_;
};

// One of JUCE's device types with its devices wrapped; same name, same
// devices, so a stored setup names the same device as before.
class GuardedAudioDeviceType : public juce::AudioIODeviceType, private juce::AudioIODeviceType::Listener {
public:
    explicit GuardedAudioDeviceType(std::unique_ptr<juce::AudioIODeviceType> inner);
    ~GuardedAudioDeviceType() override;

    void scanForDevices() override { inner_->scanForDevices(); }
    juce::StringArray getDeviceNames(bool wantInputNames) const override
    {
        return inner_->getDeviceNames(wantInputNames);
    }
    int getDefaultDeviceIndex(bool forInput) const override { return inner_->getDefaultDeviceIndex(forInput); }
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return inner_->hasSeparateInputsAndOutputs(); }
    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String& inputName) override;

private:
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }

    std::unique_ptr<juce::AudioIODeviceType> inner_;
    std::shared_ptr<bool> abandoned_ = std::make_shared<bool>(false);
};

class GuardedAudioDeviceManager : public juce::AudioDeviceManager {
public:
    ~GuardedAudioDeviceManager() override;
    void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};

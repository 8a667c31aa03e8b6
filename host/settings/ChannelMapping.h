#pragma once
// The "Settings" dialog's page: JUCE's device selector above one combo box
// per plug-in channel that picks the device channel feeding a plug-in input
// or taking a plug-in output. The main window owns the remapper, each
// device's mapping, the device manager and the plug-in; the page only points
// at them.
//
// Thread use: the message thread. The remapper's own lock covers the audio
// thread's reads.

#include <juce_audio_utils/juce_audio_utils.h>

class OVPlugin;

// The default mapping: plug-in channel i to device channel i, for as many
// channels as the current device has.
void resetChannelMapping(
    juce::AudioDeviceManager& devices, juce::ChannelRemappingAudioSource& remapper, OVPlugin* plugin);

// The rows' names for a plug-in's channel names: pins named alike (the two
// outputs of a stereo pair, say) are told apart, a pair as " L" and " R",
// three or more as " 1", " 2", ...; other names stay as they are.
juce::StringArray distinctRowNames(const juce::StringArray& names);

// The mapping the user made for each audio device, by the device's name, so
// that a start without the device, or on another one, loses none of them.
// The remapper holds the mapping of device(); the others wait here.
class DeviceChannelMappings {
public:
    // How many devices are remembered; the least recently used goes first.
    static constexpr int kMaxDevices = 16;

    // When another device than device() is open, device()'s mapping is kept
    // and the new device's own (or the default) goes to the remapper. With
    // no device open the remapper keeps what it has: a lost device that
    // comes back plays through the same mapping. A device that gains its
    // inputs (or comes back with a mapping that lists none) gets the
    // default input mapping. True when it changed.
    bool followDevice(juce::AudioDeviceManager& devices, juce::ChannelRemappingAudioSource& remapper, OVPlugin* plugin);
    const juce::String& device() const { return device_; }
    // The remapper's mapping as device()'s, before the mappings are stored.
    void keepCurrent(juce::ChannelRemappingAudioSource& remapper);
    // The remapper's XML ("MAPPINGS") as the mapping of deviceName.
    void keep(const juce::String& deviceName, const juce::XmlElement& mapping);
    const juce::XmlElement* find(const juce::String& deviceName) const;
    // "CHANNELMAPPINGS": one "MAPPINGS" element per device, with its name
    // in "device", the most recently used first.
    const juce::XmlElement& xml() const { return store_; }
    void restore(const juce::XmlElement& xml);

private:
    juce::String device_;
    juce::XmlElement store_ {"CHANNELMAPPINGS"};
};

class ChannelRemappingComponent : public juce::Component, public juce::ComboBox::Listener, public juce::ChangeListener {
public:
    ChannelRemappingComponent(juce::ChannelRemappingAudioSource& remapper, OVPlugin* plugin,
        juce::AudioDeviceManager& devices, DeviceChannelMappings& mappings, const juce::StringArray& inputNames,
        const juce::StringArray& outputNames);
    ~ChannelRemappingComponent() override;

    int getRequiredHeight() const;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    const juce::OwnedArray<juce::ComboBox>& inputBoxes() const { return inputBoxes_; }
    const juce::OwnedArray<juce::ComboBox>& outputBoxes() const { return outputBoxes_; }

private:
    void rebuildMappingRows();
    juce::ComboBox* createMappingComboBox(const juce::String& name, const juce::StringArray& deviceChannels);

    juce::ChannelRemappingAudioSource& remapper_;
    OVPlugin* plugin_;
    juce::AudioDeviceManager& devices_;
    DeviceChannelMappings& mappings_;
    juce::StringArray inputNames_;
    juce::StringArray outputNames_;
    juce::OwnedArray<juce::ComboBox> inputBoxes_;
    juce::OwnedArray<juce::ComboBox> outputBoxes_;
    juce::OwnedArray<juce::Label> labels_;
};

class CombinedAudioPropertiesPage : public juce::Component, private juce::Timer {
public:
    static constexpr int kWidth = 620;
    static constexpr int kHeight = 550;

    CombinedAudioPropertiesPage(juce::AudioDeviceManager& devices, juce::ChannelRemappingAudioSource& remapper,
        OVPlugin* plugin, DeviceChannelMappings& mappings);
    ~CombinedAudioPropertiesPage() override;
    void resized() override;
    ChannelRemappingComponent& mapping() { return *mapping_; }
    juce::AudioDeviceSelectorComponent& selector() { return *selector_; }
    // Scans the current device type again; when its devices changed (a JACK
    // server started, a card plugged in), the lists show them.
    void refreshDeviceLists();

private:
    void timerCallback() override { refreshDeviceLists(); }

    juce::AudioDeviceManager& devices_;
    juce::StringArray outputsSeen_;
    juce::StringArray inputsSeen_;
    // Declared before the children, so it outlives them.
    juce::LookAndFeel_V4 look_;
    std::unique_ptr<juce::AudioDeviceSelectorComponent> selector_;
    std::unique_ptr<ChannelRemappingComponent> mapping_;
};

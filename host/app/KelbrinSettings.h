#pragma once
// Kelbrin's settings: JUCE's properties file ~/.Tambrell/Tambrell.settings,
// written as XML, saved a second after the last change.
//
// Thread use: the message thread.

#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

namespace settingskey {
inline const char* const kAudioDeviceSetup = "audioDeviceSetup";
inline const char* const kWindowX = "windowX";
inline const char* const kWindowY = "windowY";
inline const char* const kChannelMappingState = "channelMappingState";
inline const char* const kChannelMappingDeviceName = "channelMappingDeviceName";
inline const char* const kChannelMappings = "channelMappings";
// Read by the state file choosers, never written.
inline const char* const kLastStateFile = "lastStateFile";
}  // namespace settingskey

class DeviceChannelMappings;
namespace juce {
class AudioDeviceManager;
}

juce::PropertiesFile::Options kelbrinSettingsOptions();
// The settings file in folder instead of the user's (for tests).
std::unique_ptr<juce::PropertiesFile> openKelbrinSettings(const juce::File& folder = {});

struct WindowPosition {
    int x;
    int y;
};
// The stored position, 100 for a missing value or one beyond the 16-bit
// range of screen coordinates.
WindowPosition readWindowPosition(const juce::PropertiesFile& settings);

// Every device's channel mapping: "channelMappings", and the mapping that
// "channelMappingState" holds for "channelMappingDeviceName" (all that an
// older settings file has; it wins for its device, as it is the newer one
// when an older Kelbrin ran last).
void readChannelMappings(const juce::PropertiesFile& settings, DeviceChannelMappings& mappings);
// The remapper's mapping is kept as that of mappings.device() first. The
// two older keys hold that device's mapping; a run that never had a device
// leaves every mapping as it was.
void writeChannelMappings(
    juce::PropertiesFile& settings, DeviceChannelMappings& mappings, juce::ChannelRemappingAudioSource& remapper);

// "audioDeviceSetup": the device the user chose, or else the one that opened
// by itself and plays now (a first start), so the next start finds it again.
// Nothing when neither is known.
void writeAudioDeviceSetup(juce::PropertiesFile& settings, juce::AudioDeviceManager& devices);

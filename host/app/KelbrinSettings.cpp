/*
 * Free helpers that open the settings file and move the window position, channel mappings and
 * audio device setup between it and the running objects, each under a fixed key. Reads clamp or
 * merge what is stored. Writes take the live state first, so the current device's mapping is
 * captured from the remapper before anything is stored.
 */
#include "host/app/KelbrinSettings.h"

#include "host/settings/ChannelMapping.h"

juce::PropertiesFile::Options kelbrinSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tambrell";
    options.filenameSuffix = "settings";
    options.folderName = "";
    // On Linux JUCE puts it at ~/.<applicationName>/<name>.<suffix>.
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 1000;
    return options;
}

std::unique_ptr<juce::PropertiesFile> openKelbrinSettings(const juce::File& folder)
{
    const auto options = kelbrinSettingsOptions();
    // A default File means the user's own location from the options. Any other folder gets
    // Tambrell.settings with the same format and save delay.
    if (folder == juce::File())
        return std::make_unique<juce::PropertiesFile>(options);
    return std::make_unique<juce::PropertiesFile>(folder.getChildFile("Tambrell.settings"), options);
}

WindowPosition readWindowPosition(const juce::PropertiesFile& settings)
{
    // X places windows at 16-bit coordinates: a value beyond them was never
    // a place the window had. Whether it is on today's desktop is the
    // window's to judge (placeOnDesktop).
    auto read = [&settings](const char* key) {
        const int v = settings.getIntValue(key, 100);
        // For example, a stored 40000 gives 100, -5 stays -5, and a missing key gives the default,
        // 100.
        return v < -32768 || v > 32767 ? 100 : v;
    };
    return {read(settingskey::kWindowX), read(settingskey::kWindowY)};
}

void readChannelMappings(const juce::PropertiesFile& settings, DeviceChannelMappings& mappings)
{
    // All stored mappings go in first, then the single older entry over them, so it wins for its
    // device.
    if (const std::unique_ptr<juce::XmlElement> all = settings.getXmlValue(settingskey::kChannelMappings))
        mappings.restore(*all);
    const juce::String device = settings.getValue(settingskey::kChannelMappingDeviceName);
    if (const std::unique_ptr<juce::XmlElement> last = settings.getXmlValue(settingskey::kChannelMappingState))
        mappings.keep(device, *last);
}

void writeAudioDeviceSetup(juce::PropertiesFile& settings, juce::AudioDeviceManager& devices)
{
    // JUCE's manager returns a state only for a setup that was chosen explicitly; otherwise the
    // live device is described by hand below.
    if (const std::unique_ptr<juce::XmlElement> chosen = devices.createStateXml()) {
        settings.setValue(settingskey::kAudioDeviceSetup, chosen.get());
        return;
    }
    juce::AudioIODevice* device = devices.getCurrentAudioDevice();
    if (device == nullptr)
        return;
    // As the device manager writes a chosen device; its channels are those
    // it picks by default, so they are left out as it leaves them out.
    const juce::AudioDeviceManager::AudioDeviceSetup setup = devices.getAudioDeviceSetup();
    juce::XmlElement state("DEVICESETUP");
    state.setAttribute("deviceType", devices.getCurrentAudioDeviceType());
    state.setAttribute("audioOutputDeviceName", setup.outputDeviceName);
    state.setAttribute("audioInputDeviceName", setup.inputDeviceName);
    state.setAttribute("audioDeviceRate", device->getCurrentSampleRate());
    // The buffer size is written only when it differs from the default. A default of 512 with 256
    // in use stores 256; a device at its default stores nothing.
    if (device->getDefaultBufferSize() != device->getCurrentBufferSizeSamples())
        state.setAttribute("audioDeviceBufferSize", device->getCurrentBufferSizeSamples());
    settings.setValue(settingskey::kAudioDeviceSetup, &state);
}

void writeChannelMappings(
    juce::PropertiesFile& settings, DeviceChannelMappings& mappings, juce::ChannelRemappingAudioSource& remapper)
{
    // The mapping is captured before the lookup, so the older keys hold the mapping in use now and
    // not the one read at start-up.
    mappings.keepCurrent(remapper);
    if (const juce::XmlElement* last = mappings.find(mappings.device())) {
        juce::XmlElement state(*last);
        // The device name is stored under its own key, so it is dropped from the copy.
        state.removeAttribute("device");
        settings.setValue(settingskey::kChannelMappingDeviceName, mappings.device());
        settings.setValue(settingskey::kChannelMappingState, &state);
    }
    settings.setValue(settingskey::kChannelMappings, &mappings.xml());
}

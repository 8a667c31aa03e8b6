#include "host/app/KelbrinSettings.h"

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
        return v < -32768 || v > 32767 ? 100 : v;
    };
    return {read(settingskey::kWindowX), read(settingskey::kWindowY)};
}

bool restoreChannelMapping(
    const juce::PropertiesFile& settings, juce::ChannelRemappingAudioSource& remapper, const juce::String& deviceName)
{
    const std::unique_ptr<juce::XmlElement> saved = settings.getXmlValue(settingskey::kChannelMappingState);
    if (!saved || deviceName.isEmpty() || settings.getValue(settingskey::kChannelMappingDeviceName) != deviceName)
        return false;
    remapper.restoreFromXml(*saved);
    return true;
}

void saveChannelMapping(
    juce::PropertiesFile& settings, juce::ChannelRemappingAudioSource& remapper, const juce::String& deviceName)
{
    settings.setValue(settingskey::kChannelMappingDeviceName, deviceName);
    if (const std::unique_ptr<juce::XmlElement> xml = remapper.createXml())
        settings.setValue(settingskey::kChannelMappingState, xml.get());
}

#pragma once
// Kelbrin's main window: the plug-in's editor as its whole content, the
// Options and Help buttons and the volume slider on the title bar, tap tempo,
// and the settings it keeps between runs.
//
// Thread use: the message thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <juce_audio_utils/juce_audio_utils.h>

#include "framework/vst/host/PluginModule.h"
#include "host/app/TapTempo.h"
#include "host/settings/ChannelMapping.h"
#include "host/util/QKOsUtilLib.h"

class OVPlugin;

class MainWindow : public juce::DocumentWindow,
                   public juce::Button::Listener,
                   public juce::Slider::Listener,
                   private juce::ChangeListener,
                   private juce::Timer {
public:
    enum OptionsId { kAudioSettings = 1, kSaveState = 2, kLoadState = 3, kQuit = 5 };

    MainWindow(const juce::String& name, std::unique_ptr<PluginLoadInfo> loadInfo, juce::AudioDeviceManager* devices,
        juce::PropertiesFile& settings);
    ~MainWindow() override;

    OVPlugin* plugin() const { return plugin_.get(); }
    juce::ChannelRemappingAudioSource* remapper() const { return remapper_.get(); }
    juce::MidiKeyboardState& keyboardState() { return keyboard_; }

    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void activeWindowStatusChanged() override;
    void parentHierarchyChanged() override;
    void closeButtonPressed() override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;

    void handleOptionsItem(int id);
    void handleHelpItem(int id);
    // Opens the manual at manualPath (UTF-8; empty when it was not found)
    // with xdg-open, and says so in a message when it is missing or nothing
    // could open it.
    void openHelpContents(const std::string& manualPath);
    void showSettingsDialog();
    void saveStateToFile();
    void loadStateFromFile();
    // One press of the TAP button at now (ms).
    void tap(double now);
    // Removes the editor so that it closes before the plug-in does.
    void removeContent();
    // The mappings and the window's place into the settings, before anything
    // is torn down: a quit that crashes in a driver keeps them.
    void writeSettings();
    // At quit: a device that delivers no block while the quit waits a
    // moment for one is left alone rather than closed under its driver.
    void leaveStalledDevice();
    void mouseDrag(const juce::MouseEvent& e) override;

    juce::Slider& tempoSlider() { return tempo_; }
    juce::Slider& volumeSlider() { return volume_; }
    juce::TextButton& tapButton() { return tapButton_; }
    const juce::PopupMenu& helpMenu() const { return helpMenu_; }
    // The title bar's line that says no sound plays: no audio device could
    // be opened, the one in use stopped, or no device input feeds the
    // plug-in. Hidden while a device plays into it. The window's title
    // carries it too, for task bars.
    const juce::Label& deviceNotice() const { return deviceNotice_; }

private:
    void buildHelpMenu();
    void showIconOnDesktop();
    void reportManualNotOpened(const juce::String& why);
    juce::File lastStateFile() const;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void followAudioDevice(bool tick);
    void reopenWholeLostDevice();
    bool deviceStalled(juce::AudioIODevice* device, double now);
    bool anyInputFed(juce::AudioIODevice& device) const;
    void showNotice(const juce::String& text);

    juce::PropertiesFile& settings_;
    juce::AudioDeviceManager* devices_;
    std::unique_ptr<PluginLoadInfo> loadInfo_;
    std::unique_ptr<OVPlugin> plugin_;
    std::unique_ptr<juce::ChannelRemappingAudioSource> remapper_;
    DeviceChannelMappings mappings_;
    // The setup of a device that stopped playing on its own, until a device
    // plays again.
    std::optional<juce::AudioDeviceManager::AudioDeviceSetup> lostSetup_;
    int stoppedTicks_ = 0;
    // The device being watched for audio blocks, the count seen last and
    // when it last moved (ms).
    juce::AudioIODevice* watched_ = nullptr;
    std::uint64_t watchedCount_ = 0;
    double watchedSince_ = 0.0;
    // The window's title without a notice.
    juce::String title_;
    // Where the window is stored to open next time: the stored place until
    // the user drags the window somewhere else.
    juce::Point<int> chosenPlace_;
    juce::Label deviceNotice_;
    juce::TextButton optionsButton_ {"Options"};
    juce::TextButton helpButton_ {"Help"};
    juce::TextButton tapButton_ {"TAP"};
    juce::Slider tempo_ {"MasterTempoSlider"};
    juce::Slider volume_ {"MasterVolumeSlider"};
    juce::PopupMenu helpMenu_;
    QKOsUtilLib::Directory linkFolder_;
    QKOsUtilLib::StringList* links_ = nullptr;
    TapTempoBuffer taps_;
    juce::MidiKeyboardState keyboard_;
    juce::Image icon_;
};

/*
 * Keeps, for each audio device, how a ChannelRemappingAudioSource routes device channels to and
 * from the plug-in, and shows that routing in the audio settings page. DeviceChannelMappings holds
 * "MAPPINGS" elements tagged with a device name, most recently kept first. When the device
 * changes, followDevice stores the outgoing device's routing, resets to one-to-one, and then
 * applies any routing saved for the incoming device. ChannelRemappingComponent edits the remapper
 * directly through one combo box per plug-in channel and rebuilds its rows on each device-manager
 * change message. CombinedAudioPropertiesPage stacks the toolkit's device selector above it.
 */
#include "host/settings/ChannelMapping.h"

#include "host/plugin/OVPlugin.h"

namespace {

// An empty name means no device is open, and followDevice then does nothing.
juce::String currentDeviceName(juce::AudioDeviceManager& devices)
{
    juce::AudioIODevice* device = devices.getCurrentAudioDevice();
    return device ? device->getName() : juce::String();
}

// A mapping made while the device had no inputs (JACK with only its output
// chosen so far) lists no input at all; once the device has inputs they
// get the default, as a device met for the first time does. A row the user
// set to "<< none >>" is listed (as -1) and stays.
bool mapInputsWhenNoneListed(juce::AudioDeviceManager& devices, juce::ChannelRemappingAudioSource& remapper)
{
    juce::AudioIODevice* device = devices.getCurrentAudioDevice();
    const int deviceInputs = device ? device->getInputChannelNames().size() : 0;
    if (deviceInputs == 0)
        return false;
    const std::unique_ptr<juce::XmlElement> xml = remapper.createXml();
    // The remapper writes its input rows into the "inputs" attribute, so a blank value means that
    // no row is listed, not that rows were set to none.
    if (xml == nullptr || xml->getStringAttribute("inputs").trim().isNotEmpty())
        return false;
    for (int i = 0; i < deviceInputs; ++i)
        remapper.setInputChannelMapping(i, i);
    // True tells followDevice's caller that the routing changed.
    return true;
}

}  // namespace

// Both the plug-in's inputs and its outputs pass through one buffer, so the remapper produces the
// larger count. Example: 2 inputs and 6 outputs give 6 channels. With no plug-in it produces none.
// Device channels map one-to-one, counted by the device rather than the plug-in.
void resetChannelMapping(
    juce::AudioDeviceManager& devices, juce::ChannelRemappingAudioSource& remapper, OVPlugin* plugin)
{
    juce::AudioIODevice* device = devices.getCurrentAudioDevice();
    const int deviceInputs = device ? device->getInputChannelNames().size() : 0;
    const int deviceOutputs = device ? device->getOutputChannelNames().size() : 0;
    const int inputs = plugin ? plugin->host().getNumInputChannels() : 0;
    const int outputs = plugin ? plugin->host().getNumOutputChannels() : 0;
    remapper.setNumberOfChannelsToProduce(std::max(inputs, outputs));
    remapper.clearAllMappings();
    for (int i = 0; i < deviceInputs; ++i)
        remapper.setInputChannelMapping(i, i);
    for (int i = 0; i < deviceOutputs; ++i)
        remapper.setOutputChannelMapping(i, i);
}

// True when the routing changed. For the same device, only inputs that are still missing get
// filled.
bool DeviceChannelMappings::followDevice(
    juce::AudioDeviceManager& devices, juce::ChannelRemappingAudioSource& remapper, OVPlugin* plugin)
{
    const juce::String name = currentDeviceName(devices);
    if (name.isEmpty())
        return false;
    if (name == device_)
        return mapInputsWhenNoneListed(devices, remapper);
    // Runs before the reset and before device_ changes, so the outgoing device's edits are stored
    // under its own name.
    keepCurrent(remapper);
    resetChannelMapping(devices, remapper, plugin);
    // A saved routing is applied over the one-to-one defaults just set.
    if (const juce::XmlElement* saved = find(name))
        remapper.restoreFromXml(*saved);
    device_ = name;
    // Its result is not needed here, since a device switch already returns true.
    mapInputsWhenNoneListed(devices, remapper);
    return true;
}

// Nothing is stored until some device has been followed.
void DeviceChannelMappings::keepCurrent(juce::ChannelRemappingAudioSource& remapper)
{
    if (device_.isEmpty())
        return;
    if (const std::unique_ptr<juce::XmlElement> xml = remapper.createXml())
        keep(device_, *xml);
}

// Only "MAPPINGS" elements with a device name are accepted. An earlier entry for the same device
// is replaced, so each name appears once. The new entry goes to the front, and the entries beyond
// kMaxDevices, the least recently kept, are dropped from the end.
void DeviceChannelMappings::keep(const juce::String& deviceName, const juce::XmlElement& mapping)
{
    if (deviceName.isEmpty() || !mapping.hasTagName("MAPPINGS"))
        return;
    for (juce::XmlElement* e : store_.getChildWithTagNameIterator("MAPPINGS"))
        if (e->getStringAttribute("device") == deviceName) {
            store_.removeChildElement(e, true);
            // Stops at once, because the removal invalidates the iteration, and there is at most
            // one entry to remove.
            break;
        }
    // A copy tagged with the device; store_ owns it after the prepend.
    auto* entry = new juce::XmlElement(mapping);
    entry->setAttribute("device", deviceName);
    store_.prependChildElement(entry);
    while (store_.getNumChildElements() > kMaxDevices)
        store_.removeChildElement(store_.getChildElement(kMaxDevices), true);
}

// Because keep holds one entry per device, the first match is the only one.
const juce::XmlElement* DeviceChannelMappings::find(const juce::String& deviceName) const
{
    for (const juce::XmlElement* e : store_.getChildWithTagNameIterator("MAPPINGS"))
        if (e->getStringAttribute("device") == deviceName)
            return e;
    return nullptr;
}

// XML whose tag differs from the store's is ignored. Entries without a device name are dropped by
// keep. Entries already in the store stay, behind the restored ones.
void DeviceChannelMappings::restore(const juce::XmlElement& xml)
{
    if (!xml.hasTagName(store_.getTagName()))
        return;
    // Oldest first, so that each keep() puts the next more recent in front.
    juce::Array<const juce::XmlElement*> entries;
    for (const juce::XmlElement* e : xml.getChildWithTagNameIterator("MAPPINGS"))
        entries.add(e);
    // Example: the saved order A, B, C is kept as C, then B, then A, which leaves the store as A,
    // B, C.
    for (int i = entries.size(); --i >= 0;)
        keep(entries[i]->getStringAttribute("device"), *entries[i]);
}

// The row names label the plug-in's channels, and each box offers the device's channels.
ChannelRemappingComponent::ChannelRemappingComponent(juce::ChannelRemappingAudioSource& remapper, OVPlugin* plugin,
    juce::AudioDeviceManager& devices, DeviceChannelMappings& mappings, const juce::StringArray& inputNames,
    const juce::StringArray& outputNames)
    : remapper_(remapper)
    , plugin_(plugin)
    , devices_(devices)
    , mappings_(mappings)
    , inputNames_(inputNames)
    , outputNames_(outputNames)
{
    devices_.addChangeListener(this);
    rebuildMappingRows();
}

// The listener is removed first so that no change message reaches a half-destroyed component, and
// the children are detached before labels_ deletes the labels.
ChannelRemappingComponent::~ChannelRemappingComponent()
{
    devices_.removeChangeListener(this);
    removeAllChildren();
    labels_.clear();
}

// The bottom of the longer column plus a 10-pixel margin; with no rows this is 10.
int ChannelRemappingComponent::getRequiredHeight() const
{
    const int in = inputBoxes_.isEmpty() ? 0 : inputBoxes_.getLast()->getBottom();
    const int out = outputBoxes_.isEmpty() ? 0 : outputBoxes_.getLast()->getBottom();
    return std::max(in, out) + 10;
}

void ChannelRemappingComponent::paint(juce::Graphics& g)
{
    g.setColour(findColour(juce::Label::textColourId));
    g.setFont(juce::Font(14.0f, juce::Font::bold));
    const int half = getWidth() / 2;
    g.drawText("Input channel mappings:", 0, 0, half, 18, juce::Justification::centred, true);
    g.drawText("Output channel mappings:", half, 0, half, 18, juce::Justification::centred, true);
}

// Rows sit 22 pixels apart below the 18-pixel headings, with the labels attached to the boxes'
// left. Example: at a width of 500, input boxes start at x 100 and output boxes at x 350, each 140
// wide.
void ChannelRemappingComponent::resized()
{
    const int w = getWidth();
    for (int i = 0; i < inputBoxes_.size(); ++i)
        inputBoxes_[i]->setBounds(juce::roundToInt(w * 0.2), 24 + 22 * i, juce::roundToInt(w * 0.28), 20);
    for (int i = 0; i < outputBoxes_.size(); ++i)
        outputBoxes_[i]->setBounds(juce::roundToInt(w * 0.7), 24 + 22 * i, juce::roundToInt(w * 0.28), 20);
}

// Id 1 is "<< none >>" and maps to -1; id k + 2 is device channel k. Example: id 3 gives channel
// 1.
void ChannelRemappingComponent::comboBoxChanged(juce::ComboBox* box)
{
    const int id = box->getSelectedId();
    const int channel = id >= 2 ? id - 2 : -1;
    if (const int i = inputBoxes_.indexOf(box); i >= 0)
        remapper_.setInputChannelMapping(i, channel);
    else if (const int o = outputBoxes_.indexOf(box); o >= 0)
        remapper_.setOutputChannelMapping(o, channel);
}

void ChannelRemappingComponent::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // The main window follows the device too; whichever hears first moves
    // the mapping, the other finds it done.
    mappings_.followDevice(devices_, remapper_, plugin_);
    // Rebuilt after following, so the boxes show the new device's channels and routing.
    rebuildMappingRows();
}

// Item ids start at 2 because 0 means no selection in a combo box and 1 is "<< none >>". The
// caller's array takes the box; labels_ owns the label.
juce::ComboBox* ChannelRemappingComponent::createMappingComboBox(
    const juce::String& name, const juce::StringArray& deviceChannels)
{
    auto* box = new juce::ComboBox(name);
    box->addItem("<< none >>", 1);
    box->addSeparator();
    for (int k = 0; k < deviceChannels.size(); ++k)
        box->addItem(deviceChannels[k], k + 2);
    box->addListener(this);
    addAndMakeVisible(box);
    auto* label = labels_.add(new juce::Label({}, name + ":"));
    addAndMakeVisible(label);
    label->attachToComponent(box, true);
    return box;
}

// Everything is dropped and made again, since the device's channel lists may have changed.
void ChannelRemappingComponent::rebuildMappingRows()
{
    removeAllChildren();
    labels_.clear();
    inputBoxes_.clear();
    outputBoxes_.clear();
    juce::AudioIODevice* device = devices_.getCurrentAudioDevice();
    const juce::StringArray deviceInputs = device ? device->getInputChannelNames() : juce::StringArray();
    const juce::StringArray deviceOutputs = device ? device->getOutputChannelNames() : juce::StringArray();
    // A channel of -1, or one the device lacks, shows "<< none >>". No notification is sent, so
    // rebuilding never writes to the remapper. Example: channel 3 on a device with two inputs
    // shows none, while the remapper keeps 3.
    auto select = [](juce::ComboBox* box, int channel, int available) {
        box->setSelectedId(channel >= 0 && channel < available ? channel + 2 : 1, juce::dontSendNotification);
    };
    for (int i = 0; i < inputNames_.size(); ++i) {
        auto* box = inputBoxes_.add(createMappingComboBox(inputNames_[i], deviceInputs));
        select(box, remapper_.getRemappedInputChannel(i), deviceInputs.size());
    }
    for (int o = 0; o < outputNames_.size(); ++o) {
        auto* box = outputBoxes_.add(createMappingComboBox(outputNames_[o], deviceOutputs));
        select(box, remapper_.getRemappedOutputChannel(o), deviceOutputs.size());
    }
    resized();
}

// Makes duplicate channel names tell apart. Example: {"Main", "Main"} gives "Main L" and "Main R",
// three "Aux" give "Aux 1" to "Aux 3", and unique names stay as they are.
juce::StringArray distinctRowNames(const juce::StringArray& names)
{
    juce::StringArray rows;
    for (int i = 0; i < names.size(); ++i) {
        int alike = 0;
        int before = 0;
        for (int j = 0; j < names.size(); ++j)
            if (names[j] == names[i]) {
                ++alike;
                before += j < i;
            }
        if (alike == 1)
            rows.add(names[i]);
        else if (alike == 2)
            rows.add(names[i] + (before == 0 ? " L" : " R"));
        else
            rows.add(names[i] + " " + juce::String(before + 1));
    }
    return rows;
}

CombinedAudioPropertiesPage::CombinedAudioPropertiesPage(juce::AudioDeviceManager& devices,
    juce::ChannelRemappingAudioSource& remapper, OVPlugin* plugin, DeviceChannelMappings& mappings)
    : devices_(devices)
{
    // With no device anywhere the manager has no type yet, and the type box
    // would stand blank: it names the first type, where a device would show.
    const juce::OwnedArray<juce::AudioIODeviceType>& types = devices.getAvailableDeviceTypes();
    if (devices.getCurrentAudioDeviceType().isEmpty() && !types.isEmpty())
        devices.setCurrentAudioDeviceType(types.getFirst()->getTypeName(), false);
    // The page lies on the dialog's light grey: its labels and headings dark
    // on it, as the toolkit's older look drew them, not the white of its
    // dark scheme.
    look_.setColour(juce::Label::textColourId, juce::Colours::black);
    setLookAndFeel(&look_);
    // Up to 256 input and output channels, MIDI input and output lists shown, channels listed
    // singly rather than as stereo pairs, and advanced options shown.
    selector_
        = std::make_unique<juce::AudioDeviceSelectorComponent>(devices, 256, 256, 256, 256, true, true, false, false);
    addAndMakeVisible(*selector_);
    juce::StringArray inputs;
    juce::StringArray outputs;
    const int numInputs = plugin ? plugin->host().getNumInputChannels() : 0;
    const int numOutputs = plugin ? plugin->host().getNumOutputChannels() : 0;
    // Unnamed plug-in channels get 1-based names such as "Input 1".
    for (int i = 0; i < numInputs; ++i) {
        const juce::String name(plugin->host().getInputChannelName(i));
        inputs.add(name.isNotEmpty() ? name : "Input " + juce::String(i + 1));
    }
    for (int o = 0; o < numOutputs; ++o) {
        const juce::String name(plugin->host().getOutputChannelName(o));
        outputs.add(name.isNotEmpty() ? name : "Output " + juce::String(o + 1));
    }
    mapping_ = std::make_unique<ChannelRemappingComponent>(
        remapper, plugin, devices, mappings, distinctRowNames(inputs), distinctRowNames(outputs));
    addAndMakeVisible(*mapping_);
    // The lists as they are now, so refreshDeviceLists reacts only to later changes.
    if (juce::AudioIODeviceType* type = devices_.getCurrentDeviceTypeObject()) {
        outputsSeen_ = type->getDeviceNames(false);
        inputsSeen_ = type->getDeviceNames(true);
    }
    startTimer(1000);
}

// The look is released before the member look_ is destroyed, so the component never points at a
// look that no longer exists.
CombinedAudioPropertiesPage::~CombinedAudioPropertiesPage()
{
    stopTimer();
    setLookAndFeel(nullptr);
}

// Rescans the current type. The change message goes out only when a list differs, because it makes
// the selector and the mapping rows rebuild, and the mapping component follows the device again.
void CombinedAudioPropertiesPage::refreshDeviceLists()
{
    juce::AudioIODeviceType* type = devices_.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return;
    type->scanForDevices();
    const juce::StringArray outputs = type->getDeviceNames(false);
    const juce::StringArray inputs = type->getDeviceNames(true);
    if (outputs == outputsSeen_ && inputs == inputsSeen_)
        return;
    outputsSeen_ = outputs;
    inputsSeen_ = inputs;
    // The selector rebuilds its lists on the manager's change message.
    devices_.sendSynchronousChangeMessage();
}

// The mapping rows take their required height at the bottom, and the selector fills the space
// above, with an 8-pixel gap.
void CombinedAudioPropertiesPage::resized()
{
    const int required = mapping_->getRequiredHeight();
    mapping_->setBounds(0, getHeight() - required, getWidth(), required);
    selector_->setBounds(0, 0, getWidth(), mapping_->getY() - 8);
}

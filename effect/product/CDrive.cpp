#include "effect/product/CDrive.h"

#include "effect/dsp/CDriveEffect.h"
#include "effect/product/CDriveProgram.h"
#include "effect/product/DataFolder.h"
#include "effect/product/PresetFiles.h"
#include "effect/product/ProgramChunk.h"
#include "framework/engine/CPluginWrapper.h"
#include "framework/engine/EditorView.h"

#include <cstring>
#include <new>

namespace {
constexpr char kPresetExtension[] = "tbprg";
}

CDrive::CDrive(CPluginWrapper* wrapper)
    : CSynthesizer(wrapper)
{
    if (CDriveProgram* program = new (std::nothrow) CDriveProgram)
        addProgram(program);
    chain_ = new (std::nothrow) CDriveEffect;
    if (chain_ != nullptr) {
        setEffectUnit(chain_);
        chain_->setProgram(getCurrentProgram());
    }

    findFolders();
    presetList_.addExtension(kPresetExtension, false);
    rescanPresets();

    // The first preset that can be read: a broken or empty file at the head
    // of the list must not leave the instance on the defaults.
    loading_.store(true);
    for (const CFileList::FileEntry* e = presetList_.firstFile; e != nullptr; e = e->next)
        if (presetfiles::load(*this, e->path, nullptr) == presetfiles::LoadResult::Accepted)
            break;
    loading_.store(false);
}

CDrive::~CDrive() = default;

void CDrive::findFolders()
{
    // The rule follows the protocol of this instance: a process may load the
    // plug-in through both at once.
    const CPluginWrapper* wrapper = getWrapper();
    char root[kFolderCapacity];
    datafolder::findRootFolder(wrapper != nullptr ? wrapper->formatId() : 0, root, sizeof root);
    datafolder::joinFolder(root, "Gfx", graphicsFolder_, sizeof graphicsFolder_);
    datafolder::joinFolder(root, "Presets", presetsFolder_, sizeof presetsFolder_);
    // An install belongs to root: its users keep their own presets beside
    // the factory ones. The folder is made when a dialog first needs it.
    if (!datafolder::canMakeFilesIn(presetsFolder_)
        && (!datafolder::userPresetsFolder(userPresetsFolder_, sizeof userPresetsFolder_)
            || std::strcmp(userPresetsFolder_, presetsFolder_) == 0))
        userPresetsFolder_[0] = 0;
}

void CDrive::rescanPresets()
{
    if (userPresetsFolder_[0] == 0) {
        presetList_.scanFolder(presetsFolder_);
        return;
    }
    // The user's folder comes later, so its copy of a name wins.
    const char* const folders[] = {presetsFolder_, userPresetsFolder_};
    presetList_.scanFolders(folders, 2);
}

int32_t CDrive::setBankChunk(const void* data, int32_t size) { return setProgramChunk(data, size); }

int32_t CDrive::setProgramChunk(const void* data, int32_t size)
{
    const ControlTurn turn = takeControlTurn();
    idle();
    CProgram* program = getCurrentProgram();
    if (program == nullptr)
        return 0;
    const programchunk::Parsed parsed = programchunk::read(static_cast<const uint8_t*>(data), size);
    if (parsed.consumed == 0)
        return 0;
    // The program's own setter: host, chain and editor learn the values at
    // the switch below.
    for (int32_t i = 0; i < parsed.valueCount; ++i)
        program->setParameter(i, parsed.values[i]);
    if (parsed.hasName)
        std::memcpy(program->name, parsed.name, sizeof program->name);
    // A cut-off value run is no program to switch to: its values wait for
    // the next switch.
    if (parsed.valueCount == programchunk::kValueCount && !loading_.load())
        selectProgram(0);
    return parsed.consumed;
}

int32_t CDrive::getBankChunk(void* buffer) { return getProgramChunk(buffer); }

int32_t CDrive::getProgramChunk(void* buffer)
{
    if (buffer != nullptr) {
        const ControlTurn turn = takeControlTurn();
        idle();
        float values[programchunk::kValueCount] = {};
        CProgram* program = getCurrentProgram();
        if (program != nullptr)
            for (int32_t i = 0; i < programchunk::kValueCount; ++i)
                values[i] = program->getParameter(i);
        programchunk::write(values, program != nullptr ? program->name : "", static_cast<uint8_t*>(buffer));
    }
    return programchunk::kSize;
}

int32_t CDrive::selectProgram(int32_t index)
{
    (void)index;
    const ControlTurn turn = takeControlTurn();
    idle();
    // Blocks are held back during the switch: the pedals are built before.
    if (chain_ != nullptr)
        chain_->stagePedals();
    const int32_t result = CSynthesizer::selectProgram(0);
    // The pedal boxes belong to the editor's thread: this only tells it.
    programSwitches_.fetch_add(1, std::memory_order_acq_rel);
    return result;
}

void CDrive::renderAfterEffect(float* inL, float* inR, float* mixL, float* mixR, int32_t frames)
{
    (void)inL;
    (void)inR;
    (void)mixL;
    (void)mixR;
    (void)frames;
    if (chain_ == nullptr)
        return;
    inputPeak_.store(chain_->inputPeak(), std::memory_order_relaxed);
    outputPeak_.store(chain_->outputPeak(), std::memory_order_relaxed);
}

void CDrive::onParameterChanged(int32_t index, float value)
{
    if (chain_ != nullptr)
        chain_->setEffectParameter(index, value, insideRender());
}

void CDrive::idle()
{
    if (chain_ != nullptr && chain_->wantsService())
        chain_->serviceRequests();
}

void CDrive::reset()
{
    // Suspend, resume and rate changes come from the host's threads while the
    // audio thread may be rendering: they take the control turn first, then
    // the same hand-over with the audio thread as a switch.
    const ControlTurn turn = takeControlTurn();
    idle();
    beginProgramSwitch();
    CSynthesizer::reset();
    endProgramSwitch();
}

void CDrive::setSampleRate(double rate)
{
    const ControlTurn turn = takeControlTurn();
    idle();
    // The same rate changes nothing, so it need not hold the audio thread up.
    if (rate == getSampleRate())
        return;
    beginProgramSwitch();
    CSynthesizer::setSampleRate(rate);
    endProgramSwitch();
}

void CDrive::processingStopped()
{
    // The audio thread writes the peaks after every piece of a block, so the
    // meters are zeroed inside the program-switch hand-over: it lets a block
    // that had already begun on another thread end first (the only wait, in
    // 10 ms sleeps) and holds the next one back until both are zero. On the
    // thread that renders, between blocks, nothing is in progress to wait for.
    beginProgramSwitch();
    inputPeak_.store(0.0f, std::memory_order_relaxed);
    outputPeak_.store(0.0f, std::memory_order_relaxed);
    endProgramSwitch();
}

#include "effect/product/ProgramCommands.h"

#include "effect/product/CDrive.h"
#include "effect/product/DataFolder.h"
#include "effect/product/PresetFiles.h"
#include "effect/product/SaveFolder.h"
#include "framework/engine/CProgram.h"
#include "framework/util/CFileList.h"
#include "framework/util/CFileSelector.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

ProgramCommands::ProgramCommands(CDrive* engine, void* moduleHandle, RebuildMenu rebuildMenu, Tell tell)
    : engine_(engine)
    , module_(moduleHandle)
    , rebuildMenu_(std::move(rebuildMenu))
    , tell_(std::move(tell))
{
}

ProgramCommands::~ProgramCommands() { cancel(); }

bool ProgramCommands::dialogOpen() const { return pending_ != Pending::None; }

void ProgramCommands::cancel()
{
    selector_.reset();
    pending_ = Pending::None;
}

void ProgramCommands::run(int32_t position, void* ownerWindow)
{
    if (engine_ == nullptr)
        return;
    CDrive& engine = *engine_;
    switch (position) {
    case presetfiles::kSavePosition: startDialog(Pending::Save, ownerWindow); return;
    case presetfiles::kLoadPosition: startDialog(Pending::Load, ownerWindow); return;
    case presetfiles::kResetPosition: {
        // The reset values and their switch in one turn, so a host's chunk
        // restore on another thread cannot land in between.
        const auto turn = engine.takeControlTurn();
        if (CProgram* program = engine.getCurrentProgram())
            program->reset();
        rebuildMenu_();
        engine.selectProgram(0);
        return;
    }
    default: break;
    }
    if (position < presetfiles::kFirstPresetPosition)
        return;
    char baseName[kProgramNameCapacity];
    const char* path
        = engine.getPresetList().getEntry(position - presetfiles::kFirstPresetPosition, baseName, sizeof baseName);
    if (path == nullptr)
        return;
    const presetfiles::LoadResult result = presetfiles::load(engine, path, baseName);
    // Broken files are listed too; picking one must not look like a dead menu.
    if (result != presetfiles::LoadResult::Accepted && tell_)
        tell_(presetfiles::unreadNote(baseName).c_str());
    if (result == presetfiles::LoadResult::NotRead)
        return;
    rebuildMenu_();
    // A chunk refused or cut short still leads to a switch, which pushes the
    // program as it stands to the chain, the host and the editor.
    engine.selectProgram(0);
}

void ProgramCommands::startDialog(Pending command, void* ownerWindow)
{
    // The user answers the dialog already open first.
    if (pending_ != Pending::None)
        return;
    const bool save = command == Pending::Save;
    // A save lands only where the menu lists presets: a dialog that started
    // anywhere else would let it land where nothing finds it again.
    if (save) {
        if (const std::string problem = savefolder::problem(*engine_); !problem.empty()) {
            if (tell_)
                tell_(problem.c_str());
            return;
        }
    }
    auto* selector = new (std::nothrow) CFileSelector(module_);
    if (selector == nullptr)
        return;
    selector_.reset(selector);
    // The proposed name is copied now, in the control turn: a host's chunk
    // restore may rewrite it.
    char name[kProgramNameCapacity] = {};
    if (save)
        engine_->getProgramName(engine_->getCurrentProgramIndex(), name);
    selector->setTitle(save ? "Save Program" : "Load Program");
    // The user's own folder is made on the first dialog that needs it, so
    // that the dialog opens in it rather than above it.
    if (!save && engine_->getUserPresetsFolder()[0] != 0)
        datafolder::makeFolders(engine_->getUserPresetsFolder());
    selector->setInitialFolder(engine_->getDialogFolder());
    selector->setFileName(name);
    selector->setFilterIndex(0);
    selector->addFilter(presetfiles::kFileType, presetfiles::kExtension);
    if (!(save ? selector->startSaveDialog(ownerWindow) : selector->startOpenDialog(ownerWindow))) {
        selector_.reset();
        return;
    }
    pending_ = command;
    // An answer known at once (nothing to show a dialog with) is taken on this click.
    poll();
}

void ProgramCommands::poll()
{
    if (pending_ == Pending::None || selector_ == nullptr)
        return;
    const CFileSelector::DialogState state = selector_->pollDialog();
    if (state == CFileSelector::DialogState::Running)
        return;
    const Pending command = pending_;
    pending_ = Pending::None;
    if (state == CFileSelector::DialogState::Unavailable)
        tellNoDialogProgram();
    if (state == CFileSelector::DialogState::TooLong || state == CFileSelector::DialogState::LineBreak)
        tellRefused(state == CFileSelector::DialogState::TooLong, command);
    if (state == CFileSelector::DialogState::Chosen) {
        const std::string path = selector_->getChosenPath();
        if (command == Pending::Save)
            finishSave(path.c_str());
        else
            finishLoad(path.c_str());
    }
    selector_.reset();
}

void ProgramCommands::finishSave(const char* path)
{
    if (engine_ == nullptr)
        return;
    int error = 0;
    if (presetfiles::save(*engine_, path, &error) != presetfiles::SaveResult::Saved) {
        char reason[256] = {};
        const std::string text = "The program could not be saved as \"" + std::string(path)
            + "\": " + ::strerror_r(error, reason, sizeof reason) + ". The file and the program's name are unchanged.";
        if (tell_)
            tell_(text.c_str());
        return;
    }
    rebuildMenu_();
    if (const std::string note = savefolder::unlistedNote(*engine_, path); !note.empty() && tell_)
        tell_(note.c_str());
}

void ProgramCommands::finishLoad(const char* path)
{
    if (engine_ == nullptr)
        return;
    char baseName[kProgramNameCapacity];
    fileBaseName(path, baseName, sizeof baseName);
    const presetfiles::LoadResult result = presetfiles::load(*engine_, path, baseName);
    if (result != presetfiles::LoadResult::Accepted && tell_)
        tell_(presetfiles::unreadNote(baseName).c_str());
    if (result != presetfiles::LoadResult::NotRead)
        rebuildMenu_();
}

void ProgramCommands::tellRefused(bool tooLong, Pending command)
{
    if (!tell_)
        return;
    // Without the path: one that is too long would fill the board, and one
    // with a line break would not read as one name.
    std::string text = "The chosen name holds a line break, which a program's name cannot have.";
    if (tooLong) {
        text = "The chosen path is longer than the " + std::to_string(CFileSelector::kPathCapacity - 1)
            + " bytes a path can have.";
    }
    text += command == Pending::Save ? " Nothing was saved." : " Nothing was loaded.";
    tell_(text.c_str());
}

void ProgramCommands::tellNoDialogProgram()
{
    // On the board every time the user asks, in the host's log once.
    if (tell_)
        tell_(kNoDialogProgram);
    static std::atomic<bool> logged {false};
    if (!logged.exchange(true))
        std::fprintf(stderr, "Tambrell: %s\n", kNoDialogProgram);
}

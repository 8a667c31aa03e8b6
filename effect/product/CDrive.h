#pragma once

#include "framework/engine/CSynthesizer.h"
#include "framework/util/CFileList.h"

#include <atomic>
#include <cstdint>

class CDriveEffect;

// The engine of one multi-effect instance: the single program, the signal
// chain, the data folders, the preset list with the start-up preset, the
// program chunk and the meter feed.
//
// Threads: chunks, program switches, sample rate and reset come from the host
// or editor threads; they take turns under the base's control lock, and every
// program switch, sample-rate change and reset also runs under the base's
// handshake, so no block renders meanwhile. render and its
// hooks run on the audio thread. Parameter changes may come from any thread:
// the chain only takes them as requests for the audio thread, and builds a
// pedal only outside render(). Control calls and idle() make ready what a
// render asked for and free the pedals the audio thread took out.
class CDrive : public CSynthesizer {
public:
    static constexpr int32_t kFolderCapacity = 1024;

    explicit CDrive(CPluginWrapper* wrapper);
    ~CDrive() override;

    int32_t setBankChunk(const void* data, int32_t size) override;
    // All or nothing: a refused chunk (0: under 4 bytes, another magic, a
    // value that is not finite) changes nothing. Otherwise returns the bytes
    // used: a shorter chunk sets the whole values it holds and keeps the name
    // (a 100-byte one sets values 0..23), 460 and more set all and the name.
    // Only when all 50 values came, and unless the start-up preset is loading,
    // is the program then selected.
    int32_t setProgramChunk(const void* data, int32_t size) override;
    int32_t getBankChunk(void* buffer) override;
    // Always 460; a null buffer asks for the size only.
    int32_t getProgramChunk(void* buffer) override;
    // Always selects the one program, whatever the index.
    int32_t selectProgram(int32_t index) override;
    void renderAfterEffect(float* inL, float* inR, float* mixL, float* mixR, int32_t frames) override;
    void onParameterChanged(int32_t index, float value) override;
    void reset() override;
    void setSampleRate(double rate) override;
    // A meter without a signal is at rest: both peaks go to 0 once the block
    // in progress on another thread, if any, has ended. Any thread, the
    // audio thread between blocks included (effStopProcess); it waits only
    // for such a block.
    void processingStopped() override;
    void idle() override;

    // Meter levels of the last sub-block, for the editor's timer.
    float getInputPeak() const { return inputPeak_.load(std::memory_order_relaxed); }
    float getOutputPeak() const { return outputPeak_.load(std::memory_order_relaxed); }

    const char* getGraphicsFolder() const { return graphicsFolder_; }
    // The data folder's "Presets", the factory presets of an installed plug-in.
    const char* getPresetsFolder() const { return presetsFolder_; }
    // The user's own presets folder, used when the presets folder cannot take
    // new files (an install owned by another user); empty otherwise.
    const char* getUserPresetsFolder() const { return userPresetsFolder_; }
    // Where the Save and Load dialogs start: the user's folder when there is
    // one, else the presets folder.
    const char* getDialogFolder() const { return userPresetsFolder_[0] != 0 ? userPresetsFolder_ : presetsFolder_; }
    // The preset list: both folders as one list, sorted by name; a preset of
    // the user's hides a factory preset of the same file name.
    CFileList& getPresetList() { return presetList_; }
    // Lists the folders afresh: folder reads, so only on the host's thread at
    // creation or the editor's thread, never the audio thread.
    void rescanPresets();
    CDriveEffect* getChain() const { return chain_; }
    bool isLoading() const { return loading_.load(std::memory_order_relaxed); }

    // Program switches so far. The open editor rebuilds its pedal boxes on
    // its own thread whenever the count has moved, whichever thread switched.
    uint32_t getProgramSwitchCount() const { return programSwitches_.load(std::memory_order_acquire); }

private:
    void findFolders();

    CFileList presetList_;
    char graphicsFolder_[kFolderCapacity] = {};
    char presetsFolder_[kFolderCapacity] = {};
    char userPresetsFolder_[kFolderCapacity] = {};
    std::atomic<bool> loading_ {false};
    CDriveEffect* chain_ = nullptr;
    std::atomic<float> inputPeak_ {0.0f};
    std::atomic<float> outputPeak_ {0.0f};
    std::atomic<uint32_t> programSwitches_ {0};
};

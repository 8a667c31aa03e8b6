/*
 * Declares the layer between AudioEffect and a concrete plug-in. Each virtual is one of three
 * kinds: a default answer to a host request, mostly false, 0 or null, so a subclass overrides only
 * what it supports; a wrapper around one host callback, defined in AudioEffectX.cpp; or a setter
 * for one effect flag. The host's requests come in through dispatcher, which turns them into calls
 * on these virtuals. The protected helpers carry the cases that screen or convert the host's
 * arguments. CVstWrapper is one such subclass: it overrides canDo, getPlugCategory, the program
 * and text answers, and processEvents.
 */
#pragma once
// The extended VST 2.4 base class: answers dispatcher opcodes 25-79, wraps the
// host calls a plug-in may make, and keeps the deprecated members that older
// hosts still reach. Adds no state to AudioEffect.

#include "framework/vst/AudioEffect.h"

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    ~AudioEffectX() override = default;

    // A subclass changes an answer by overriding the matching virtual below rather than this
    // method.
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    // Asks the host for MIDI when this effect says it receives MIDI events.
    void resume() override;

    // By default every parameter is reported as automatable.
    virtual bool canParameterBeAutomated(VstInt32 /*index*/) { return true; }
    // Typed-in parameter values are refused unless a subclass parses them.
    virtual bool string2parameter(VstInt32 /*index*/, char* /*text*/) { return false; }
    virtual bool getParameterProperties(VstInt32 /*index*/, VstParameterProperties* /*p*/) { return false; }
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);
    // The default refuses; CVstWrapper overrides it, ignores category and always answers true.
    virtual bool getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/, char* /*text*/) { return false; }
    // Both bracketing notifications are declined by default.
    virtual bool beginSetProgram() { return false; }
    virtual bool endSetProgram() { return false; }
    // Returning 0 from either hook lets the host go on loading the bank or program.
    virtual VstInt32 beginLoadBank(VstPatchChunkInfo* /*ptr*/) { return 0; }
    virtual VstInt32 beginLoadProgram(VstPatchChunkInfo* /*ptr*/) { return 0; }
    virtual bool ioChanged();
    virtual double updateSampleRate();
    virtual VstInt32 updateBlockSize();
    virtual VstInt32 getInputLatency();
    virtual VstInt32 getOutputLatency();
    // Pin queries are declined by default, so a host falls back to its own naming.
    virtual bool getInputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) { return false; }
    virtual bool getOutputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) { return false; }
    // Every arrangement the host proposes is refused by default.
    virtual bool setSpeakerArrangement(VstSpeakerArrangement* /*pluginInput*/, VstSpeakerArrangement* /*pluginOutput*/)
    {
        return false;
    }
    // Defined in the .cpp file: clears both out-pointers and answers false.
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** pluginInput, VstSpeakerArrangement** pluginOutput);
    virtual bool setBypass(bool /*onOff*/) { return false; }
    virtual bool setPanLaw(VstInt32 /*type*/, float /*val*/) { return false; }
    virtual bool setProcessPrecision(VstInt32 /*precision*/) { return false; }
    // Zero means no MIDI channels are announced in either direction.
    virtual VstInt32 getNumMidiInputChannels() { return 0; }
    virtual VstInt32 getNumMidiOutputChannels() { return 0; }
    virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
    virtual VstInt32 getCurrentProcessLevel();
    virtual VstInt32 getAutomationState();
    // Events are dropped by default; CVstWrapper overrides this to feed host MIDI to its engine.
    virtual VstInt32 processEvents(VstEvents* /*events*/) { return 0; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }
    virtual bool processVariableIo(VstVariableIo* /*varIo*/) { return false; }
    // Accepts the host's sample count unchanged by echoing it back.
    virtual VstInt32 setTotalSampleToProcess(VstInt32 value) { return value; }
    virtual bool getHostVendorString(char* text);
    virtual bool getHostProductString(char* text);
    virtual VstInt32 getHostVendorVersion();
    virtual VstIntPtr hostVendorSpecific(VstInt32 lArg1, VstIntPtr lArg2, void* ptrArg, float floatArg);
    virtual VstInt32 canHostDo(char* text);
    virtual VstInt32 getHostLanguage();
    virtual void* getDirectory();
    // With the default argument true, a bare isSynth() sets the bit, and isSynth(false) clears it.
    virtual void isSynth(bool state = true);
    virtual void noTail(bool state = true);
    // Zero reports no tail after input stops.
    virtual VstInt32 getTailSize() { return 0; }
    virtual bool getEffectName(char* /*name*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32 /*lArg*/, VstIntPtr /*lArg2*/, void* /*ptrArg*/, float /*floatArg*/)
    {
        return 0;
    }
    // resume depends on this returning 1 for "receiveVstMidiEvent"; the default 0 keeps a
    // non-synth from requesting events.
    virtual VstInt32 canDo(char* /*text*/) { return 0; }
    // Reports the SDK's own kVstVersion constant, not a per-plug-in number.
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    // Defined in the .cpp file from the synth bit; CVstWrapper overrides it from its definition.
    virtual VstPlugCategory getPlugCategory();
    virtual VstInt32 getMidiProgramName(VstInt32 /*channel*/, MidiProgramName* /*name*/) { return 0; }
    // Unlike its neighbours, this default is -1 rather than 0.
    virtual VstInt32 getCurrentMidiProgram(VstInt32 /*channel*/, MidiProgramName* /*current*/) { return -1; }
    virtual VstInt32 getMidiProgramCategory(VstInt32 /*channel*/, MidiProgramCategory* /*category*/) { return 0; }
    virtual bool hasMidiProgramsChanged(VstInt32 /*channel*/) { return false; }
    virtual bool getMidiKeyName(VstInt32 /*channel*/, MidiKeyName* /*keyName*/) { return false; }
    virtual bool updateDisplay();
    virtual bool sizeWindow(VstInt32 width, VstInt32 height);
    virtual bool openFileSelector(VstFileSelect* ptr);
    virtual bool closeFileSelector(VstFileSelect* ptr);
    virtual VstInt32 getNextShellPlugin(char* /*name*/) { return 0; }

    // Speaker arrangements are plain records; these never call the host.
    virtual bool allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 nbChannels);
    virtual bool deallocateArrangement(VstSpeakerArrangement** arrangement);
    virtual bool copySpeaker(VstSpeakerProperties* to, VstSpeakerProperties* from);
    virtual bool matchArrangement(VstSpeakerArrangement** to, VstSpeakerArrangement* from);

    // readSource defaults to true, which the .cpp sends to the host as 1 in the index slot.
    virtual bool offlineRead(VstOfflineTask* offline, VstOfflineOption option, bool readSource = true);
    virtual bool offlineWrite(VstOfflineTask* offline, VstOfflineOption option);
    virtual bool offlineStart(VstAudioFile* ptr, VstInt32 numAudioFiles, VstInt32 numNewAudioFiles);
    virtual VstInt32 offlineGetCurrentPass();
    virtual VstInt32 offlineGetCurrentMetaPass();
    // None of the offline hooks do anything by default, and all report no passes.
    virtual bool offlineNotify(VstAudioFile* /*ptr*/, VstInt32 /*numAudioFiles*/, bool /*start*/) { return false; }
    virtual bool offlinePrepare(VstOfflineTask* /*offline*/, VstInt32 /*count*/) { return false; }
    virtual bool offlineRun(VstOfflineTask* /*offline*/, VstInt32 /*count*/) { return false; }
    virtual VstInt32 offlineGetNumPasses() { return 0; }
    virtual VstInt32 offlineGetNumMetaPasses() { return 0; }

    // ---- deprecated members, kept for older hosts ----
    virtual VstIntPtr wantEvents(VstInt32 filter = 1);
    // Like the other wrappers, these forward to the host and narrow its answer to VstInt32.
    virtual VstInt32 tempoAt(VstInt32 pos);
    virtual VstInt32 getNumAutomatableParameters();
    virtual VstInt32 getParameterQuantization();
    // One category, which fits CVstWrapper ignoring the category in getProgramNameIndexed.
    virtual VstInt32 getNumCategories() { return 1; }
    virtual bool copyProgram(VstInt32 /*destination*/) { return false; }
    virtual bool needIdle();
    virtual AEffect* getPreviousPlug(VstInt32 input);
    virtual AEffect* getNextPlug(VstInt32 output);
    // Connection notices are accepted and ignored.
    virtual void inputConnected(VstInt32 /*index*/, bool /*state*/) { }
    virtual void outputConnected(VstInt32 /*index*/, bool /*state*/) { }
    virtual VstInt32 willProcessReplacing();
    // Both default to true, like isSynth and noTail.
    virtual void hasExternalBuffer(bool state = true);
    virtual void wantAsyncOperation(bool state = true);
    virtual VstInt32 reportCurrentPosition() { return 0; }
    // No destination buffer is offered by default.
    virtual float* reportDestinationBuffer() { return nullptr; }
    virtual VstIntPtr setOutputSamplerate(float samplerate);
    virtual VstSpeakerArrangement* getInputSpeakerArrangement();
    virtual VstSpeakerArrangement* getOutputSpeakerArrangement();
    virtual void* openWindow(VstWindow* window);
    virtual bool closeWindow(VstWindow* window);
    // Defined in the .cpp file: stores both values directly.
    virtual void setBlockSizeAndSampleRate(VstInt32 size, float rate);
    virtual bool getErrorText(char* /*text*/) { return false; }
    // Null means no icon.
    virtual void* getIcon() { return nullptr; }
    virtual bool setViewPosition(VstInt32 /*x*/, VstInt32 /*y*/) { return false; }
    // The default does no idle work; CVstWrapper overrides it to run its engine's idle step.
    virtual VstInt32 fxIdle() { return 0; }
    virtual bool keysRequired() { return false; }
    virtual bool getChunkFile(void* nativePath);

protected:
    // Opcodes whose ptr (and for some value) the operations dereference; a
    // null pointer from the host is answered with 0 instead.
    static bool needsPointer(VstInt32 opcode);
    // The dispatcher's cases that check or convert what the host handed in.
    VstIntPtr dispatchEditorKey(VstInt32 opcode, VstInt32 index, VstIntPtr value, float opt);
    // Each takes only the dispatcher arguments its case uses, in the types that case needs.
    VstIntPtr dispatchConnectInput(VstInt32 index, VstIntPtr value);
    VstIntPtr dispatchConnectOutput(VstInt32 index, VstIntPtr value);
    VstIntPtr dispatchSetSpeakerArrangement(VstIntPtr value, void* ptr);
    VstIntPtr dispatchGetSpeakerArrangement(VstIntPtr value, void* ptr);
    VstIntPtr dispatchSetBlockSizeAndSampleRate(VstInt32 size, float opt);
    VstIntPtr dispatchGetParameterProperties(VstInt32 index, void* ptr);
    VstIntPtr dispatchSetEditKnobMode(VstInt32 mode);
};

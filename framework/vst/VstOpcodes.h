/*
 * Names the integer opcodes that cross the VST 2.4 boundary in both directions, so the entry
 * points and the main window pass symbols instead of raw numbers. AEffectOpcodes and
 * AEffectXOpcodes together cover the dispatcher's one range from 0 to 79: the second enum starts
 * where the first one's count ends. AudioMasterOpcodes numbers the calls made through the host
 * callback separately, again from 0. kEffectIdentify is the four-character value a plug-in returns
 * for effIdentify.
 */
#pragma once
// Dispatcher (host -> plug-in) and host-callback (plug-in -> host) opcodes of
// VST 2.4 with their published numbers. Deprecated ones are kept: old hosts
// still send them and the base classes answer them.

#include "framework/vst/VstTypes.h"

// Hosts compare these values as raw integers, so no entry may be renumbered or removed. VstInt32
// as the underlying type matches the dispatcher's opcode argument.
enum AEffectOpcodes : VstInt32 {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,  // deprecated
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditDraw = 16,  // deprecated
    effEditMouse = 17,  // deprecated
    effEditKey = 18,  // deprecated
    effEditIdle = 19,
    effEditTop = 20,  // deprecated
    effEditSleep = 21,  // deprecated
    effIdentify = 22,  // deprecated
    // effGetChunk returns the chunk's byte size and stores a pointer to plug-in-owned data through
    // ptr. Index 1 asks for the current program only; 0 asks for the whole bank.
    effGetChunk = 23,
    effSetChunk = 24,
    // This is not an opcode but the count, 25, of the entries above. The extension enum continues
    // from it.
    effNumOpcodes
};

enum AEffectXOpcodes : VstInt32 {
    // This value is derived rather than written as 25. An entry inserted before effNumOpcodes
    // would make it 26, which would collide with effCanBeAutomated, so the first enum must stay as
    // it is.
    effProcessEvents = effNumOpcodes,  // 25
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetNumProgramCategories = 28,  // deprecated
    effGetProgramNameIndexed = 29,
    effCopyProgram = 30,  // deprecated
    effConnectInput = 31,  // deprecated
    effConnectOutput = 32,  // deprecated
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effGetCurrentPosition = 36,  // deprecated
    effGetDestinationBuffer = 37,  // deprecated
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42,
    effSetBlockSizeAndSampleRate = 43,  // deprecated
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetErrorText = 46,  // deprecated
    effGetVendorString = 47,
    // The main window's About box sends this with a 64-byte buffer and forces the last byte to NUL
    // itself.
    effGetProductString = 48,
    effGetVendorVersion = 49,
    // The main window sends this with index kVendorIndex. Value 3 passes a key code through ptr,
    // and a nonzero answer means the plug-in took the key; value 4 is sent when the window becomes
    // active.
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,  // deprecated
    effGetIcon = 54,  // deprecated
    effSetViewPosition = 55,  // deprecated
    effGetParameterProperties = 56,
    effKeysRequired = 57,  // deprecated
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

enum AudioMasterOpcodes : VstInt32 {
    audioMasterAutomate = 0,
    // vstPluginMain asks the host this first and creates no instance when the answer is 0.
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,  // deprecated
    // 5 is unused
    audioMasterWantMidi = 6,  // deprecated
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterSetTime = 9,  // deprecated
    audioMasterTempoAt = 10,  // deprecated
    audioMasterGetNumAutomatableParameters = 11,  // deprecated
    audioMasterGetParameterQuantization = 12,  // deprecated
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,  // deprecated
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,  // deprecated
    audioMasterGetNextPlug = 21,  // deprecated
    audioMasterWillReplaceOrAccumulate = 22,  // deprecated
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,  // deprecated
    audioMasterGetOutputSpeakerArrangement = 31,  // deprecated
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,  // deprecated
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterOpenWindow = 39,  // deprecated
    audioMasterCloseWindow = 40,  // deprecated
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
    audioMasterEditFile = 47,  // deprecated
    audioMasterGetChunkFile = 48,  // deprecated
    audioMasterGetInputSpeakerArrangement = 49,  // deprecated
};

// Identity answer of effIdentify, kept for hosts that still ask.
constexpr VstInt32 kEffectIdentify = vstFourCC('N', 'v', 'E', 'f');

/*
 * Holds the engine base shared by the host adaptors. It owns linked lists of programs and voices
 * plus an optional effect unit, and it forwards parameter access to the current program. Program
 * switches run under the control turn and a counter handshake with the render side, then push
 * every stored value to the host and the chain. HostRestore scopes mark host-driven restores so
 * that switches inside them are reported with one updateDisplay at the end instead of as edits.
 * The remaining hooks are empty defaults.
 */
#include "framework/engine/CSynthesizer.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include "framework/engine/CPluginDefinition.h"
#include "framework/engine/CPluginWrapper.h"
#include "framework/engine/EditorView.h"
#include "framework/util/TextCopy.h"

namespace {
int32_t storedParameterCount()
{
    const CPluginDefinition* definition = pluginDefinition();
    // With no definition installed, or a count of zero or less, the result is 0. The engine then
    // gets no controller map and pushes no parameters.
    return definition != nullptr && definition->storedParameterCount > 0 ? definition->storedParameterCount : 0;
}
}

CSynthesizer::CSynthesizer(CPluginWrapper* wrapper_)
    : pattern(this)
    , wrapper(wrapper_)
{
    std::memset(queue, 0, sizeof(queue));
    for (double& value : controllerValues)
        value = 0.0;
    // getOutputGain reads controller 7 as a gain factor and controller 10 as a pan position.
    // Starting them at 1.0 and 0.5 gives full level with the pan term centred.
    controllerValues[7] = 1.0;
    controllerValues[10] = 0.5;
    std::memset(keyDown, 0, sizeof(keyDown));
    std::memset(noteVelocities, 0, sizeof(noteVelocities));
    std::memset(keyActivity, 0, sizeof(keyActivity));

    controllerMapSize = storedParameterCount();
    if (controllerMapSize > 0) {
        controllerMap = std::make_unique<int8_t[]>(static_cast<size_t>(controllerMapSize));
        // memset writes the byte 0xFF into each int8_t, which is -1, meaning no controller is
        // linked to that parameter.
        std::memset(controllerMap.get(), -1, static_cast<size_t>(controllerMapSize));
    }
    mixL = std::make_unique<float[]>(kBlockMaximum);
    mixR = std::make_unique<float[]>(kBlockMaximum);
    inCopyL = std::make_unique<float[]>(kBlockMaximum);
    inCopyR = std::make_unique<float[]>(kBlockMaximum);
}

CSynthesizer::~CSynthesizer()
{
    mixL.reset();
    mixR.reset();
    inCopyL.reset();
    inCopyR.reset();
    controllerMap.reset();
    controllerMapSize = 0;
    if (effectUnit != nullptr) {
        // The field is cleared before destroy() runs, so the engine never holds a pointer to a
        // unit that is being torn down.
        CFx* fx = effectUnit;
        effectUnit = nullptr;
        fx->destroy();
    }
    while (voiceList != nullptr) {
        CSynthVoice* voice = voiceList;
        voiceList = voice->next;
        delete voice;
    }
    // currentProgram is cleared before the programs are deleted, so it never points at a freed
    // program.
    currentProgram.store(nullptr);
    while (programList != nullptr) {
        CProgram* program = programList;
        programList = program->next;
        delete program;
    }
}

// Deletes the engine itself. The caller must not touch the object after this call.
void CSynthesizer::destroy() { delete this; }

// ---- owned parts ----

void CSynthesizer::addProgram(CProgram* program)
{
    if (program == nullptr)
        return;
    // Appends at the tail, so a program's index in programAt is its order of addition. The engine
    // then owns the program and deletes it in its destructor. A null program is ignored and does
    // not change programCount.
    program->next = nullptr;
    CProgram** link = &programList;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = program;
    ++programCount;
}

void CSynthesizer::setEffectUnit(CFx* fx)
{
    // Destroys the unit it replaces, unless the same unit is passed again. Passing null destroys
    // the current unit and leaves none.
    if (effectUnit != nullptr && effectUnit != fx)
        effectUnit->destroy();
    effectUnit = fx;
}

void CSynthesizer::addVoice(CSynthVoice* voice)
{
    if (voice == nullptr)
        return;
    voice->next = nullptr;
    CSynthVoice** link = &voiceList;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = voice;
    ++voiceCount;
}

void CSynthesizer::setControllerLink(int32_t parameter, int8_t controller)
{
    // An index outside the map, or any index when no map exists, is ignored.
    if (parameter >= 0 && parameter < controllerMapSize)
        controllerMap[parameter] = controller;
}

// ---- programs ----

CProgram* CSynthesizer::getCurrentProgram() const
{
    CProgram* program = currentProgram.load();
    // Before any selectProgram, the first program in the list stands in as the current one.
    return program != nullptr ? program : programList;
}

CProgram* CSynthesizer::programAt(int32_t index) const
{
    CProgram* program = programList;
    // A negative index leaves the loop at once and gives the first program. An index past the end
    // gives null; for example, index 5 with three programs returns null.
    for (int32_t i = 0; i < index && program != nullptr; ++i)
        program = program->next;
    return program;
}

bool CSynthesizer::setProgramName(int32_t index, const char* text)
{
    if (text == nullptr)
        return false;
    const ControlTurn turn = takeControlTurn();
    CProgram* program = programAt(index);
    if (program == nullptr)
        return false;
    // The copy into program->name is bounded by that field.
    copyText(program->name, text);
    return true;
}

bool CSynthesizer::getProgramName(int32_t index, char* text)
{
    if (text == nullptr)
        return false;
    const ControlTurn turn = takeControlTurn();
    CProgram* program = programAt(index);
    if (program == nullptr)
        return false;
    // The copy is bounded by kProgramNameCapacity, so text must hold at least that many bytes.
    copyText(text, kProgramNameCapacity, program->name);
    return true;
}

int32_t CSynthesizer::setBankChunk(const void* data, int32_t size)
{
    (void)data;
    (void)size;
    // The base engine keeps no chunks. Each chunk call ignores its arguments and returns 0.
    return 0;
}

int32_t CSynthesizer::setProgramChunk(const void* data, int32_t size)
{
    (void)data;
    (void)size;
    return 0;
}

int32_t CSynthesizer::getBankChunk(void* buffer)
{
    (void)buffer;
    return 0;
}

int32_t CSynthesizer::getProgramChunk(void* buffer)
{
    (void)buffer;
    return 0;
}

// ---- parameters ----

float CSynthesizer::getParameter(int32_t index)
{
    CProgram* program = getCurrentProgram();
    return program != nullptr ? program->getParameter(index) : 0.0f;
}

float CSynthesizer::getParameterDefault(int32_t index)
{
    CProgram* program = getCurrentProgram();
    return program != nullptr ? program->getParameterDefault(index) : 0.0f;
}

void CSynthesizer::setParameter(int32_t index, float value)
{
    // A value that is not a number would be stored and written into every
    // chunk, which the chunk reader then refuses: the parameter keeps its value.
    if (!std::isfinite(value))
        return;
    CProgram* program = getCurrentProgram();
    if (program == nullptr)
        return;
    // The value is stored in the program first, so onParameterChanged and anything it reads
    // already see the new value.
    program->setParameter(index, value);
    onParameterChanged(index, value);
}

void CSynthesizer::getParameterName(int32_t index, char* text)
{
    if (CProgram* program = getCurrentProgram())
        program->getParameterName(index, text);
}

void CSynthesizer::getParameterDisplay(int32_t index, char* text)
{
    if (CProgram* program = getCurrentProgram())
        program->getParameterDisplay(index, text);
}

void CSynthesizer::getParameterLabel(int32_t index, char* text)
{
    if (CProgram* program = getCurrentProgram())
        program->getParameterLabel(index, text);
}

float CSynthesizer::toHostValue(int32_t index, float stored)
{
    CProgram* program = getCurrentProgram();
    // With no program, stored and host values are passed through unchanged.
    return program != nullptr ? program->toHostValue(index, stored) : stored;
}

float CSynthesizer::fromHostValue(int32_t index, float value)
{
    CProgram* program = getCurrentProgram();
    return program != nullptr ? program->fromHostValue(index, value) : value;
}

void CSynthesizer::onParameterChanged(int32_t index, float value)
{
    (void)index;
    (void)value;
}

// ---- program switch handshake ----

void CSynthesizer::beginProgramSwitch()
{
    // Raising the counter before looking at busy (both sequentially consistent)
    // pairs with render setting busy before looking at the counter: at least one
    // side sees the other, so a switch and a block never run together.
    pendingProgramChanges.fetch_add(1);
    // Polls every 10 ms until the render side leaves its block, so the switch may block the
    // calling thread for that long.
    while (busy.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void CSynthesizer::endProgramSwitch()
{
    int32_t pending = pendingProgramChanges.load();
    // Decrements only while the counter is positive, so an unmatched end never drives it below
    // zero. A failed compare_exchange_weak reloads pending and tries again.
    while (pending > 0 && !pendingProgramChanges.compare_exchange_weak(pending, pending - 1)) { }
}

void CSynthesizer::pushAllParameters()
{
    // What the host restored itself is no edit: the chain hears of it here,
    // and the host is asked to read it back once the restore is over.
    const bool report = hostRestoreDepth == 0;
    if (!report)
        switchedInRestore = true;
    const int32_t count = storedParameterCount();
    for (int32_t i = 0; i < count; ++i) {
        // Every stored parameter reaches onParameterChanged. The wrapper hears of each one only
        // outside a host restore. For example, with 50 stored values, 50 calls go to each
        // receiver.
        if (report && wrapper != nullptr)
            wrapper->parameterChanged(i, getParameter(i));
        onParameterChanged(i, getParameter(i));
    }
}

CSynthesizer::HostRestore::HostRestore(CSynthesizer& engine, Cause cause)
    : engine_(engine)
    , turn_(engine.takeControlTurn())
    , cause_(cause)
{
    // The turn is taken before the depth is raised, so nested restores on the same thread each add
    // one level.
    ++engine_.hostRestoreDepth;
}

CSynthesizer::HostRestore::~HostRestore()
{
    // Only the outermost scope reaches zero. Because of the short-circuit, inner scopes leave
    // switchedInRestore set for it. std::exchange clears the flag, so the next restore starts
    // fresh.
    const bool switched = --engine_.hostRestoreDepth == 0 && std::exchange(engine_.switchedInRestore, false);
    // A host may answer by reading values or chunks on another thread: it
    // must not find the turn still held by this scope.
    turn_.unlock();
    // A restore with any cause other than HostAsked never triggers updateDisplay.
    if (switched && cause_ == Cause::HostAsked && engine_.wrapper != nullptr)
        engine_.wrapper->updateDisplay();
}

int32_t CSynthesizer::selectProgram(int32_t index)
{
    if (programCount == 0)
        return 0;
    if (programList == nullptr)
        return programCount;

    const ControlTurn turn = takeControlTurn();
    beginProgramSwitch();
    // The index is clamped into range. For example, with three programs, -1 becomes 0 and 7
    // becomes 2.
    if (index < 0)
        index = 0;
    if (index > programCount - 1)
        index = programCount - 1;
    // Index and pointer are stored inside the switch bracket, so no render block sees one without
    // the other. Reset and the value push follow while render is still held off.
    currentProgramIndex.store(index);
    currentProgram.store(programAt(index));
    reset();
    pushAllParameters();
    endProgramSwitch();

    if (wrapper != nullptr) {
        if (EditorView* editor = wrapper->getEditor()) {
            // The attached editor is asked to fetch every value again after the push.
            editor->requestAllValues();
            return 0;
        }
    }
    return 0;
}

// ---- render hooks and host services with empty defaults ----

void CSynthesizer::onPitchBend() { }
void CSynthesizer::onChannelPressure() { }
void CSynthesizer::onProgramChange(int32_t program) { (void)program; }
bool CSynthesizer::onBankSelect(int32_t value)
{
    (void)value;
    return false;
}
void CSynthesizer::preRender() { }
void CSynthesizer::renderBeforeVoices(float*, float*, float*, float*, int32_t) { }
void CSynthesizer::renderAfterVoices(float*, float*, float*, float*, int32_t) { }
void CSynthesizer::renderAfterEffect(float*, float*, float*, float*, int32_t) { }
void CSynthesizer::renderMultiOutput(float**, float**, int32_t) { }
int32_t CSynthesizer::getOutputDestination(int32_t pairIndex)
{
    (void)pairIndex;
    return 0;
}
int32_t CSynthesizer::getExtraName(int32_t index, char* text)
{
    (void)index;
    (void)text;
    return 0;
}
int32_t CSynthesizer::getMidiPort() { return -1; }
void CSynthesizer::setPlaying(bool playing) { (void)playing; }

void CSynthesizer::processingStopped() { }
void CSynthesizer::idle() { }

// ---- reset, rate, tempo, gains ----

void CSynthesizer::reset()
{
    const ControlTurn turn = takeControlTurn();
    currentGainL = getOutputGain(false);
    currentGainR = getOutputGain(true);

    // With sustain on, only the keyDown flags are cleared; sounding notes keep their velocity.
    const bool sustained = isSustainOn();
    for (int32_t key = 0; key < kKeys; ++key) {
        keyDown[key] = 0;
        if (sustained)
            continue;
        if (keys[key].velocity != 0) {
            // The velocity is zeroed before the note-off is sent, so each held key produces
            // exactly one note-off with velocity 0.
            keys[key].velocity = 0;
            if (voiceMode)
                playVoiceNote(static_cast<int8_t>(key), 0);
            onNote(static_cast<int8_t>(key), 0);
        }
    }
    if (effectUnit != nullptr)
        effectUnit->reset();
    for (CSynthVoice* voice = voiceList; voice != nullptr; voice = voice->next) {
        voice->reset();
        voice->glideStartPitch = 48.0;
    }
    lastNote = -1;
    pattern.stop();
}

void CSynthesizer::setSampleRate(double rate)
{
    const ControlTurn turn = takeControlTurn();
    // An unchanged rate returns early and does not reset.
    if (rate == sampleRate)
        return;
    // The reset runs under the old rate, before the voices and effect take the new one. The effect
    // is reset again after its own rate change.
    reset();
    sampleRate = rate;
    for (CSynthVoice* voice = voiceList; voice != nullptr; voice = voice->next)
        voice->setSampleRate(rate);
    if (effectUnit != nullptr) {
        effectUnit->setSampleRate(rate);
        effectUnit->reset();
    }
}

void CSynthesizer::setTempo(double bpm)
{
    // A NaN never compares equal, so it always passes this check.
    if (bpm == tempo)
        return;
    // Written so that a NaN from a host also ends at the floor of 1 BPM.
    tempo = bpm > 1.0 ? bpm : 1.0;
    if (effectUnit != nullptr)
        effectUnit->setTempo(tempo);
}

float CSynthesizer::getOutputGain(bool right)
{
    const double gain = static_cast<double>(level) * controllerValues[7];
    // With controller 10 at 0.5 and pan at 0.5, c = (0*2+1)*0.5 = 0.5, so each side gets half the
    // gain. With controller 10 at 1.0 and the same pan, c = 1, so all the gain goes to the right.
    double c = ((controllerValues[10] - 1.0 + static_cast<double>(pan)) * 2.0 + 1.0) * 0.5;
    if (c < 0.0)
        c = 0.0;
    if (c > 1.0)
        c = 1.0;
    return static_cast<float>(right ? gain * c : gain * (1.0 - c));
}

// ---- state access ----

double CSynthesizer::getControllerValue(int32_t controller) const
{
    // Every accessor below answers an out-of-range index with 0, null or false instead of touching
    // the arrays.
    return controller >= 0 && controller < kControllers ? controllerValues[controller] : 0.0;
}

void CSynthesizer::setControllerValue(int32_t controller, double value)
{
    if (controller >= 0 && controller < kControllers)
        controllerValues[controller] = value;
}

KeyRecord* CSynthesizer::getKeyRecord(int32_t note) { return note >= 0 && note < kKeys ? &keys[note] : nullptr; }

uint8_t CSynthesizer::getKeyDown(int32_t note) const { return note >= 0 && note < kKeys ? keyDown[note] : 0; }

bool CSynthesizer::isKeyActive(int32_t note) const { return note >= 0 && note < kKeys && keyActivity[note] != 0; }

#pragma once
#include <cstdint>

class EditorView;

// The host protocols an adaptor speaks, as its formatId tells them.
inline constexpr int32_t kFormatVst = 1;
inline constexpr int32_t kFormatNative = 3;

// The way back from engine and editor to whichever host adaptor created them
// (VST 2.4 or the native protocol). Every operation has a harmless default so an
// adaptor overrides only what its host offers.
class CPluginWrapper {
public:
    virtual ~CPluginWrapper() = default;

    // Host/UI thread (engine onController, selectProgram, editor bridge); the
    // audio thread too when a MIDI controller is linked to a parameter.
    // Tells the host that a parameter changed (automation).
    virtual void parameterChanged(int32_t index, float value)
    {
        (void)index;
        (void)value;
    }
    // Whichever thread the host restored from (effSetChunk, effSetProgram, a
    // state stream), after a program the host set itself: every value may
    // differ from what the host shows, yet none is an edit, so the host is
    // asked to read them all again rather than told of changes. Not after the
    // start-up program, which the host never asked for. Called once the
    // restore's own hold on the engine's control turn is released (a caller
    // that took the turn itself still holds it); never on the audio thread.
    virtual void updateDisplay() { }
    // Any thread; the framework never calls it. Stores the adaptor's program number.
    virtual void setCurrentProgram(int32_t index) { (void)index; }
    // Host/UI thread (selectProgram, product engine); audio thread from
    // onController. The editor, or null when none is attached.
    virtual EditorView* getEditor() { return nullptr; }
    // UI thread: start and end of a control gesture.
    virtual void beginEdit(int32_t index) { (void)index; }
    virtual void endEdit(int32_t index) { (void)index; }
    // Never called by the framework.
    virtual void setChannelFlag(int32_t channel, int32_t flag)
    {
        (void)channel;
        (void)flag;
    }
    // UI thread: right click on a parameter control; non-zero when the host's
    // own menu took the click.
    virtual int32_t showParameterMenu(int32_t index)
    {
        (void)index;
        return 0;
    }
    // Never called by the framework.
    virtual int32_t hostCommand50() { return 0; }
    // Never called by the framework. Writes an empty text.
    virtual void getHostItemName(int32_t index, char* text)
    {
        (void)index;
        if (text != nullptr)
            text[0] = '\0';
    }
    // Never called by the framework.
    virtual void hostCommand3() { }
    // Any thread: the protocol of the adaptor behind this interface
    // (kFormatVst, kFormatNative; 0 for none) and its short name ("VST",
    // "MX"; empty for none). One process may load the plug-in through both
    // protocols at once, so the format is each instance's own.
    virtual int32_t formatId() const { return 0; }
    virtual const char* formatText() const { return ""; }
};

/*
 * Shows a full-board page with the plug-in's version and the protocol it was loaded through. A
 * left click in a fixed rectangle of the board opens it, and any left click while it is open
 * closes it. While it is open, idle() repaints it each time the editor is marked dirty.
 */
#include "effect/editor/CAboutPage.h"

#include "framework/engine/CPluginDefinition.h"
#include "framework/engine/CPluginWrapper.h"
#include "framework/engine/CSynthesizer.h"
#include "framework/gui/CBitmap.h"
#include "framework/gui/CDrawBuffer.h"
#include "framework/gui/CPluginUI.h"
#include "framework/gui/CSynthEditor.h"
#include "framework/util/TextCopy.h"

CAboutPage::CAboutPage(CPluginUI* editor)
    : CControlGroup(editor, -1)
{
    // It covers the whole board: pedal groups rebuilt later go beneath it.
    onTop = true;
}

bool CAboutPage::onMouse(int32_t x, int32_t y, ModifierKeys modifiers, MouseCode code)
{
    // Recorded for every event, even the ones this page ignores.
    lastModifiers = modifiers;
    if (code != kMouseLeftDown || editor == nullptr)
        return false;
    // While the page is open it takes every left click, closes, and has the controls beneath it
    // redrawn with their current values.
    if (isActive()) {
        setActive(false);
        editor->updateAllValues();
        editor->setDirty(true);
        return true;
    }
    // The opening area spans x 640 to 749 and y 10 to 59; a click anywhere else falls through to
    // the other groups.
    if (x >= 640 && x < 750 && y >= 10 && y < 60) {
        setActive(true);
        editor->setDirty(true);
        return true;
    }
    return false;
}

void CAboutPage::idle(bool moved, int32_t x, int32_t y)
{
    (void)moved;
    (void)x;
    (void)y;
    // Drawing only when the editor is dirty keeps the page from being repainted on every idle
    // pass.
    if (isActive() && editor != nullptr && editor->isDirty())
        drawAbout();
}

void CAboutPage::drawAbout()
{
    CDrawBuffer* buffer = editor != nullptr ? editor->getBackBuffer() : nullptr;
    if (buffer == nullptr)
        return;
    buffer->resetClip();
    const SizeHW size = editor->getEditorSize();
    drawBitmap(buffer, getBitmap(kPictureKey), 0, 0, size.width, size.height, 0, 0);

    // Zeroed so that, with no plug-in definition, an empty line is drawn.
    char text[600] = {};
    if (const CPluginDefinition* def = pluginDefinition()) {
        copyText(text, def->version);
        appendText(text, sizeof text, " ");
        // The protocol this instance was loaded through, not the process's:
        // one process may load the plug-in through both.
        const auto* board = dynamic_cast<const CSynthEditor*>(editor);
        const CPluginWrapper* wrapper
            = board != nullptr && board->engine != nullptr ? board->engine->getWrapper() : nullptr;
        appendText(text, sizeof text, wrapper != nullptr ? wrapper->formatText() : "");
    }
    // The buffer's colour and font are restored afterwards, so drawing that follows is unaffected.
    const Color savedColour = buffer->getTextColor();
    const int32_t savedFont = buffer->getFont();
    buffer->setTextColor(Color::rgba(190, 190, 190));
    buffer->setFont(0);
    buffer->setClip(Rect {400, 302, 201, 18});
    buffer->drawText(text, 400, 302, 201, 18, 4, false);
    buffer->setTextColor(savedColour);
    buffer->setFont(savedFont);
    editor->redrawAll();
}

/*
 * Connects the editor's controls to the synthesizer engine and its wrapper. Value, name, display
 * and label requests go to the engine under the control's id. Edit begin and end reach the wrapper
 * only for published parameters. Values pushed in from outside land on the control with that id,
 * which is then marked dirty. Under the native format, a right click asks the wrapper for a
 * parameter menu over the control at the pointer.
 */
#include "framework/gui/CSynthEditor.h"

#include "framework/engine/CPluginDefinition.h"
#include "framework/engine/CPluginWrapper.h"
#include "framework/engine/CSynthesizer.h"
#include "framework/gui/controls/CControl.h"
#include "framework/gui/controls/CControlGroup.h"

CSynthEditor::CSynthEditor(void* moduleHandle, int32_t height, int32_t width)
    : CPluginUI(moduleHandle, height, width)
{
}

bool CSynthEditor::onMouse(int32_t x, int32_t y, ModifierKeys modifiers, MouseCode code)
{
    // With no engine there is no wrapper, so the click skips the menu and goes straight to the
    // base handler.
    const CPluginWrapper* wrapper = engine != nullptr ? engine->getWrapper() : nullptr;
    if (code == kMouseRightDown && wrapper != nullptr && wrapper->formatId() == kFormatNative) {
        // The mouse action is cancelled before the menu is tried, and a click that gets no menu
        // still reaches the base handler.
        cancelMouse();
        if (offerParameterMenu(x, y))
            return true;
    }
    return CPluginUI::onMouse(x, y, modifiers, code);
}

bool CSynthEditor::offerParameterMenu(int32_t x, int32_t y)
{
    CControl* candidate = nullptr;
    // With an active group, only that group is searched: the walk starts there and stops after it.
    // Otherwise every group is searched, and the last one walked decides. A group's focused
    // control is the fallback, replaced by a control whose rectangle holds the point.
    for (CControlGroup* g = activeGroup != nullptr ? activeGroup : groups; g != nullptr; g = g->nextGroup) {
        if (g->focused != nullptr)
            candidate = g->focused;
        for (CControl* c = g->controls; c != nullptr; c = c->next) {
            if (c->getRect().contains(x, y)) {
                candidate = c;
                break;
            }
        }
        if (g == activeGroup)
            break;
    }
    if (candidate == nullptr || engine == nullptr || engine->getWrapper() == nullptr)
        return false;
    // A nonzero answer from the wrapper counts as the click being taken.
    return engine->getWrapper()->showParameterMenu(candidate->getId()) != 0;
}

float CSynthEditor::getParameterValue(CControl* control)
{
    if (engine == nullptr || control == nullptr)
        return 0.0f;
    return engine->getParameter(control->getId());
}

void CSynthEditor::getParameterLabel(CControl* control, char* text)
{
    // The base text stays when the engine or control is null; otherwise the engine overwrites it.
    CPluginUI::getParameterLabel(control, text);
    if (engine != nullptr && control != nullptr)
        engine->getParameterLabel(control->getId(), text);
}

void CSynthEditor::getParameterDisplay(CControl* control, char* text)
{
    CPluginUI::getParameterDisplay(control, text);
    if (engine != nullptr && control != nullptr)
        engine->getParameterDisplay(control->getId(), text);
}

void CSynthEditor::getParameterName(CControl* control, char* text)
{
    CPluginUI::getParameterName(control, text);
    if (engine != nullptr && control != nullptr)
        engine->getParameterName(control->getId(), text);
}

namespace {

CPluginWrapper* publishedWrapper(CSynthesizer* engine, CControl* control)
{
    // Ids outside zero up to publishedParameterCount send no edit gestures; with 10 published, id
    // 10 gets null.
    if (control == nullptr || engine == nullptr || engine->getWrapper() == nullptr || control->getId() < 0)
        return nullptr;
    const CPluginDefinition* definition = pluginDefinition();
    if (definition == nullptr || control->getId() >= definition->publishedParameterCount)
        return nullptr;
    return engine->getWrapper();
}

}  // namespace

void CSynthEditor::beginEdit(CControl* control)
{
    if (CPluginWrapper* wrapper = publishedWrapper(engine, control))
        wrapper->beginEdit(control->getId());
}

void CSynthEditor::endEdit(CControl* control)
{
    if (CPluginWrapper* wrapper = publishedWrapper(engine, control))
        wrapper->endEdit(control->getId());
}

bool CSynthEditor::setParameterValue(int32_t id, float value)
{
    if (!hasWindow())
        return false;
    CControl* control = getControlById(id);
    // The control is marked dirty only when setValue reports success.
    if (control == nullptr || !control->setValue(value))
        return false;
    control->setDirty(true);
    return true;
}

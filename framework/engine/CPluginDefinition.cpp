/*
 * Holds the default behaviour of the process-wide plug-in definition. The factory methods return
 * null, the texts start as "Unknown", and getOutputName labels output pairs from the name.
 * installPluginDefinition stores a single global pointer and copies the module handle and path
 * into the definition, but only when the module-load hook has already recorded them.
 */
#include "framework/engine/CPluginDefinition.h"

#include <cstdio>

#include "framework/engine/ModuleLoad.h"
#include "framework/util/TextCopy.h"

namespace {
// Constant-initialised, so reading it is safe from any static initialiser.
CPluginDefinition* gDefinition = nullptr;
}

CPluginDefinition::CPluginDefinition()
{
    copyText(name, "Unknown");
    copyText(vendor, "Unknown");
    copyText(version, "Unknown");
    modulePath[0] = '\0';
}

EditorView* CPluginDefinition::createEditor(CSynthesizer* engine)
{
    (void)engine;
    return nullptr;
}

CSynthesizer* CPluginDefinition::createEngine(CPluginWrapper* wrapper)
{
    (void)wrapper;
    return nullptr;
}

int32_t CPluginDefinition::getOutputName(int32_t pairIndex, char* text)
{
    if (text == nullptr)
        return 0;
    // snprintf returns the length the full text would have, not the length it wrote. For example,
    // name "Synth" with pair 2 writes "Synth 2" and returns 7.
    int n = std::snprintf(text, kOutputNameCapacity, "%s %d", name, static_cast<int>(pairIndex));
    if (n < 0) {
        text[0] = '\0';
        return 0;
    }
    // When the text was cut, the result is clamped to the 63 characters actually stored. A
    // 511-character name gives n = 513 but returns 63.
    return n < kOutputNameCapacity ? n : kOutputNameCapacity - 1;
}

int32_t CPluginDefinition::getExtraInfo(int32_t value)
{
    (void)value;
    return 0;
}

void CPluginDefinition::setName(const char* text) { copyText(name, text); }
void CPluginDefinition::setVendor(const char* text) { copyText(vendor, text); }
void CPluginDefinition::setVersion(const char* text) { copyText(version, text); }

CPluginDefinition* pluginDefinition() noexcept { return gDefinition; }

CPluginDefinition* installPluginDefinition(CPluginDefinition* definition) noexcept
{
    gDefinition = definition;
    // If the hook has not run yet, the definition keeps a null handle and an empty modulePath.
    if (definition != nullptr && moduleHandle() != nullptr) {
        definition->moduleHandle = moduleHandle();
        copyText(definition->modulePath, modulePath());
    }
    return definition;
}

bool processorHasSse2() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // __builtin_cpu_supports is a GCC/Clang builtin that checks the running processor. On any
    // other architecture the answer is false.
    return __builtin_cpu_supports("sse2") != 0;
#else
    return false;
#endif
}

// The plug-in definition, the global definition pointer, the module-load hook
// and the base program's texts.
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>

#include "framework/engine/ModuleLoad.h"
#include "framework/util/TextCopy.h"
#include "tests/support/TestPlugin.h"

namespace {

// Runs first in this program, before any test calls moduleAttach itself.
TEST(DefinitionTest, ModuleIsRecordedWhenTheCodeIsLoaded)
{
    // The hook runs when the code is loaded, so the handle is already set before any test calls
    // moduleAttach. dladdr on moduleAttach's own address reports the load base of the object that
    // holds it.
    ASSERT_NE(moduleHandle(), nullptr) << "the load-time hook did not run";
    Dl_info info {};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&moduleAttach), &info), 0);
    // The recorded handle must be exactly that load base, not some other handle for the same
    // object.
    EXPECT_EQ(moduleHandle(), info.dli_fbase);
}

TEST(DefinitionTest, BaseDefaultsDescribeAnUnknownEffectlessPlugin)
{
    CPluginDefinition definition;
    EXPECT_STREQ(definition.name, "Unknown");
    EXPECT_STREQ(definition.vendor, "Unknown");
    EXPECT_STREQ(definition.version, "Unknown");
    EXPECT_TRUE(definition.hasEditor);
    EXPECT_FALSE(definition.isEffect);
    EXPECT_EQ(definition.outputPairs, 1);
    EXPECT_EQ(definition.storedParameterCount, 0);
    // The base factories make no engine and no editor, and extra info for any index, 7 here, is
    // zero.
    EXPECT_EQ(definition.createEngine(nullptr), nullptr);
    EXPECT_EQ(definition.createEditor(nullptr), nullptr);
    EXPECT_EQ(definition.getExtraInfo(7), 0);
}

TEST(DefinitionTest, OutputNameIsNameBlankAndPairNumber)
{
    TestDefinition definition;
    char text[kOutputNameCapacity];
    // "TestPlug" has 8 characters, so "TestPlug 0" is 10 long, and the returned count leaves out
    // the terminator. Pair 12 simply appends its digits.
    EXPECT_EQ(definition.getOutputName(0, text), 10);
    EXPECT_STREQ(text, "TestPlug 0");
    definition.getOutputName(12, text);
    EXPECT_STREQ(text, "TestPlug 12");
}

TEST(DefinitionTest, LongTextsAreBoundedEverywhere)
{
    TestDefinition definition;
    const std::string longText(2000, 'n');
    definition.setName(longText.c_str());
    // A 2000-character name is cut to the field size less one byte for the terminator.
    EXPECT_EQ(std::strlen(definition.name), sizeof(definition.name) - 1);
    char text[kOutputNameCapacity + 8];
    std::memset(text, 'z', sizeof(text));
    // The output name stops at kOutputNameCapacity - 1 characters plus its terminator. The byte at
    // index kOutputNameCapacity keeps its 'z' fill, so nothing is written past the bound.
    EXPECT_EQ(definition.getOutputName(0, text), kOutputNameCapacity - 1);
    EXPECT_EQ(text[kOutputNameCapacity], 'z');

    char small[4];
    // A null source gives an empty text; a 6-character source in 4 bytes keeps 3 characters and
    // the terminator.
    copyText(small, nullptr);
    EXPECT_STREQ(small, "");
    copyText(small, "abcdef");
    EXPECT_STREQ(small, "abc");
}

TEST(DefinitionTest, InstalledDefinitionIsTheProcessWideOneAndGetsTheModule)
{
    CPluginDefinition* before = pluginDefinition();
    TestDefinition definition;
    {
        // While the scope lives, the definition is the process-wide one, and moduleAttach hands it
        // the recorded handle and path.
        ScopedDefinition scope(definition);
        EXPECT_EQ(pluginDefinition(), &definition);
        EXPECT_TRUE(moduleAttach());
        EXPECT_NE(definition.moduleHandle, nullptr);
        EXPECT_EQ(definition.moduleHandle, moduleHandle());
        EXPECT_STREQ(definition.modulePath, modulePath());
        // The test program itself is the module holding the engine code.
        EXPECT_NE(std::string(definition.modulePath).find("test_framework_engine"), std::string::npos);
    }
    // Leaving the scope puts the previously installed definition back.
    EXPECT_EQ(pluginDefinition(), before);

    TestDefinition later;
    ScopedDefinition scope(later);
    // moduleAttach has already run here, yet the newly installed definition still receives the
    // handle.
    EXPECT_EQ(later.moduleHandle, moduleHandle()) << "a definition installed after load still gets the module";
}

TEST(DefinitionTest, ProcessorFeatureQueryFindsSse2OnX86)
{
#if defined(__x86_64__)
    // The check runs only on x86-64, where SSE2 is in the base instruction set; elsewhere the test
    // has no assertion.
    EXPECT_TRUE(processorHasSse2());
#endif
}

TEST(ProgramBaseTest, DisplayIsTheValueTimesHundredRounded)
{
    TestProgram program(3);
    char text[kParameterTextCapacity];
    program.setParameter(0, 0.004f);
    // The qualified call uses the base display, not a TestProgram override: 0.004 × 100 = 0.4
    // rounds to "0", 1.0 gives "100" and 0.5 gives "50".
    program.CProgram::getParameterDisplay(0, text);
    EXPECT_STREQ(text, "0");
    program.setParameter(0, 1.0f);
    program.CProgram::getParameterDisplay(0, text);
    EXPECT_STREQ(text, "100");
    program.setParameter(0, 0.5f);
    program.CProgram::getParameterDisplay(0, text);
    EXPECT_STREQ(text, "50");
}

TEST(ProgramBaseTest, BaseTextsAndValues)
{
    CProgram program;
    char text[kParameterTextCapacity];
    program.getParameterLabel(0, text);
    EXPECT_STREQ(text, "---");
    program.getParameterName(5, text);
    EXPECT_STREQ(text, "<unknown>");
    program.getParameterDisplay(0, text);
    EXPECT_STREQ(text, "0");
    program.setParameter(0, 1.0f);
    // A base program keeps no values, so the stored 1.0 reads back as 0.
    EXPECT_EQ(program.getParameter(0), 0.0f);
    EXPECT_EQ(program.getParameterDefault(0), 0.0f);
    EXPECT_STREQ(program.name, "");
    EXPECT_EQ(program.next, nullptr);
}

}  // namespace

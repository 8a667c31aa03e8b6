#include "tests/effect/product/plugin_host.h"
#include "tests/effect/product/product_rig.h"

#include "framework/vst/VstOpcodes.h"
#include "tests/support/NativeTestHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace producttest;

namespace {

VstIntPtr versionOnlyHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

bool fullRecord(const TOrvanePlug* plug)
{
    const TOrvanePlugInfo* info = plug->info;
    return info != nullptr && info->version == 1 && info->longName != nullptr && info->shortName != nullptr
        && std::strcmp(info->longName, "Tambrell") == 0 && std::strcmp(info->shortName, "Tambrell") == 0
        && info->flags == 0x200000 && info->parameterCount == 173;
}

}  // namespace

// Hosts create instances on several threads at once, and one process may load
// the plug-in through both protocols. Every native creation used to clear and
// refill the one information record (an instance could read 0 parameters or a
// null name), and the host format was one value both entries overwrote, so a
// VST instance could take the native rule and ignore the configured data
// folder. Each instance names its start-up preset, which says which rule it
// followed.
TEST(ModuleThreads, CreationOnSeveralThreadsThroughBothEntries)
{
    DataRoot root;
    float values[programchunk::kValueCount];
    defaultValues(values);
    root.addPreset("Configured.tbprg", makeChunk(values, "Configured"));

    const std::string path = PluginHost::moduleFolder() + "/Tambrell.so";
    tbtest::NativeModule native(path);
    ASSERT_NE(native.entry(), nullptr) << native.error();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using VstMain = AEffect* (*)(audioMasterCallback);
    const auto vstMain = reinterpret_cast<VstMain>(dlsym(module, "VSTPluginMain"));
    ASSERT_NE(vstMain, nullptr);

    constexpr int kRounds = 40;
    std::atomic<int> created {0}, badRecords {0}, nativeTookConfigured {0}, vstMissedConfigured {0};
    auto nativeCreator = [&] {
        for (int i = 0; i < kRounds; ++i) {
            tbtest::NativeTestHost host(native.entry());
            const TOrvanePlug* plug = host.create();
            if (plug == nullptr || !fullRecord(plug)) {
                badRecords.fetch_add(1);
                continue;
            }
            if (host.itemName(kOrvaneItemProgramName, 0) == "Configured")
                nativeTookConfigured.fetch_add(1);
            if (!fullRecord(plug))
                badRecords.fetch_add(1);
            created.fetch_add(1);
        }
    };
    auto vstCreator = [&] {
        for (int i = 0; i < kRounds; ++i) {
            AEffect* effect = vstMain(versionOnlyHost);
            if (effect == nullptr)
                continue;
            char name[kVstMaxProgNameLen + 1] = {};
            effect->dispatcher(effect, effGetProgramName, 0, 0, name, 0.0f);
            if (std::strcmp(name, "Configured") != 0)
                vstMissedConfigured.fetch_add(1);
            effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
            created.fetch_add(1);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { t % 2 == 0 ? nativeCreator() : vstCreator(); });
    for (std::thread& t : threads)
        t.join();
    dlclose(module);

    EXPECT_EQ(created.load(), 4 * kRounds);
    EXPECT_EQ(badRecords.load(), 0);
    EXPECT_EQ(nativeTookConfigured.load(), 0) << "the native rule is the library's own folder";
    EXPECT_EQ(vstMissedConfigured.load(), 0) << "the VST rule is the configured folder";
}

#include "platform/kernel/Module.h"
#include "platform/kernel/StructuredException.h"
#include "platform/windows/Paths.h"
#include "platform/windows/WideString.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using InitializeFn = __attribute__((stdcall)) std::int32_t (*)(std::uint32_t, std::uint32_t*);
using RaiseFn = void (*)(std::uint32_t);

std::u16string LibFolder() { return ToWindowsPath(VANTO_LIB_DIR); }

TEST(Module, NamesMapBetweenWindowsAndLinux)
{
    struct Case {
        const char* windows;
        const char* linux;
    };
    const Case cases[] = {
        {"ztd12umd32.dll", "libvanto_ryl9.so"},
        {"ztc32.dll", "ztc32.so"},
        {"vanto_probe32.dll", "vanto_probe32.so"},
        {"libz.so.1", "libz.so.1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModuleNameToLinux(c.windows), c.linux);
        EXPECT_EQ(ModuleNameToWindows(c.linux), c.windows);
    }
    EXPECT_EQ(ModuleNameToLinux("ZTD12UMD32.DLL"), "libvanto_ryl9.so");
    EXPECT_EQ(ModuleNameToLinux("Tresvane32.DLL"), "Tresvane32.so");
}

TEST(Module, DecoratedEntryNamesLoseUnderscoreAndArgumentSize)
{
    const std::pair<const char*, const char*> cases[] = {
        {"_InitializeLmx@8", "InitializeLmx"},
        {"_OpenDxva12@12", "OpenDxva12"},
        {"OpenCompiler12", "OpenCompiler12"},
        {"_plain", "_plain"},
        {"_x@", "_x@"},
        {"_x@1a", "_x@1a"},
        {"name@4", "name@4"},
    };
    for (const auto& [decorated, plain] : cases) {
        EXPECT_EQ(UndecorateEntryName(decorated), plain);
    }
}

TEST(Module, DriverLibraryReadsAsItsWindowsName)
{
    ModuleHandle driver = LoadModule("ztd12umd32.dll");
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(GetModuleFileName(driver), LibFolder() + u"\\ztd12umd32.dll");
    EXPECT_NE(GetProcAddress(driver, "OpenAdapter_Ryl9"), nullptr);
    EXPECT_EQ(GetModuleHandle(u"ZTD12UMD32.DLL"), driver);
    void* entry = GetProcAddress(driver, "OpenAdapter_Ryl9");
    EXPECT_EQ(GetModuleFileNameForAddress(entry), LibFolder() + u"\\ztd12umd32.dll");
    EXPECT_TRUE(FreeModule(driver));
}

TEST(Module, DecoratedEntryResolvesInASiblingLibrary)
{
    ModuleHandle probe = LoadModule(u"vanto_probe32.dll");
    ASSERT_NE(probe, nullptr);
    auto init = reinterpret_cast<InitializeFn>(GetProcAddress(probe, "_InitializeLmx@8"));
    ASSERT_NE(init, nullptr);
    std::uint32_t out = 0;
    EXPECT_EQ(init(20, &out), 0);
    EXPECT_EQ(out, 41u);
    EXPECT_EQ(GetProcAddress(probe, "InitializeLmx"), reinterpret_cast<void*>(init));
    EXPECT_EQ(GetProcAddress(probe, "_Missing@4"), nullptr);

    // The same library by full path: one module, two references.
    ModuleHandle again = LoadModule(LibFolder() + u"\\vanto_probe32.dll");
    EXPECT_EQ(again, probe);
    EXPECT_EQ(LiveModuleReferences(), 2);
    EXPECT_TRUE(FreeModule(again));
    EXPECT_TRUE(FreeModule(probe));
    EXPECT_FALSE(FreeModule(probe));
    EXPECT_EQ(LiveModuleReferences(), 0);
}

TEST(Module, FaultRaisedInASiblingReachesTheGuard)
{
    ModuleHandle probe = LoadModule(u"vanto_probe32.dll");
    ASSERT_NE(probe, nullptr);
    auto raise = reinterpret_cast<RaiseFn>(GetProcAddress(probe, "ProbeRaiseFault"));
    ASSERT_NE(raise, nullptr);
    EXPECT_FALSE(RunGuarded(FaultMode::Fail, [&] { raise(kFaultAccessViolation); }));
    EXPECT_TRUE(RunGuarded(FaultMode::Ignore, [&] { raise(kFaultAccessViolation); }));
    try {
        raise(0xC0000094u);
        FAIL() << "no fault";
    } catch (const StructuredException& e) {
        EXPECT_EQ(e.Code(), 0xC0000094u);
    }
    FreeModule(probe);
}

TEST(Module, DoublesFailuresAndTheCallLogServeTests)
{
    int marker = 0;
    RegisterModuleDouble(u"ztfake32.dll", {{"OpenCompiler12", &marker}, {"_OpenDxva12@12", &marker}});
    ModuleHandle d = LoadModule(u"C:\\Windows\\System32\\ZTFAKE32.DLL");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(GetProcAddress(d, "OpenCompiler12"), &marker);
    EXPECT_EQ(GetProcAddress(d, "_OpenDxva12@12"), &marker);
    EXPECT_EQ(GetProcAddress(d, "Other"), nullptr);
    EXPECT_EQ(GetModuleHandle(u"ztfake32.dll"), d);
    EXPECT_EQ(GetModuleHandle(u"ZTFAKE32"), d) << "a name without extension is a library";
    EXPECT_EQ(GetModuleFileName(d), u"ztfake32.dll");

    SetModuleLoadFailure(u"vanto_probe32.dll", true);
    EXPECT_EQ(LoadModule("vanto_probe32.dll"), nullptr);
    SetModuleLoadFailure(u"vanto_probe32.dll", false);
    EXPECT_EQ(LoadModule("nosuchlib32.dll"), nullptr);
    EXPECT_TRUE(FreeModule(d));
    UnregisterModuleDouble(u"ztfake32.dll");
    EXPECT_EQ(LoadModule("ztfake32.dll"), nullptr);  // no such library is built here

    const std::vector<std::string> expected = {
        "load C:\\Windows\\System32\\ZTFAKE32.DLL", "fail vanto_probe32.dll", "fail nosuchlib32.dll", "free ztfake32.dll",
        "fail ztfake32.dll"};
    EXPECT_EQ(ModuleCallLog(), expected);
    ClearModuleCallLog();
    EXPECT_TRUE(ModuleCallLog().empty());
}

TEST(Module, ExecutablePathAndModuleListCanBeSet)
{
    EXPECT_EQ(GetModuleFileName(nullptr).substr(0, 3), u"Z:\\");
    SetExecutablePath(u"C:\\Games\\App.Main.exe");
    // Paths, a bare name being a path without folder; GetModuleHandle compares file names only.
    const std::vector<std::u16string> list = {u"C:\\Games\\App.Main.exe", u"D:\\Windows\\SysWOW64\\d3d9on12.dll",
                                              u"dxgi.dll"};
    SetProcessModuleList(list);
    EXPECT_EQ(GetModuleFileName(nullptr), u"C:\\Games\\App.Main.exe");
    EXPECT_NE(GetModuleHandle(u"D3D9ON12.dll"), nullptr);
    EXPECT_NE(GetModuleHandle(u"C:\\Elsewhere\\DXGI.DLL"), nullptr);
    EXPECT_EQ(GetModuleHandle(u"d3d11on12.dll"), nullptr);
    EXPECT_EQ(GetModuleHandle(u"SysWOW64"), nullptr);
    EXPECT_EQ(EnumerateProcessModules(), list);
    ResetProcessIdentityOverrides();
    EXPECT_EQ(GetModuleFileName(nullptr).substr(0, 3), u"Z:\\");
    EXPECT_EQ(GetModuleHandle(u"d3d9on12.dll"), nullptr);

    // By default: the executable, then the loaded objects as Z: paths under their Windows names.
    auto modules = EnumerateProcessModules();
    ASSERT_FALSE(modules.empty());
    EXPECT_EQ(modules[0], GetModuleFileName(nullptr));
    const std::u16string platformLibrary = u"\\libvanto_platform.dll";
    EXPECT_TRUE(std::any_of(modules.begin(), modules.end(), [&](const std::u16string& m) {
        return m.starts_with(u"Z:\\") && m.ends_with(platformLibrary);
    }));
}

TEST(Module, ServedLibrariesAndTheExecutableModule)
{
    // "version.dll" is the platform's own, from any folder, until a load failure or a double replaces it.
    ModuleHandle version = LoadModule("C:\\Windows\\System32\\VERSION.dll");
    ASSERT_NE(version, nullptr);
    EXPECT_NE(GetProcAddress(version, "VerQueryValueW"), nullptr);
    const auto modules = EnumerateProcessModules();
    EXPECT_NE(std::find(modules.begin(), modules.end(), u"version.dll"), modules.end());
    EXPECT_TRUE(FreeModule(version));
    SetModuleLoadFailure(u"version.dll", true);
    EXPECT_EQ(LoadModule("version.dll"), nullptr);
    SetModuleLoadFailure(u"version.dll", false);
    RegisterModuleDouble(u"version.dll", {});
    version = LoadModule("version.dll");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(GetProcAddress(version, "VerQueryValueW"), nullptr);
    EXPECT_TRUE(FreeModule(version));
    UnregisterModuleDouble(u"version.dll");
    EXPECT_EQ(LiveModuleReferences(), 0);

    // A null name is the executable, which names the executable's path.
    SetExecutablePath(u"C:\\Games\\App.Main.exe");
    ModuleHandle exe = GetModuleHandleA(nullptr);
    ASSERT_NE(exe, nullptr);
    EXPECT_TRUE(IsExecutableModule(exe));
    EXPECT_EQ(GetModuleFileName(exe), u"C:\\Games\\App.Main.exe");
    SetExecutableModuleUnavailable(true);
    EXPECT_EQ(GetModuleHandleA(nullptr), nullptr);
    ResetProcessIdentityOverrides();
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
}

TEST(Module, TheSystemDirectorySearchFindsOnlyTheServedLibraries)
{
    // A real library on the search path loads as ever, but never from the system directory.
    ModuleHandle probe = LoadModule("vanto_probe32.dll");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(LoadModule("vanto_probe32.dll", LOAD_LIBRARY_SEARCH_SYSTEM32), nullptr);
    ModuleHandle wintrust = LoadModule("wintrust.dll", LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(wintrust, nullptr);
    EXPECT_NE(GetProcAddress(wintrust, "WinVerifyTrust"), nullptr);
    EXPECT_TRUE(FreeModule(wintrust));
    EXPECT_TRUE(FreeModule(probe));
    const std::vector<std::string> expected = {"load vanto_probe32.dll", "fail vanto_probe32.dll 0x800",
                                               "load wintrust.dll 0x800", "free wintrust.dll",
                                               "free vanto_probe32.dll"};
    EXPECT_EQ(ModuleCallLog(), expected);
    EXPECT_EQ(LiveModuleReferences(), 0);
}

}  // namespace
}  // namespace platform

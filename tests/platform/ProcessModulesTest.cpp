#include "platform/kernel/Module.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/ProcessModules.h"
#include "platform/windows/LastError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr std::uint32_t kScanAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

class ProcessModules : public testing::Test {
protected:
    void SetUp() override
    {
        SetProcessModuleList({u"C:\\Games\\App.exe", u"D:\\Windows\\SysWOW64\\d3d9on12.dll", u"dxgi.dll"});
    }
    void TearDown() override
    {
        EXPECT_EQ(OpenObjectHandleCount(), 0);
        ResetProcessModules();
        ResetProcessIdentityOverrides();
    }
};

std::vector<std::string> SnapshotPaths()
{
    std::vector<std::string> paths;
    ObjectHandle snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    EXPECT_NE(snapshot, kInvalidHandleValue);
    ModuleEntry32 entry{};
    entry.dwSize = sizeof(entry);
    for (bool more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry)) {
        paths.emplace_back(entry.szExePath);
    }
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    CloseHandle(snapshot);
    return paths;
}

TEST_F(ProcessModules, BothListingsGiveTheModuleListInOrder)
{
    const std::vector<std::string> expected = {"C:\\Games\\App.exe", "D:\\Windows\\SysWOW64\\d3d9on12.dll", "dxgi.dll"};

    ObjectHandle process = OpenProcess(kScanAccess, false, CurrentProcessId());
    ASSERT_NE(process, nullptr);
    ModuleHandle modules[2] = {};
    std::uint32_t needed = 0;
    ASSERT_TRUE(K32EnumProcessModules(process, modules, sizeof(modules), &needed));
    EXPECT_EQ(needed, 12u);   // all three, though only two fit
    ModuleHandle all[8] = {};
    ASSERT_TRUE(K32EnumProcessModules(process, all, sizeof(all), &needed));
    std::vector<std::string> paths;
    for (std::uint32_t i = 0; i < needed / 4; ++i) {
        char path[260];
        ASSERT_NE(K32GetModuleFileNameExA(process, all[i], path, sizeof(path)), 0u);
        paths.emplace_back(path);
    }
    EXPECT_EQ(paths, expected);
    char cut[8];
    EXPECT_EQ(K32GetModuleFileNameExA(process, all[1], cut, sizeof(cut)), 8u);   // cut as GetModuleFileNameA cuts
    EXPECT_STREQ(cut, "D:\\Wind");
    EXPECT_EQ(K32GetModuleFileNameExA(process, reinterpret_cast<ModuleHandle>(0x1234), cut, sizeof(cut)), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(CloseHandle(process));
    EXPECT_FALSE(CloseHandle(process));

    EXPECT_EQ(SnapshotPaths(), expected);
    ObjectHandle snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, CurrentProcessId());
    ModuleEntry32 entry{};
    entry.dwSize = sizeof(entry);
    ASSERT_TRUE(Module32First(snapshot, &entry));
    ASSERT_TRUE(Module32Next(snapshot, &entry));
    EXPECT_STREQ(entry.szModule, "d3d9on12.dll");
    EXPECT_EQ(entry.th32ProcessID, CurrentProcessId());
    EXPECT_EQ(entry.modBaseAddr, static_cast<std::uint8_t*>(entry.hModule));
    CloseHandle(snapshot);

    const std::vector<std::string> log = {
        "open process 0x410 inherit 0 self", "enum modules 8", "enum modules 32",
        "module file name C:\\Games\\App.exe 260", "module file name D:\\Windows\\SysWOW64\\d3d9on12.dll 260",
        "module file name dxgi.dll 260", "module file name D:\\Windows\\SysWOW64\\d3d9on12.dll 8",
        "module file name -> 6", "close process", "close handle -> 6", "snapshot 0x8 self", "first module 548",
        "next module 548", "next module 548", "next module 548 -> 18", "close snapshot", "snapshot 0x8 self",
        "first module 548", "next module 548", "close snapshot"};
    EXPECT_EQ(ProcessModuleCallLog(), log);
}

TEST_F(ProcessModules, RefusalsAndInjectedFailures)
{
    // Another process, a short access right, another snapshot kind, a short entry.
    EXPECT_EQ(OpenProcess(kScanAccess, false, CurrentProcessId() + 1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ObjectHandle weak = OpenProcess(PROCESS_QUERY_INFORMATION, false, CurrentProcessId());
    ModuleHandle modules[4];
    std::uint32_t needed = 0;
    EXPECT_FALSE(K32EnumProcessModules(weak, modules, sizeof(modules), &needed));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(weak);
    EXPECT_EQ(CreateToolhelp32Snapshot(0x18, 0), kInvalidHandleValue);
    ObjectHandle snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    ModuleEntry32 entry{};
    entry.dwSize = 547;
    EXPECT_FALSE(Module32First(snapshot, &entry));
    EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
    CloseHandle(snapshot);

    // Each documented failure, reported through the last error.
    ObjectHandle process = OpenProcess(kScanAccess, false, CurrentProcessId());
    ASSERT_TRUE(K32EnumProcessModules(process, modules, sizeof(modules), &needed));
    snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    entry.dwSize = sizeof(entry);
    char path[260];
    const struct {
        ProcessModuleOp op;
        const char* part;
        std::function<bool()> call;
    } cases[] = {
        {ProcessModuleOp::OpenProcess, "",
         [&] {
             ObjectHandle p = OpenProcess(kScanAccess, false, CurrentProcessId());
             return p != nullptr && CloseHandle(p);
         }},
        {ProcessModuleOp::EnumModules, "", [&] { return K32EnumProcessModules(process, modules, 16, &needed); }},
        {ProcessModuleOp::ModuleFileName, "dxgi",
         [&] { return K32GetModuleFileNameExA(process, modules[2], path, 260) != 0; }},
        {ProcessModuleOp::Snapshot, "",
         [&] {
             ObjectHandle s = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
             return s != kInvalidHandleValue && CloseHandle(s);
         }},
        {ProcessModuleOp::FirstModule, "App", [&] { return Module32First(snapshot, &entry); }},
        {ProcessModuleOp::NextModule, "", [&] { return Module32Next(snapshot, &entry); }},
    };
    for (const auto& c : cases) {
        InjectProcessModuleFailure(c.op, ERROR_GEN_FAILURE, c.part);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(c.call()) << static_cast<int>(c.op);
        EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE) << static_cast<int>(c.op);
    }
    // A module other than the named one is still served.
    EXPECT_NE(K32GetModuleFileNameExA(process, modules[0], path, 260), 0u);
    CloseHandle(process);
    CloseHandle(snapshot);
}

TEST_F(ProcessModules, TheRealListingIsTheLoadedObjects)
{
    ResetProcessIdentityOverrides();
    const std::vector<std::string> paths = SnapshotPaths();
    ASSERT_GT(paths.size(), 2u);
    EXPECT_EQ(paths[0].substr(0, 3), "Z:\\");
    EXPECT_TRUE(std::any_of(paths.begin(), paths.end(),
                            [](const std::string& p) { return p.ends_with("\\libvanto_platform.dll"); }));
}

}  // namespace
}  // namespace platform

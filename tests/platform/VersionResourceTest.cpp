#include "platform/kernel/CommandLine.h"
#include "platform/kernel/Module.h"
#include "platform/windows/LastError.h"
#include "platform/windows/Locale.h"
#include "platform/windows/VersionResource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace platform {
namespace {

class VersionResources : public testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_EQ(LoadedResourceCount(), 0);
        ResetResources();
    }
};

const char* Version() { return MakeIntResourceA(kVersionResourceName); }
const char* VersionType() { return MakeIntResourceA(kVersionResourceType); }

TEST_F(VersionResources, NoneByDefaultAndOnlyTheExecutablesOnce)
{
    ModuleHandle exe = GetModuleHandleA(nullptr);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FindResourceA(exe, Version(), VersionType()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);

    SetExecutableVersionResource(VersionResource{});
    EXPECT_NE(FindResourceA(exe, Version(), VersionType()), nullptr);
    EXPECT_NE(FindResourceA(nullptr, Version(), VersionType()), nullptr);
    EXPECT_EQ(FindResourceA(exe, MakeIntResourceA(2), VersionType()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(FindResourceA(exe, Version(), MakeIntResourceA(3)), nullptr);
    EXPECT_EQ(FindResourceA(exe, "VERSION", VersionType()), nullptr);
    ModuleHandle other = LoadModule("version.dll");
    EXPECT_EQ(FindResourceA(other, Version(), VersionType()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    FreeModule(other);
    EXPECT_EQ(LoadResource(exe, reinterpret_cast<ResourceHandle>(4)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(LockResource(reinterpret_cast<ResourceData>(4)), nullptr);
    EXPECT_FALSE(FreeResource(reinterpret_cast<ResourceData>(4)));
}

TEST_F(VersionResources, QueriesFindTranslationsAndStringsOfTheLoadedData)
{
    VersionResource resource;
    resource.translation = std::vector<std::uint8_t>{0x09, 0x04, 0xB0, 0x04};
    resource.strings = {{u"\\StringFileInfo\\040904B0\\ProductName", u"Game"},
                        {u"\\StringFileInfo\\040904B0\\CompanyName", std::u16string(u"A\0B", 3)}};
    SetExecutableVersionResource(resource);
    ModuleHandle exe = GetModuleHandleA(nullptr);
    ResourceData loaded = LoadResource(exe, FindResourceA(exe, Version(), VersionType()));
    ASSERT_NE(loaded, nullptr);
    SetExecutableVersionResource(std::nullopt);   // the loaded copy stays until it is freed
    const void* data = LockResource(loaded);
    ASSERT_NE(data, nullptr);

    void* value = nullptr;
    std::uint32_t length = 0;
    ASSERT_NE(VerQueryValueW(data, u"\\VarFileInfo\\Translation", &value, &length), 0);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(static_cast<std::uint8_t*>(value)[2], 0xB0);
    ASSERT_NE(VerQueryValueW(data, u"\\stringfileinfo\\040904b0\\PRODUCTNAME", &value, &length), 0);
    EXPECT_EQ(std::u16string(static_cast<char16_t*>(value), length), std::u16string(u"Game\0", 5));
    ASSERT_NE(VerQueryValueW(data, u"\\StringFileInfo\\040904B0\\CompanyName", &value, &length), 0);
    EXPECT_EQ(length, 4u);   // its own NUL and the terminator
    EXPECT_EQ(VerQueryValueW(data, u"\\StringFileInfo\\040904B0\\FileVersion", &value, &length), 0);
    EXPECT_EQ(VerQueryValueW("not version data", u"\\VarFileInfo\\Translation", &value, &length), 0);

    InjectResourceFailure(ResourceOp::Query, ERROR_GEN_FAILURE, "ProductName");
    EXPECT_EQ(VerQueryValueW(data, u"\\StringFileInfo\\040904B0\\ProductName", &value, &length), 0);
    EXPECT_TRUE(FreeResource(loaded));
    EXPECT_EQ(LockResource(loaded), nullptr);

    // Find, load and lock fail on request, the first two through the last error.
    SetExecutableVersionResource(resource);
    InjectResourceFailure(ResourceOp::Find, ERROR_GEN_FAILURE);
    EXPECT_EQ(FindResourceA(exe, Version(), VersionType()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    ResetResources();
    SetExecutableVersionResource(resource);
    InjectResourceFailure(ResourceOp::Load, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(LoadResource(exe, FindResourceA(exe, Version(), VersionType())), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    ResetResources();
    SetExecutableVersionResource(resource);
    InjectResourceFailure(ResourceOp::Lock, ERROR_GEN_FAILURE);
    loaded = LoadResource(exe, FindResourceA(exe, Version(), VersionType()));
    EXPECT_EQ(LockResource(loaded), nullptr);
    EXPECT_TRUE(FreeResource(loaded));

    const std::vector<std::string> log = {"find 1 16", "load", "lock -> 31", "free"};
    EXPECT_EQ(ResourceCallLog(), log);
}

TEST(LastError, EachThreadHasItsOwn)
{
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    SetLastError(ERROR_ACCESS_DENIED);
    Win32Error other = 1;
    std::thread([&] { other = GetLastError(); SetLastError(ERROR_GEN_FAILURE); }).join();
    EXPECT_EQ(other, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Locale, EnglishUnlessSet)
{
    EXPECT_EQ(GetUserDefaultLangID(), 0x0409);
    SetUserDefaultLangId(0x0407);
    EXPECT_EQ(GetUserDefaultLangID(), 0x0407);
    SetUserDefaultLangId(kDefaultUserLangId);
}

TEST(CommandLine, TheRealArgumentsQuotedOrTheOneSet)
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string first = raw.substr(0, raw.find('\0'));
    const char* line = GetCommandLineA();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line).rfind(QuoteCommandLineArgument(first), 0), 0u);
    EXPECT_EQ(GetCommandLineA(), line);   // one text for the process

    const struct {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"plain", "plain"},          {"", "\"\""},
        {"My Game", "\"My Game\""},  {"tab\there", "\"tab\there\""},
        {"a\"b", "\"a\\\"b\""},      {"C:\\x\\", "C:\\x\\"},
        {"C:\\My x\\", "\"C:\\My x\\\\\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuoteCommandLineArgument(c.argument), c.quoted) << c.argument;
    }

    SetCommandLine("\"D:\\Games\\Game.exe\" -DX12");
    EXPECT_STREQ(GetCommandLineA(), "\"D:\\Games\\Game.exe\" -DX12");
    SetCommandLineUnavailable(true);
    EXPECT_EQ(GetCommandLineA(), nullptr);
    SetCommandLineUnavailable(false);
    SetCommandLine(std::nullopt);
    EXPECT_STREQ(GetCommandLineA(), line);
}

}  // namespace
}  // namespace platform

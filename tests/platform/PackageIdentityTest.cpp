#include "platform/kernel/Module.h"
#include "platform/security/PackageIdentity.h"
#include "platform/windows/WideString.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(PackageIdentity, NoneUntilATestGivesOneThenTheTwoCallProtocol)
{
    std::uint32_t length = 0;
    EXPECT_EQ(GetCurrentApplicationUserModelId(&length, nullptr), APPMODEL_ERROR_NO_APPLICATION);
    SetApplicationUserModelId(u"name_publisher!app");
    EXPECT_EQ(GetCurrentApplicationUserModelId(&length, nullptr), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, 19u);
    std::u16string id(length, u'x');
    length = 5;
    EXPECT_EQ(GetCurrentApplicationUserModelId(&length, id.data()), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetCurrentApplicationUserModelId(&length, id.data()), ERROR_SUCCESS);
    EXPECT_EQ(id, std::u16string(u"name_publisher!app\0", 19));
    SetApplicationUserModelIdReadFailure(ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetCurrentApplicationUserModelId(&length, id.data()), ERROR_ACCESS_DENIED);
    SetApplicationUserModelIdReadFailure(ERROR_SUCCESS);
    SetApplicationUserModelId(std::nullopt);
    EXPECT_EQ(GetCurrentApplicationUserModelId(&length, id.data()), APPMODEL_ERROR_NO_APPLICATION);
}

TEST(NarrowModuleFileName, CutToTheBufferWithATerminator)
{
    SetExecutablePath(u"C:\\Games\\J\u00e4ger.exe");   // the a-umlaut is two bytes in the narrow path
    char buffer[32];
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof(buffer)), 19u);
    EXPECT_STREQ(buffer, "C:\\Games\\J\xC3\xA4ger.exe");
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 10), 10u);
    EXPECT_STREQ(buffer, "C:\\Games\\");
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 19), 19u);
    EXPECT_STREQ(buffer, "C:\\Games\\J\xC3\xA4ger.ex");
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 0), 0u);
    ResetProcessIdentityOverrides();
}

TEST(WideToNarrow, SizesConvertsAndRefusesAShortBuffer)
{
    const char16_t text[] = u"J\u00e4ger";
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0), 7);   // with the terminator
    char out[8] = "xxxxxxx";
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 2, out, 8), 3);
    EXPECT_EQ(std::string(out, 3), "J\xC3\xA4");
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, 6), 0);
    EXPECT_EQ(out[3], 'x') << "nothing written when it does not fit";
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0x400, text, -1, out, 8), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 0, out, 8), 0);
}

}  // namespace
}  // namespace platform

#include "profiles/FileBaseName.h"
#include "profiles/FormatWideString.h"

#include "platform/kernel/Module.h"

#include <gtest/gtest.h>

namespace profiletest {
namespace {

using namespace VANTO;

TEST(FileBaseName, EachFormCutsThePathItsWay)
{
    const struct {
        const char* path;
        const char* identification;   // the name table and the d3d9on12 scan
        const char* profile;          // the profile DLL's application name
        const char* controlPanel;     // the control panel's value name
    } cases[] = {
        {"D:\\Games\\ELDENRING.EXE", "ELDENRING", "ELDENRING", "ELDENRING.EXE"},
        {"D:\\Windows\\SysWOW64\\D3D9On12.DLL", "D3D9On12", "D3D9On12", "D3D9On12.DLL"},
        {"C:\\x\\BattlefieldGame.Main_Win64_final.exe", "BattlefieldGame.Main_Win64_final",
         "BattlefieldGame.Main_Win64_final", "BattlefieldGame.Main_Win64_final.exe"},
        {"C:\\x\\d3d9on12.old.dll", "d3d9on12.old", "d3d9on12.old", "d3d9on12.old.dll"},
        {"C:/x.y/App.Main.exe", "App.Main", "App.Main", "App.Main.exe"},
        {"C:\\x.y\\chrome", "chrome", "chrome", "chrome"},
        {"C:\\x\\Game.bin", "Game", "Game", "Game.bin"},
        {"C:\\x\\Game.exten", "Game", "Game", ""},
        {"C:\\Games\\Call of Duty Modern Warfare.exe", "Call of Duty Modern Warfare", "Call of Duty Modern Warfare",
         "Call of Duty Modern Warfare.exe"},
        {"C:Game.exe", "Game", "C:Game", "C:Game.exe"},
        {"C:\\Games\\", "", "", ""},
        {"C:\\Games\\.exe", "", "", ".exe"},
        {"Game.exe", "Game", "Game", "Game.exe"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileBaseName(c.path, kIdentificationName), c.identification) << c.path;
        EXPECT_EQ(FileBaseName(c.path, kProfileApplicationName), c.profile) << c.path;
        EXPECT_EQ(FileBaseName(c.path, kControlPanelName), c.controlPanel) << c.path;
    }
}

TEST(FileBaseName, TheExecutablePathIsCutAt259BytesAndEmptyWhenUnknown)
{
    platform::SetExecutablePath(u"C:\\" + std::u16string(300, u'a') + u".exe");
    EXPECT_EQ(ExecutablePathA(), "C:\\" + std::string(256, 'a'));
    platform::SetExecutablePath(u"");
    EXPECT_EQ(ExecutablePathA(), "");
    platform::ResetProcessIdentityOverrides();
}

TEST(FormatWideString, CutsToTheBufferAndAlwaysTerminates)
{
    char16_t buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(FormatWideString(buffer, 1, u"x", {}), E_INVALIDARG);
    EXPECT_EQ(buffer[0], u'#');   // nothing written
    EXPECT_EQ(FormatWideString(nullptr, 32, u"x", {}), E_INVALIDARG);

    EXPECT_EQ(FormatWideString(buffer, 2, u"x", {}), E_NOT_SUFFICIENT_BUFFER);
    EXPECT_EQ(buffer[0], u'\0');
    // 13 bytes: five characters and the terminator.
    EXPECT_EQ(FormatWideString(buffer, 13, u"%hs-%04X", {"abc", 0x409}), E_NOT_SUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(buffer), u"abc-0");
    EXPECT_EQ(buffer[6], u'#');
    EXPECT_EQ(FormatWideString(buffer, 16, u"%hs-%04X", {"ab", 0x409}), S_OK);
    EXPECT_EQ(std::u16string(buffer), u"ab-0409");
    EXPECT_EQ(FormatWideString(buffer, 15, u"%hs-%04X", {"ab", 0x409}), E_NOT_SUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(buffer), u"ab-040");

    const struct {
        std::u16string_view format;
        std::initializer_list<WideFormatArgument> values;
        std::u16string_view text;
    } cases[] = {
        {u"\\StringFileInfo\\%02X%02X%02X%02X\\%hs", {0x04, 0x09, 0x04, 0xB0, "ProductName"},
         u"\\StringFileInfo\\040904B0\\ProductName"},
        {u"\\StringFileInfo\\%04X04B0\\%hs", {std::uint16_t{0x0407}, "ProductName"},
         u"\\StringFileInfo\\040704B0\\ProductName"},
        {u"%d %u %x %5d|%-4d|%03d %%", {-7, 7u, 255, 42, 1, -5}, u"-7 7 ff    42|1   |-05 %"},
        {u"%s/%ls", {u"wide", u"too"}, u"wide/too"},
    };
    char16_t wide[64];
    for (const auto& c : cases) {
        EXPECT_EQ(FormatWideString(wide, sizeof(wide), c.format, c.values), S_OK);
        EXPECT_EQ(std::u16string_view(wide), c.text);
    }

    // A format the values do not fit writes an empty text.
    for (auto values : {std::initializer_list<WideFormatArgument>{}, {"text"}, {1, 2}}) {
        wide[0] = u'#';
        EXPECT_EQ(FormatWideString(wide, sizeof(wide), u"%d%hs", values), E_INVALIDARG);
        EXPECT_EQ(wide[0], u'\0');
    }
    EXPECT_EQ(FormatWideString(wide, sizeof(wide), u"%.3d", {1}), E_INVALIDARG);
    EXPECT_EQ(FormatWideString(wide, sizeof(wide), u"%hd", {1}), E_INVALIDARG);
}

}  // namespace
}  // namespace profiletest

#include "platform/windows/Paths.h"
#include "platform/windows/WideString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace platform {
namespace {

TEST(Paths, WindowsPathsMapBelowTheirDrive)
{
    const std::string c = VantoRoot() + "/C";
    struct Case {
        std::u16string_view windows;
        std::string linux;
    };
    const Case cases[] = {
        {u"C:\\Orvex\\ztfx\\d3d12\\x.log", c + "/Orvex/ztfx/d3d12/x.log"},
        {u"c:/Orvex//ztfx/./d3d12/", c + "/Orvex/ztfx/d3d12"},
        {u"C:\\Users\\u\\AppData\\Local\\..\\LocalLow", c + "/Users/u/AppData/LocalLow"},
        {u"C:\\..\\..\\etc\\passwd", c + "/etc/passwd"},  // never above the drive's root
        {u"C:\\a\\..\\..\\..\\b", c + "/b"},
        {u"C:..", c},
        {u"C:", c},
        {u"\\name", c + "/name"},  // no drive: drive C:
        {u"Z:\\usr\\lib\\x.so", "/usr/lib/x.so"},
        {u"z:/../../etc", "/etc"},
        {u"Z:", "/"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(ToLinuxPath(k.windows).value_or("<none>"), k.linux)
            << std::string(k.windows.begin(), k.windows.end());
    }
    EXPECT_TRUE(std::filesystem::is_directory(c));  // a drive's root exists
    EXPECT_EQ(ToLinuxPath(u"\\\\server\\share\\x"), std::nullopt);
    EXPECT_EQ(ToLinuxPath(u""), std::nullopt);
    EXPECT_EQ(ToLinuxPath(std::u16string_view(u"C:\\a\0b", 6)), std::nullopt) << "a NUL ends no name early";
    EXPECT_EQ(ToLinuxPath("C:\\a"), c + "/a");
}

TEST(Paths, LinuxPathsShowTheirDrive)
{
    const std::string root = VantoRoot();
    EXPECT_EQ(ToWindowsPath(root + "/C/Orvex/x.log"), u"C:\\Orvex\\x.log");
    EXPECT_EQ(ToWindowsPath(root + "/C"), u"C:\\");
    std::u16string rootZ = u"Z:";
    for (char ch : root) {
        rootZ.push_back(ch == '/' ? u'\\' : static_cast<char16_t>(ch));
    }
    EXPECT_EQ(ToWindowsPath(root + "/Cx/y"), rootZ + u"\\Cx\\y");  // not a drive folder
    EXPECT_EQ(ToWindowsPath("/usr/lib/../lib/x.so"), u"Z:\\usr\\lib\\x.so");
    EXPECT_EQ(ToWindowsPath("/"), u"Z:\\");
}

TEST(Paths, RootDefaultsToTheDataFolder)
{
    setenv("VANTO_ROOT", "/tmp/vanto-root-test/", 1);
    EXPECT_EQ(VantoRoot(), "/tmp/vanto-root-test");
    unsetenv("VANTO_ROOT");
    setenv("XDG_DATA_HOME", "/xdg", 1);
    EXPECT_EQ(VantoRoot(), "/xdg/vanto");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(VantoRoot(), "/home/someone/.local/share/vanto");
}

}  // namespace
}  // namespace platform

TEST(Paths, CanonicalizingResolvesComponentsAsTextBelowARoot)
{
    struct Case {
        std::u16string in;
        std::optional<std::u16string> out;
    };
    const Case cases[] = {
        {u"C:\\Users\\u\\AppData\\Local\\..\\LocalLow", u"C:\\Users\\u\\AppData\\LocalLow"},
        {u"C:\\a\\.\\b\\..\\..\\..\\c", u"C:\\c"},
        {u"C:\\a\\..", u"C:\\"},
        {u"\\a\\b\\..", u"\\a"},
        {u"C:\\a\\", u"C:\\a\\"},
        {u"C:\\" + std::u16string(255, u'x') + u"\\..", u"C:\\"},
        {u"C:\\" + std::u16string(257, u'x'), std::nullopt},  // 259 units fit with the terminator, 260 do not
        {u"C:\\" + std::u16string(256, u'x'), u"C:\\" + std::u16string(256, u'x')},
        // Both separators split, empty components go, and the result has backslashes only.
        {u"C:/Users/u/AppData/Local\\..\\LocalLow", u"C:\\Users\\u\\AppData\\LocalLow"},
        {u"C:\\Users\\u\\AppData\\Local\\\\..\\LocalLow", u"C:\\Users\\u\\AppData\\LocalLow"},
        {u"C:\\a//b\\\\c/", u"C:\\a\\b\\c\\"},
        {u"/a/b/../c", u"\\a\\c"},
        {u"\\\\server\\share\\..", u"\\\\server"},
        // Without a root a path would resolve against the current directory.
        {u".", std::nullopt},
        {u".\\..\\LocalLow", std::nullopt},
        {u"relative\\dir", std::nullopt},
        {u"relative\\dir\\..\\LocalLow", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::CanonicalizePath(c.in), c.out) << platform::Utf16ToUtf8(c.in);
    }
}

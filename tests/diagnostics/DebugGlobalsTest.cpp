// The load-time debug objects and the reader of files below the default debug folder.
#include "diagnostics/DebugFileReader.h"
#include "diagnostics/DebugGlobals.h"

#include "mlss/MlKernelTables.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Process.h"
#include "platform/windows/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What lies below $VANTO_ROOT besides the drive folders the platform makes as it maps paths.
std::vector<fs::path> MadeBelowRoot()
{
    std::vector<fs::path> made;
    const fs::path root = platform::VantoRoot();
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Skips only folders directly below the root. A file there counts, and so does everything
        // inside a drive folder.
        if (!entry.is_directory() || entry.path().parent_path() != root) {
            made.push_back(entry.path());
        }
    }
    return made;
}

TEST(ProcessIdentity, TakesTheLastExtensionOfTheFileName)
{
    struct Case {
        const char* path;
        const char* baseName;
        const char* extension;
    };
    // The extension starts at the last dot behind the last backslash, so the dot in tools.old does
    // not count and run has none. A name that is nothing but .exe gives an empty base name and the
    // extension .exe.
    const Case cases[] = {
        {"C:\\Games\\game.demo.exe", "game.demo", ".exe"},
        {"game.demo.exe", "game.demo", ".exe"},
        {"D:\\tools.old\\run.exe", "run", ".exe"},
        {"D:\\tools.old\\run", "run", ""},
        {"C:\\bin\\.exe", "", ".exe"},
        {".exe", "", ".exe"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const VANTO::ProcessIdentity id = VANTO::MakeProcessIdentity(c.path, 7);
        EXPECT_EQ(id.baseName, c.baseName) << c.path;
        EXPECT_EQ(id.extension, c.extension) << c.path;
    }
    EXPECT_EQ(VANTO::MakeProcessIdentity("a.exe", 0).processId, "0");
    // The largest 32-bit id must come out unsigned and in full.
    EXPECT_EQ(VANTO::MakeProcessIdentity("a.exe", 4294967295u).processId, "4294967295");
    EXPECT_EQ(VANTO::MakeProcessIdentity("a.exe", 1234567).processId, "1234567");
}

TEST(DebugGlobals, AreBuiltAtLoadAndLeftAlone)
{
    EXPECT_EQ(VANTO::DebugFolder(), "C:\\Orvex\\ztfx\\d3d12");
    EXPECT_EQ(VANTO::ReaderDebugFolder(), "C:\\Orvex\\ztfx\\d3d12");
    // Equal text, but two separate objects, one for the globals and one for the reader.
    EXPECT_NE(&VANTO::DebugFolder(), &VANTO::ReaderDebugFolder());
    EXPECT_EQ(VANTO::LoadedProcessIdentity().processId, std::to_string(platform::CurrentProcessId()));
    // The identity comes from the running program, so renaming the test binary breaks this line.
    // That binary has no extension.
    EXPECT_EQ(VANTO::LoadedProcessIdentity().baseName, "test_diagnostics");
    EXPECT_EQ(VANTO::LoadedProcessIdentity().extension, "");
    EXPECT_FALSE(VANTO::LoadedDebugLogStream().IsOpen());
    EXPECT_TRUE(VANTO::DebugMutex().try_lock()) << "nothing holds it";
    // The try_lock above took the mutex, so it must be given back or later users would block.
    VANTO::DebugMutex().unlock();
    // The ML library's block was made at load, once, and is empty.
    for (const std::string& s : VANTO::InitGlobalStateBlock().strings) {
        EXPECT_TRUE(s.empty());
    }
}

TEST(DebugGlobals, LoadingAndUnloadingTheDriverWritesNoFile)
{
    platform::ModuleHandle driver = platform::LoadModule("ztd12umd32.dll");
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(platform::FreeModule(driver));
    // Covers the whole root, so it must be empty when the test starts. Write leaves its files in
    // place; under a shared root this test has to run ahead of those that call it.
    EXPECT_EQ(MadeBelowRoot(), std::vector<fs::path>{});
}

// The fixture shares its name with the class under test, which is why the tests spell out
// VANTO::DebugFileReader.
class DebugFileReader : public testing::Test {
protected:
    // A file below the debug folder as the platform maps it.
    void Write(const std::string& name, const std::vector<char>& bytes)
    {
        const fs::path path = *platform::ToLinuxPath("C:\\Orvex\\ztfx\\d3d12\\" + name);
        fs::create_directories(path.parent_path());
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before a reader opens it.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
};

TEST_F(DebugFileReader, WithoutTheFolderNothingIsOpenAndNothingIsMade)
{
    // The constructor already tries to open a file, xi.dxbc as the next test shows, so is_open is
    // meaningful without a call to Open.
    VANTO::DebugFileReader reader;
    EXPECT_FALSE(reader.is_open());
    EXPECT_TRUE(reader.fail());
    std::vector<char> out = {9};
    EXPECT_FALSE(reader.ReadAll(out));
    EXPECT_EQ(out, std::vector<char>{9});
    EXPECT_EQ(MadeBelowRoot(), std::vector<fs::path>{});
}

TEST_F(DebugFileReader, ReadsTheWholeFileInFrontOfWhatTheVectorHeld)
{
    // Line ends, a space, a zero and 0xFF are the bytes that text mode, whitespace skipping or
    // string handling would lose or change.
    Write("xi.dxbc", {1, 2, 3, '\n', ' ', 0, '\r', char(0xFF)});
    VANTO::DebugFileReader reader;
    ASSERT_TRUE(reader.is_open());
    std::vector<char> out = {9};
    EXPECT_TRUE(reader.ReadAll(out));
    EXPECT_EQ(out, (std::vector<char>{1, 2, 3, '\n', ' ', 0, '\r', char(0xFF), 9})) << "every byte, untranslated";
    // Read once after each open: a second read adds nothing.
    EXPECT_TRUE(reader.ReadAll(out));
    // The 8 bytes of the file and the 9 held before. The second read still reports success.
    EXPECT_EQ(out.size(), 9u);
}

TEST_F(DebugFileReader, AnEmptyFileLeavesTheVectorAlone)
{
    Write("xi.dxbc", {});
    VANTO::DebugFileReader reader;
    std::vector<char> out = {9};
    // Reading nothing from an open file is a success; only a reader without a file answers false.
    EXPECT_TRUE(reader.ReadAll(out));
    EXPECT_EQ(out, std::vector<char>{9});
}

TEST_F(DebugFileReader, ASecondOpenClosesTheFirstFile)
{
    Write("xi.dxbc", {1});
    Write("sub\\two.bin", {2, 2});
    VANTO::DebugFileReader reader;
    // The constructor has opened xi.dxbc by now, so reading 2, 2 and no 1 shows that Open replaced
    // that file.
    reader.Open("sub\\two.bin");
    ASSERT_TRUE(reader.is_open());
    EXPECT_FALSE(reader.fail());
    std::vector<char> out;
    EXPECT_TRUE(reader.ReadAll(out));
    EXPECT_EQ(out, (std::vector<char>{2, 2}));

    reader.Open("missing.bin");
    // A failed open also leaves the earlier file closed, yet the reader can be used again with the
    // next Open.
    EXPECT_FALSE(reader.is_open());
    EXPECT_FALSE(reader.ReadAll(out));
    reader.Open("xi.dxbc");
    // Needed because ReadAll puts its bytes in front of what is there, and out still holds 2, 2.
    out.clear();
    EXPECT_TRUE(reader.ReadAll(out));
    EXPECT_EQ(out, std::vector<char>{1});
    reader.Close();
    EXPECT_FALSE(reader.is_open());
}

}  // namespace

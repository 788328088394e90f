/*
 * Sets known sizes, times and permissions on real files and checks how they come back as Windows
 * attributes and file times. Status can be asked by path or by open handle, and a folder listing
 * carries the same kind of data per entry. Errors tell a missing file from a missing folder.
 * Library file names also get an answer where the file on disk has another name.
 */
#include "platform/kernel/FileStatus.h"
#include "platform/kernel/Folder.h"
#include "platform/windows/WideString.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {
namespace {

using namespace platform::test;

// 2020-01-01 00:00:00 UTC and 2021-01-01 00:00:00.5 UTC.
constexpr std::int64_t kAccessSeconds = 1577836800;
constexpr std::int64_t kWriteSeconds = 1609459200;
// File times count steps of 100 ns from 1601, which is 11644473600 seconds before 1970. So
// 1577836800 + 11644473600 = 13222310400 seconds, times 10000000, gives this value; the write time
// adds 5000000 steps for its half second.
constexpr std::uint64_t kAccessFileTime = 132223104000000000ull;
constexpr std::uint64_t kWriteFileTime = 132539328005000000ull;

// utimensat takes the access time first and the write time second. Call this after the last write
// to the file, since writing moves the write time on.
void SetTimes(const std::string& linuxPath)
{
    struct timespec times[2] = {{kAccessSeconds, 0}, {kWriteSeconds, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, linuxPath.c_str(), times, 0), 0);
}

TEST(FileTime, ConvertsBetweenEpochs)
{
    static_assert(FileTimeFromUnix(0) == kFileTimeOfUnixEpoch);
    static_assert(FileTimeFromUnix(kWriteSeconds, 500000000) == kWriteFileTime);
    // The half second is dropped, not rounded up.
    static_assert(UnixSecondsFromFileTime(kWriteFileTime) == kWriteSeconds);
    // Times before 1970 come out as 0 instead of a negative number.
    static_assert(UnixSecondsFromFileTime(1) == 0);  // before 1970
}

TEST(FileStatus, ReportsSizeKindAndTimes)
{
    const std::u16string path = u"C:\\Orvex\\ztfx\\stats.csv";
    WriteText(LinuxOf(path), "12345");
    SetTimes(LinuxOf(path));

    FileStatus s;
    ASSERT_EQ(GetFileStatus(path, s), ERROR_SUCCESS);
    EXPECT_TRUE(s.exists);
    EXPECT_FALSE(s.directory);
    // Normal stands alone: it is the answer when no other attribute applies.
    EXPECT_EQ(s.attributes, kFileAttributeNormal);
    EXPECT_EQ(s.size, 5u);
    EXPECT_EQ(s.lastWriteTime, kWriteFileTime);
    EXPECT_EQ(s.lastAccessTime, kAccessFileTime);
    EXPECT_EQ(s.LastWriteSeconds(), static_cast<std::uint64_t>(kWriteSeconds));
    // The creation time cannot be set through utimensat, so only its presence is checked.
    EXPECT_NE(s.creationTime, 0u);

    FileHandle h = Open(path, kFileAccessRead, kFileShareRead, FileDisposition::OpenExisting);
    FileStatus byHandle;
    ASSERT_EQ(GetFileStatus(h, byHandle), ERROR_SUCCESS);
    EXPECT_EQ(byHandle.lastWriteTime, kWriteFileTime);
    EXPECT_EQ(byHandle.size, 5u);
    CloseFile(h);

    ASSERT_EQ(GetFileStatus("C:\\Orvex", s), ERROR_SUCCESS);
    EXPECT_TRUE(s.directory);
    EXPECT_EQ(s.attributes, kFileAttributeDirectory);
    EXPECT_EQ(GetFileAttributes(u"C:"), kFileAttributeDirectory);

    ::chmod(LinuxOf(path).c_str(), 0444);
    // Without write permission the file is read-only, and that replaces Normal.
    EXPECT_EQ(GetFileAttributes(path), kFileAttributeReadOnly);
}

TEST(FileStatus, MissingFilesSayWhatIsMissing)
{
    FileStatus s;
    // Preset to true so that the check below proves the failed call cleared it.
    s.exists = true;
    EXPECT_EQ(GetFileStatus(u"C:\\nothing.txt", s), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(s.exists);
    // Here a folder on the way is missing, which has its own error code.
    EXPECT_EQ(GetFileStatus(u"C:\\no\\folder\\nothing.txt", s), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetFileAttributes(u"C:\\nothing.txt"), kInvalidFileAttributes);
}

TEST(FileStatus, ModuleFileNamesAnswerForTheirLibraries)
{
    const std::string libDir = VANTO_LIB_DIR;
    const std::u16string folder = ToWindowsPath(libDir);
    FileStatus dll;
    ASSERT_EQ(GetFileStatus(folder + u"\\ZTD12UMD32.dll", dll), ERROR_SUCCESS);
    FileStatus so;
    ASSERT_EQ(GetFileStatus(ToWindowsPath(libDir + "/libvanto_ryl9.so"), so), ERROR_SUCCESS);
    // Equal size and write time show that the DLL name was answered with the data of the .so file.
    EXPECT_EQ(dll.size, so.size);
    EXPECT_EQ(dll.lastWriteTime, so.lastWriteTime);
    FileStatus sibling;
    EXPECT_EQ(GetFileStatus(folder + u"\\vanto_probe32.dll", sibling), ERROR_SUCCESS);
    // Other DLL names are still reported as missing, so the mapping is not a blanket yes.
    EXPECT_EQ(GetFileStatus(folder + u"\\nosuch32.dll", sibling), ERROR_FILE_NOT_FOUND);
}

TEST(Folder, ListsEntriesWithSizesAttributesAndTimes)
{
    const std::string folder = LinuxOf(u"C:\\cache");
    // Created out of order, so the order expected below must come from the listing.
    WriteText(folder + "/b.bin", "bb");
    WriteText(folder + "/a.bin", "a");
    WriteText(folder + "/.hidden", "");
    std::filesystem::create_directories(folder + "/sub");
    SetTimes(folder + "/b.bin");

    std::vector<FolderEntry> entries;
    ASSERT_EQ(ListFolder(u"C:\\cache", entries), ERROR_SUCCESS);
    ASSERT_EQ(entries.size(), 4u);
    // Sorted by name, with the dot file included and no entries for the folder itself or its
    // parent.
    const char* names[] = {".hidden", "a.bin", "b.bin", "sub"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(Utf16ToUtf8(entries[i].name), names[i]);
    }
    EXPECT_EQ(entries[1].size, 1u);
    EXPECT_EQ(entries[2].size, 2u);
    EXPECT_EQ(entries[2].lastAccessTime, kAccessFileTime);
    EXPECT_EQ(entries[2].lastWriteTime, kWriteFileTime);
    EXPECT_EQ(entries[2].attributes, kFileAttributeNormal);
    EXPECT_EQ(entries[3].attributes, kFileAttributeDirectory);

    EXPECT_EQ(ListFolder(u"C:\\nowhere", entries), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(entries.size(), 4u);  // untouched by the failure
}

}  // namespace
}  // namespace platform

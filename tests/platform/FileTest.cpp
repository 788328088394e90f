/*
 * Opens, reads, writes, renames and deletes real files through Windows-style calls and checks that
 * results and error codes follow Windows rules. OpenFile weighs disposition, access, share mode
 * and the kind of file before it gives out a handle; later calls are bound by the access the
 * handle was opened with. Renaming and deleting look at the handles still open on the file.
 * Permissions and links are set up and inspected on the Linux side, and hooks inject failures and
 * log the calls.
 */
#include "platform/kernel/File.h"
#include "platform/kernel/FileSecurity.h"
#include "platform/kernel/FileTestHooks.h"
#include "platform/kernel/FileStatus.h"
#include "platform/kernel/Folder.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace platform {
namespace {

using namespace platform::test;

constexpr std::u16string_view kPath = u"C:\\Orvex\\ztfx\\d3d12\\x.log";

// The umask is fixed so that the permission bits expected below do not depend on the caller's
// shell. The folder is made here because opening a file does not create missing parents.
class File : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::umask(022);
        std::filesystem::create_directories(LinuxOf(u"C:\\Orvex\\ztfx\\d3d12"));
    }
};

TEST_F(File, DispositionsCreateOpenAndEmptyAsOnWindows)
{
    // The field exists says whether a file holding "old" is in place before the open.
    struct Case {
        FileDisposition disposition;
        bool exists;
        Win32Error result;
        std::string contentAfter;  // "-" for no file
    };
    const Case cases[] = {
        {FileDisposition::CreateNew, false, ERROR_SUCCESS, ""},
        {FileDisposition::CreateNew, true, ERROR_FILE_EXISTS, "old"},
        {FileDisposition::CreateAlways, false, ERROR_SUCCESS, ""},
        {FileDisposition::CreateAlways, true, ERROR_SUCCESS, ""},
        {FileDisposition::OpenExisting, false, ERROR_FILE_NOT_FOUND, "-"},
        {FileDisposition::OpenExisting, true, ERROR_SUCCESS, "old"},
        {FileDisposition::OpenAlways, false, ERROR_SUCCESS, ""},
        {FileDisposition::OpenAlways, true, ERROR_SUCCESS, "old"},
        {FileDisposition::TruncateExisting, false, ERROR_FILE_NOT_FOUND, "-"},
        {FileDisposition::TruncateExisting, true, ERROR_SUCCESS, ""},
    };
    const std::string linux = LinuxOf(kPath);
    for (const auto& c : cases) {
        // Each case starts from no file, whatever the one before it left.
        std::filesystem::remove(linux);
        if (c.exists) {
            WriteText(linux, "old");
        }
        FileHandle h = kInvalidFileHandle;
        EXPECT_EQ(OpenFile(kPath, {kReadWrite, 0, c.disposition}, h), c.result) << int(c.disposition) << c.exists;
        // A handle is given out exactly when the open succeeds; on failure h keeps its invalid
        // value.
        EXPECT_EQ(h != kInvalidFileHandle, c.result == ERROR_SUCCESS);
        // This must happen even in a table of opens: the share mode is 0, so a handle left open
        // would turn the next case into a sharing violation.
        CloseFile(h);
        EXPECT_EQ(std::filesystem::exists(linux) ? ReadText(linux) : "-", c.contentAfter)
            << int(c.disposition) << c.exists;
    }
    EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(File, OpenFailuresNameTheirCause)
{
    FileHandle h = kInvalidFileHandle;
    // OpenAlways creates the file but not the folder above it.
    EXPECT_EQ(OpenFile(u"C:\\missing\\x.log", {kReadWrite, 0, FileDisposition::OpenAlways}, h), ERROR_PATH_NOT_FOUND);
    // A folder cannot be opened as a file, even for reading.
    EXPECT_EQ(OpenFile(u"C:\\Orvex", {kFileAccessRead, 0, FileDisposition::OpenExisting}, h), ERROR_ACCESS_DENIED);
    EXPECT_EQ(OpenFile(u"\\\\server\\share", {kFileAccessRead, 0, FileDisposition::OpenExisting}, h),
              ERROR_PATH_NOT_FOUND);
    // Emptying a file needs write access, so this pair of options contradicts itself.
    EXPECT_EQ(OpenFile(kPath, {kFileAccessRead, 0, FileDisposition::TruncateExisting}, h), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(h, kInvalidFileHandle);

    // A name holding a NUL is refused, not cut short to another file's name.
    WriteText(LinuxOf(kPath), "kept");
    // Built piece by piece because a string made from a plain literal would end at the first NUL.
    std::u16string withNul(kPath);
    withNul += u'\0';
    withNul += u".bak";
    // CreateAlways makes a shortened name visible: it would empty x.log, which must still hold
    // "kept" below.
    EXPECT_EQ(OpenFile(withNul, {kReadWrite, 0, FileDisposition::CreateAlways}, h), ERROR_INVALID_NAME);
    EXPECT_EQ(h, kInvalidFileHandle);
    EXPECT_EQ(ReadText(LinuxOf(kPath)), "kept");
    FileStatus status{};
    EXPECT_EQ(GetFileStatus(withNul, status), ERROR_INVALID_NAME);
    EXPECT_EQ(DeleteFile(withNul), ERROR_INVALID_NAME);
    EXPECT_TRUE(std::filesystem::exists(LinuxOf(kPath)));
    // The length is given for the same reason: 12 characters up to "new", the NUL, and 6 for
    // "folder" make 19.
    EXPECT_EQ(CreateFolder(std::u16string(u"C:\\Orvex\\new\0folder", 19)), ERROR_INVALID_NAME);
    EXPECT_FALSE(std::filesystem::exists(LinuxOf(u"C:\\Orvex\\new")));

    // Pipes and devices could block the open or never end a read: only regular files open.
    const std::u16string_view pipe = u"C:\\Orvex\\ztfx\\d3d12\\pipe";
    ASSERT_EQ(::mkfifo(LinuxOf(pipe).c_str(), 0600), 0);
    // Both dispositions that accept an existing file are tried, and both must return without
    // waiting for the pipe's other end.
    EXPECT_EQ(OpenFile(pipe, {kReadWrite, 0, FileDisposition::OpenExisting}, h), ERROR_ACCESS_DENIED);
    EXPECT_EQ(OpenFile(pipe, {kReadWrite, 0, FileDisposition::OpenAlways}, h), ERROR_ACCESS_DENIED);
    EXPECT_EQ(h, kInvalidFileHandle);
    std::filesystem::remove(LinuxOf(pipe));
    EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(File, ReadsAndWritesAtTheirOffsets)
{
    FileHandle h = Open(kPath, kReadWrite, 0);
    std::uint32_t n = 0;
    ASSERT_EQ(WriteFileAt(h, 0, "hello", 5, n), ERROR_SUCCESS);
    EXPECT_EQ(n, 5u);
    // Bytes 0 to 4 are written, so starting at 8 leaves a gap of three that reads as zeros; the
    // size becomes 8 + 2 = 10.
    ASSERT_EQ(WriteFileAt(h, 8, "XY", 2, n), ERROR_SUCCESS);
    std::uint64_t size = 0;
    ASSERT_EQ(GetFileSize(h, size), ERROR_SUCCESS);
    EXPECT_EQ(size, 10u);

    char buf[16] = {};
    // Of the 16 bytes asked for, 10 - 3 = 7 exist: "lo", the three zeros and "XY".
    ASSERT_EQ(ReadFileAt(h, 3, buf, sizeof(buf), n), ERROR_SUCCESS);  // past the end: what is there
    EXPECT_EQ(std::string(buf, n), std::string("lo\0\0\0XY", 7));
    // A made-up count, so that the zero expected below has to be written by a call.
    n = 99;
    EXPECT_EQ(ReadFileAt(h, 10, buf, 1, n), ERROR_HANDLE_EOF);  // at the end: refused
    EXPECT_EQ(ReadFileAt(h, 1000, buf, 0, n), ERROR_SUCCESS);  // nothing asked, nothing refused
    EXPECT_EQ(n, 0u);

    EXPECT_EQ(SetFileEnd(h, 0), ERROR_SUCCESS);
    EXPECT_EQ(ReadFileAt(h, 0, buf, 1, n), ERROR_HANDLE_EOF);
    // SetFileEnd can also move the end outward, with no data written.
    EXPECT_EQ(SetFileEnd(h, 4096), ERROR_SUCCESS);
    ASSERT_EQ(GetFileSize(h, size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4096u);
    EXPECT_EQ(FlushFile(h), ERROR_SUCCESS);
    EXPECT_EQ(CloseFile(h), ERROR_SUCCESS);
    EXPECT_EQ(CloseFile(h), ERROR_INVALID_HANDLE);
}

TEST_F(File, AccessRightsBindTheHandle)
{
    FileHandle r = Open(kPath, kFileAccessRead, kShareReadWrite);
    FileHandle w = Open(kPath, kFileAccessWrite, kShareReadWrite);
    // Sharing nothing does not matter here: without data access the handle takes no part in the
    // share check, though r and w are open.
    FileHandle none = Open(kPath, 0, 0);
    char b = 'x';
    std::uint32_t n = 0;
    EXPECT_EQ(WriteFileAt(r, 0, &b, 1, n), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetFileEnd(r, 0), ERROR_ACCESS_DENIED);
    // Flushing counts as writing and needs write access.
    EXPECT_EQ(FlushFile(r), ERROR_ACCESS_DENIED);
    EXPECT_EQ(WriteFileAt(w, 0, &b, 1, n), ERROR_SUCCESS);
    EXPECT_EQ(ReadFileAt(w, 0, &b, 1, n), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFileAt(none, 0, &b, 1, n), ERROR_ACCESS_DENIED);
    std::uint64_t size = 0;
    EXPECT_EQ(GetFileSize(none, size), ERROR_SUCCESS);
    // The single byte comes from w. Reading the size needs no data access, so even this handle may
    // ask.
    EXPECT_EQ(size, 1u);
    for (FileHandle h : {r, w, none}) {
        CloseFile(h);
    }
}

TEST_F(File, ShareModesHoldBetweenHandles)
{
    // The first open must succeed; second is the result of the other open while the first handle
    // lives.
    struct Case {
        std::uint32_t access1, share1, access2, share2;
        Win32Error second;
    };
    // The check runs both ways: each handle's access must be allowed by the other's share mode. In
    // the fifth row the first handle allows everything, yet the second shares only reading while
    // the first one writes, so it is refused.
    const Case cases[] = {
        {kReadWrite, kShareReadWrite, kReadWrite, kShareReadWrite, ERROR_SUCCESS},
        {kReadWrite, 0, kFileAccessRead, kShareReadWrite, ERROR_SHARING_VIOLATION},
        {kFileAccessRead, kFileShareRead, kFileAccessRead, kFileShareRead, ERROR_SUCCESS},
        {kFileAccessRead, kFileShareRead, kFileAccessWrite, kShareReadWrite, ERROR_SHARING_VIOLATION},
        {kFileAccessWrite, kShareReadWrite, kFileAccessRead, kFileShareRead, ERROR_SHARING_VIOLATION},
        {0, 0, kReadWrite, 0, ERROR_SUCCESS},  // a handle without data access takes no part
        {kReadWrite, 0, 0, 0, ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        FileHandle first = Open(kPath, c.access1, c.share1);
        FileHandle second = kInvalidFileHandle;
        EXPECT_EQ(OpenFile(kPath, {c.access2, c.share2, FileDisposition::OpenExisting}, second), c.second)
            << std::hex << c.access1 << " " << c.share1 << " " << c.access2 << " " << c.share2;
        CloseFile(second);
        CloseFile(first);
    }
}

TEST_F(File, DeleteAndRenameRespectOpenHandles)
{
    const std::u16string other = u"C:\\Orvex\\ztfx\\d3d12\\y.log";
    FileHandle h = Open(kPath, kReadWrite, kShareReadWrite);
    // Sharing reads and writes is not enough; deleting and renaming need kFileShareDelete from the
    // open handle.
    EXPECT_EQ(DeleteFile(kPath), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(RenameFile(kPath, other, false), ERROR_SHARING_VIOLATION);
    CloseFile(h);
    h = Open(kPath, kReadWrite, kShareReadWrite | kFileShareDelete);
    // Works with the handle still open, since it now shares deletion.
    EXPECT_EQ(RenameFile(kPath, other, false), ERROR_SUCCESS);
    CloseFile(h);

    WriteText(LinuxOf(kPath), "new");
    // The target is there from the first rename; without the replace flag it is kept and the
    // source stays where it is.
    EXPECT_EQ(RenameFile(kPath, other, false), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(RenameFile(kPath, other, true), ERROR_SUCCESS);
    EXPECT_EQ(ReadText(LinuxOf(other)), "new");
    // The source was moved away by the call before, and replacing does not excuse a missing one.
    EXPECT_EQ(RenameFile(kPath, other, true), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(DeleteFile(other), ERROR_SUCCESS);
    EXPECT_EQ(DeleteFile(other), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DeleteFile(u"C:\\nowhere\\y.log"), ERROR_PATH_NOT_FOUND);
    // DeleteFile does not remove folders.
    EXPECT_EQ(DeleteFile(u"C:\\Orvex"), ERROR_ACCESS_DENIED);
}

TEST_F(File, OwnerOnlyCreationKeepsOthersOut)
{
    FileHandle h = kInvalidFileHandle;
    ASSERT_EQ(OpenFile(kPath, {kReadWrite, 0, FileDisposition::CreateNew, CreatePermissions::OwnerOnly}, h),
              ERROR_SUCCESS);
    CloseFile(h);
    ASSERT_EQ(CreateFolder(u"C:\\Orvex\\private", CreatePermissions::OwnerOnly), ERROR_SUCCESS);
    ASSERT_EQ(CreateFolder("C:\\Orvex\\shared"), ERROR_SUCCESS);
    // Reads the bits directly from Linux. The struct starts zeroed, so a failed stat yields 0,
    // which matches none of the modes expected.
    auto mode = [](std::u16string_view p) {
        struct stat st {};
        ::stat(LinuxOf(p).c_str(), &st);
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode(kPath), 0600u);
    EXPECT_EQ(mode(u"C:\\Orvex\\private"), 0700u);
    // The default folder mode is 0777 less the umask of 022, which gives 0755.
    EXPECT_EQ(mode(u"C:\\Orvex\\shared"), 0755u);
    EXPECT_EQ(CreateFolder(u"C:\\Orvex\\shared"), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(CreateFolder(u"C:\\none\\a"), ERROR_PATH_NOT_FOUND);
}

// A link at the name is refused when the caller asks, whatever it points to; without the option it is
// followed. Ownership and access of others are read from the name (not following a link) and from a
// handle, and a handle's file can be left to its owner alone.
TEST_F(File, LinksCanBeRefusedAndOwnershipIsReadAndRestricted)
{
    const std::u16string link = u"C:\\Orvex\\link.log";
    std::filesystem::create_directories(LinuxOf(u"C:\\Orvex"));
    WriteText(LinuxOf(kPath), "target");
    ::chmod(LinuxOf(kPath).c_str(), 0664);
    ASSERT_EQ(::symlink(LinuxOf(kPath).c_str(), LinuxOf(link).c_str()), 0);
    // A relative link is resolved from its own folder, so it points to C:\Orvex\missing, the path
    // checked below.
    ASSERT_EQ(::symlink("missing", LinuxOf(u"C:\\Orvex\\dangling.log").c_str()), 0);

    // OpenAlways is the telling choice, because following the dangling link could create its
    // target.
    FileOpenOptions refusing{kReadWrite, kShareReadWrite, FileDisposition::OpenAlways};
    refusing.refuseLinks = true;
    FileHandle h = kInvalidFileHandle;
    EXPECT_EQ(OpenFile(link, refusing, h), ERROR_CANT_RESOLVE_FILENAME);
    EXPECT_EQ(OpenFile(u"C:\\Orvex\\dangling.log", refusing, h), ERROR_CANT_RESOLVE_FILENAME);
    EXPECT_FALSE(std::filesystem::exists(LinuxOf(u"C:\\Orvex\\missing"))) << "nothing created through it";
    EXPECT_EQ(ReadText(LinuxOf(kPath)), "target");

    FileSecurity security;
    ASSERT_EQ(GetFileSecurity(link, security), ERROR_SUCCESS);
    EXPECT_TRUE(security.symbolicLink);
    ASSERT_EQ(GetFileSecurity(kPath, security), ERROR_SUCCESS);
    EXPECT_FALSE(security.symbolicLink);
    EXPECT_TRUE(security.ownedByUser);
    // Mode 0664 gives the group write permission, and that alone is enough, though everyone else
    // may only read.
    EXPECT_TRUE(security.othersMayWrite) << "group write";
    EXPECT_TRUE(security.othersMayAccess);
    EXPECT_EQ(GetFileSecurity(u"C:\\Orvex\\none.log", security), ERROR_FILE_NOT_FOUND);

    h = Open(link, kReadWrite, kShareReadWrite);  // followed
    // Acts on the file behind the handle. The link was followed at the open, so the target's mode
    // becomes 0600.
    ASSERT_EQ(RestrictToOwner(h), ERROR_SUCCESS);
    ASSERT_EQ(GetFileSecurity(h, security), ERROR_SUCCESS);
    EXPECT_TRUE(security.ownedByUser);
    EXPECT_FALSE(security.othersMayWrite);
    EXPECT_FALSE(security.othersMayAccess);
    struct stat st {};
    ASSERT_EQ(::stat(LinuxOf(kPath).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::chmod(LinuxOf(kPath).c_str(), 0755);
    // Asked again through the same handle, the answer follows the mode now on disk: 0755 lets
    // others read but not write.
    ASSERT_EQ(GetFileSecurity(h, security), ERROR_SUCCESS);
    EXPECT_FALSE(security.othersMayWrite);
    EXPECT_TRUE(security.othersMayAccess);
    InjectFileFailure(FileOp::SetSecurity, ERROR_ACCESS_DENIED);
    EXPECT_EQ(RestrictToOwner(h), ERROR_ACCESS_DENIED);
    ClearFileFailures();
    CloseFile(h);
}

TEST_F(File, HooksInjectFailuresAndLogCalls)
{
    // The text selects by path, so only x.log fails to write, while y.bin goes through the same
    // operation unharmed.
    InjectFileFailure(FileOp::Write, ERROR_DISK_FULL, u"x.log");
    InjectFileFailure(FileOp::Open, ERROR_ACCESS_DENIED, u"denied");
    FileHandle x = Open(kPath, kReadWrite, 0);
    FileHandle y = Open(u"C:\\Orvex\\y.bin", kReadWrite, 0);
    std::uint32_t n = 0;
    EXPECT_EQ(WriteFileAt(x, 0, "a", 1, n), ERROR_DISK_FULL);
    EXPECT_EQ(WriteFileAt(y, 0, "a", 1, n), ERROR_SUCCESS);
    FileHandle d = kInvalidFileHandle;
    EXPECT_EQ(OpenFile(u"C:\\denied.txt", {kReadWrite, 0, FileDisposition::OpenAlways}, d), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(std::filesystem::exists(LinuxOf(u"C:\\denied.txt")));  // failed before touching the disk
    // Only x and y count; the refused open left no handle.
    EXPECT_EQ(OpenFileCount(), 2);
    ClearFileFailures();
    EXPECT_EQ(WriteFileAt(x, 0, "a", 1, n), ERROR_SUCCESS);
    CloseFile(x);
    CloseFile(y);

    auto log = FileCallLog();
    // Two opens, two writes and the refused open come first in the log; the calls after them may
    // add more.
    ASSERT_GE(log.size(), 5u);
    // Access is logged in hex, followed by share mode and disposition.
    EXPECT_EQ(log[0], "open C:\\Orvex\\ztfx\\d3d12\\x.log c0000000 0 4");
    // A failed call ends with an arrow and its error number: 112 is ERROR_DISK_FULL, and the 5
    // below is ERROR_ACCESS_DENIED. Injected failures are logged like real ones.
    EXPECT_EQ(log[2], "write C:\\Orvex\\ztfx\\d3d12\\x.log 0 1 -> 112");
    EXPECT_EQ(log[4], "open C:\\denied.txt c0000000 0 4 -> 5");
    ClearFileCallLog();
    EXPECT_TRUE(FileCallLog().empty());
}

}  // namespace
}  // namespace platform

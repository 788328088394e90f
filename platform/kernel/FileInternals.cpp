/*
 * Keeps the process-wide table of open file handles and the helpers that calls on files share:
 * path mapping, error choice, status conversion, and the log and injected failures for tests. A
 * handle is a number that leads to a shared record, so a call in progress keeps its record alive
 * while another thread closes the handle. The table's mutex covers the map and the next number;
 * the recorder locks itself.
 */
#include "platform/kernel/FileInternals.h"

#include "platform/kernel/CallRecorder.h"
#include "platform/windows/Paths.h"
#include "platform/windows/WideString.h"

#include <iterator>
#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// FILE_READ_DATA / FILE_WRITE_DATA | FILE_APPEND_DATA, and GENERIC_ALL, count as data access too.
constexpr std::uint32_t kGenericAll = 0x10000000u;
constexpr std::uint32_t kReadBits = kFileAccessRead | kGenericAll | 0x1u;
constexpr std::uint32_t kWriteBits = kFileAccessWrite | kGenericAll | 0x2u | 0x4u;
constexpr std::uint32_t kDeleteBits = kFileAccessDelete | kGenericAll;

// openMutex is not recursive: FindOpenFile and OpenFileCount take it themselves, so calling them
// with LockOpenFiles held would deadlock. AddOpenFile, RemoveOpenFile and SharingConflict rely on
// the caller holding it.
struct FileTable {
    std::mutex openMutex;
    std::map<std::uint32_t, std::shared_ptr<detail::OpenFileRecord>> open;
    std::uint32_t next = 1;

    CallRecorder<FileOp> recorder;
};

FileTable& Files()
{
    static FileTable* table = new FileTable;  // never destroyed: handles may close during exit
    return *table;
}

constexpr const char* kOpNames[] = {
    "open",   "close",  "read",   "write", "size", "setend", "flush",
    "status", "delete", "rename", "mkdir", "list", "lock",   "unlock", "security", "setsecurity",
};
// This checks the count alone. LogFileCall indexes the names by the value of FileOp, so their
// order must follow the enum too.
static_assert(std::size(kOpNames) == static_cast<std::size_t>(FileOp::SetSecurity) + 1);

}  // namespace

namespace detail {

OpenFileRecord::~OpenFileRecord()
{
    // lockFd may be fd itself; closing that number twice could close a descriptor another thread
    // has just been given.
    if (lockFd >= 0 && lockFd != fd) {
        ::close(lockFd);
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

bool ReadsData(std::uint32_t access) { return (access & kReadBits) != 0; }
bool WritesData(std::uint32_t access) { return (access & kWriteBits) != 0; }

std::shared_ptr<OpenFileRecord> FindOpenFile(FileHandle file)
{
    auto& t = Files();
    std::lock_guard lock(t.openMutex);
    auto it = t.open.find(static_cast<std::uint32_t>(file));
    return it != t.open.end() ? it->second : nullptr;
}

std::unique_lock<std::mutex> LockOpenFiles() { return std::unique_lock(Files().openMutex); }

FileHandle AddOpenFile(std::shared_ptr<OpenFileRecord> file)
{
    auto& t = Files();
    // After 0xFFFFFFFF the counter wraps to 0, which is kInvalidFileHandle, so it is skipped, as
    // are numbers still in use: with handle 1 open, the next one is 2.
    while (t.next == 0 || t.open.count(t.next) != 0) {
        ++t.next;
    }
    std::uint32_t id = t.next++;
    t.open.emplace(id, std::move(file));
    return static_cast<FileHandle>(id);
}

std::shared_ptr<OpenFileRecord> RemoveOpenFile(FileHandle file)
{
    auto& t = Files();
    auto it = t.open.find(static_cast<std::uint32_t>(file));
    if (it == t.open.end()) {
        return nullptr;
    }
    // The reference is handed to the caller, so erasing the entry does not by itself close the
    // descriptors while the table is locked.
    auto f = std::move(it->second);
    t.open.erase(it);
    return f;
}

bool SharingConflict(dev_t device, ino_t inode, std::uint32_t access, std::uint32_t share)
{
    // Handles without data access neither check nor constrain sharing.
    auto dataAccess = [](std::uint32_t a) { return (a & (kReadBits | kWriteBits | kDeleteBits)) != 0; };
    auto denies = [](std::uint32_t a, std::uint32_t s) {
        return ((a & kReadBits) && !(s & kFileShareRead)) || ((a & kWriteBits) && !(s & kFileShareWrite)) ||
               ((a & kDeleteBits) && !(s & kFileShareDelete));
    };
    if (!dataAccess(access)) {
        return false;
    }
    for (const auto& [id, f] : Files().open) {
        // Sharing is tested both ways. If an open handle writes and a new one asks to read with
        // share 1 (read), the second test finds the write unshared and the open conflicts; with
        // share 3 (read and write) that test passes, and the open handle's own share must still
        // allow reading.
        if (f->device == device && f->inode == inode && dataAccess(f->access) &&
            (denies(access, f->share) || denies(f->access, share))) {
            return true;
        }
    }
    return false;
}

Win32Error ResolvePath(std::u16string_view path, std::string& linuxPath)
{
    // A NUL would end the path early at c_str() and name a different file.
    if (path.find(u'\0') != std::u16string_view::npos) {
        return ERROR_INVALID_NAME;
    }
    auto mapped = ToLinuxPath(path);
    if (!mapped) {
        return ERROR_PATH_NOT_FOUND;
    }
    linuxPath = std::move(*mapped);
    return ERROR_SUCCESS;
}

Win32Error MissingFileError(const std::string& linuxPath)
{
    auto slash = linuxPath.find_last_of('/');
    // The parent of /a/b.txt is /a; for /b the slash is at 0, and the cut would leave an empty
    // string, so the root is named outright.
    std::string parent = slash == 0 || slash == std::string::npos ? std::string("/") : linuxPath.substr(0, slash);
    struct stat st {};
    return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

Win32Error PathError(int error, const std::string& linuxPath)
{
    return error == ENOENT ? MissingFileError(linuxPath) : Win32ErrorFromErrno(error);
}

int StatusAt(int dirFd, const char* path, int flags, FileStatus& status)
{
    struct statx stx {};
    if (::statx(dirFd, path, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
        return errno;
    }
    auto fileTime = [](const struct statx_timestamp& t) { return FileTimeFromUnix(t.tv_sec, t.tv_nsec); };
    FileStatus s;
    s.exists = true;
    s.directory = S_ISDIR(stx.stx_mode);
    if (s.directory) {
        s.attributes = kFileAttributeDirectory;
    } else {
        // The owner's write bit alone decides read-only, whatever this process may do. A folder's
        // size stays at its default.
        s.attributes = (stx.stx_mode & S_IWUSR) ? kFileAttributeNormal : kFileAttributeReadOnly;
        s.size = stx.stx_size;
    }
    s.lastAccessTime = fileTime(stx.stx_atime);
    s.lastWriteTime = fileTime(stx.stx_mtime);
    // Not every file system records a birth time; the mask tells whether it was filled in, and the
    // last write time stands in when it was not.
    s.creationTime = (stx.stx_mask & STATX_BTIME) ? fileTime(stx.stx_btime) : s.lastWriteTime;
    // Assigned in one step at the end, so a failed statx leaves the caller's status as it was.
    status = s;
    return 0;
}

std::optional<Win32Error> InjectedFailure(FileOp op, std::u16string_view path)
{
    // Compared as UTF-8, the form InjectFileFailure stores the path part in.
    return Files().recorder.Injected(op, Utf16ToUtf8(path));
}

void LogFileCall(FileOp op, std::u16string_view path, const std::string& args, Win32Error result)
{
    std::string line = std::string(kOpNames[static_cast<int>(op)]) + " " + Utf16ToUtf8(path);
    Files().recorder.Record(args.empty() ? line : line + " " + args, result);
}

}  // namespace detail

void InjectFileFailure(FileOp op, Win32Error error, std::u16string_view pathPart)
{
    Files().recorder.Inject(op, error, Utf16ToUtf8(pathPart));
}

void ClearFileFailures() { Files().recorder.ClearFaults(); }

std::vector<std::string> FileCallLog() { return Files().recorder.Log(); }

void ClearFileCallLog() { Files().recorder.ClearLog(); }

int OpenFileCount()
{
    auto& t = Files();
    std::lock_guard lock(t.openMutex);
    return static_cast<int>(t.open.size());
}

}  // namespace platform

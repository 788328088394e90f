// Inside the file stand-in only: the table of open handles, path resolution, the stat conversion and
// the test hooks' bookkeeping, shared by File.cpp, FileLock.cpp, FileStatus.cpp and Folder.cpp.
#pragma once

#include "platform/kernel/File.h"
#include "platform/kernel/FileStatus.h"
#include "platform/kernel/FileTestHooks.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace platform::detail {

struct LockRegion {
    std::uint64_t start;
    std::uint64_t end;  // saturates at 2^64 - 1
    bool exclusive;
};

struct OpenFileRecord {
    int fd = -1;
    // The descriptor whose open file description carries this handle's locks: fd itself when it is
    // open for reading and writing (both lock kinds need that), else a read-write reopen made on
    // first lock. -1 until needed.
    int lockFd = -1;
    std::uint32_t access = 0;
    std::uint32_t share = 0;
    dev_t device = 0;
    ino_t inode = 0;
    std::u16string path;  // as the caller named it
    std::mutex mutex;     // guards lockFd and regions
    std::vector<LockRegion> regions;

    OpenFileRecord() = default;
    OpenFileRecord(const OpenFileRecord&) = delete;
    OpenFileRecord& operator=(const OpenFileRecord&) = delete;
    ~OpenFileRecord();
};

bool ReadsData(std::uint32_t access);
bool WritesData(std::uint32_t access);

std::shared_ptr<OpenFileRecord> FindOpenFile(FileHandle file);

// Held while a handle is opened or closed, or a name deleted or renamed, so that the sharing check
// and the change it guards are one step for this process.
std::unique_lock<std::mutex> LockOpenFiles();
// With LockOpenFiles held.
FileHandle AddOpenFile(std::shared_ptr<OpenFileRecord> file);
std::shared_ptr<OpenFileRecord> RemoveOpenFile(FileHandle file);
// With LockOpenFiles held: whether a new handle of the file (device, inode) with this access and
// share mode conflicts with the handles already open, by the Windows rules.
bool SharingConflict(dev_t device, ino_t inode, std::uint32_t access, std::uint32_t share);

// Windows binds reads and writes to the byte-range locks: ERROR_LOCK_VIOLATION when another handle
// holds part of the range exclusively (any lock, for a write) or this handle holds part of it shared
// (for a write).
Win32Error CheckLockedRange(OpenFileRecord& file, std::uint64_t offset, std::uint64_t size, bool write);

// The Linux path of a Windows path; ERROR_INVALID_NAME for one holding a NUL, ERROR_PATH_NOT_FOUND
// for forms that do not map.
Win32Error ResolvePath(std::u16string_view path, std::string& linuxPath);
// ERROR_FILE_NOT_FOUND when the folder of linuxPath exists, else ERROR_PATH_NOT_FOUND.
Win32Error MissingFileError(const std::string& linuxPath);
// Win32ErrorFromErrno, with ENOENT told apart as MissingFileError does.
Win32Error PathError(int error, const std::string& linuxPath);

// statx of a path relative to dirFd (AT_FDCWD for absolute paths; an empty path with AT_EMPTY_PATH
// for the descriptor itself). Returns 0 or the errno value.
int StatusAt(int dirFd, const char* path, int flags, FileStatus& status);

std::optional<Win32Error> InjectedFailure(FileOp op, std::u16string_view path);
void LogFileCall(FileOp op, std::u16string_view path, const std::string& args, Win32Error result);

// Runs one call: an injected failure stands in for the body; the call is logged with its result.
template <typename Body>
Win32Error RunFileCall(FileOp op, std::u16string_view path, const std::string& args, Body&& body)
{
    auto injected = InjectedFailure(op, path);
    Win32Error result = injected ? *injected : body();
    LogFileCall(op, path, args, result);
    return result;
}

// The same for a call on a handle; body takes the OpenFileRecord.
template <typename Body>
Win32Error RunHandleCall(FileOp op, FileHandle file, const std::string& args, Body&& body)
{
    std::shared_ptr<OpenFileRecord> f = FindOpenFile(file);
    if (!f) {
        LogFileCall(op, u"<invalid handle>", args, ERROR_INVALID_HANDLE);
        return ERROR_INVALID_HANDLE;
    }
    return RunFileCall(op, f->path, args, [&] { return body(*f); });
}

}  // namespace platform::detail

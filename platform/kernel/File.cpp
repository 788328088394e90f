/*
 * Opens, reads, writes, sizes, flushes and closes regular files on Linux with Windows results.
 * Public calls run their body through RunFileCall or RunHandleCall, which look up the handle, let
 * an injected failure replace the body and log the outcome. An open checks sharing against the
 * table of open handles and adds a record there; later calls work on that record's descriptor and
 * check its access bits where data is touched. Outputs are assigned on success alone.
 */
#include "platform/kernel/File.h"

#include "platform/kernel/FileInternals.h"
#include "platform/windows/WideString.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

using detail::OpenFileRecord;

namespace {

constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

std::string Hex(std::uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%x", v);
    return buf;
}

std::string RangeArgs(std::uint64_t offset, std::uint64_t size)
{
    return std::to_string(offset) + " " + std::to_string(size);
}

Win32Error OpenImpl(std::u16string_view path, const FileOpenOptions& o, FileHandle& file)
{
    std::string linuxPath;
    if (Win32Error e = detail::ResolvePath(path, linuxPath)) {
        return e;
    }
    bool reads = detail::ReadsData(o.access);
    bool writes = detail::WritesData(o.access);
    bool creates = o.disposition == FileDisposition::CreateNew || o.disposition == FileDisposition::CreateAlways ||
                   o.disposition == FileDisposition::OpenAlways;
    bool truncates =
        o.disposition == FileDisposition::CreateAlways || o.disposition == FileDisposition::TruncateExisting;
    // The range test catches numbers cast to the enum. Emptying through TruncateExisting needs
    // write access, and refusing here comes before anything on disk is touched.
    if (o.disposition < FileDisposition::CreateNew || o.disposition > FileDisposition::TruncateExisting ||
        (o.disposition == FileDisposition::TruncateExisting && !writes)) {
        return ERROR_INVALID_PARAMETER;
    }
    int flags = O_CLOEXEC | O_NOCTTY;
    if (reads && writes) {
        flags |= O_RDWR;
    } else if (writes) {
        // Locks may still need a read-write descriptor; LockDescriptor reopens the file for that,
        // so the flags here follow the access asked for.
        flags |= O_WRONLY;
    } else if (reads || creates || truncates) {
        // O_PATH ignores O_CREAT and O_TRUNC, so an open without data access that must create or
        // empty the file takes a read-only descriptor instead.
        flags |= O_RDONLY;
    } else {
        flags |= O_PATH;  // no data access: enough for the status of the handle
    }
    flags |= (creates ? O_CREAT : 0) | (o.disposition == FileDisposition::CreateNew ? O_EXCL : 0) |
             (truncates ? O_TRUNC : 0) | (o.refuseLinks ? O_NOFOLLOW : 0);

    // Held until the function returns, so no other open in this process can pass its own sharing
    // check between the check below and AddOpenFile.
    auto lock = detail::LockOpenFiles();
    struct stat st {};
    // lstat sees a link itself, while stat follows it, so the S_ISLNK test below can match only
    // with refuseLinks. Without it, a link to nothing counts as a missing file.
    bool exists = (o.refuseLinks ? ::lstat(linuxPath.c_str(), &st) : ::stat(linuxPath.c_str(), &st)) == 0;
    if (!exists && errno != ENOENT) {
        return detail::PathError(errno, linuxPath);
    }
    if (exists && S_ISLNK(st.st_mode)) {
        return ERROR_CANT_RESOLVE_FILENAME;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        return ERROR_ACCESS_DENIED;  // folders, and devices or pipes that could block an open
    }
    if (exists && o.disposition == FileDisposition::CreateNew) {
        return ERROR_FILE_EXISTS;
    }
    if (!exists && !creates) {
        return detail::MissingFileError(linuxPath);
    }
    // Checked before the open, which may already empty the file.
    if (exists && detail::SharingConflict(st.st_dev, st.st_ino, o.access, o.share)) {
        return ERROR_SHARING_VIOLATION;
    }
    // The mode counts just for a file this open creates, and the umask still cuts it: 0666 under a
    // umask of 022 gives 0644.
    mode_t mode = o.permissions == CreatePermissions::OwnerOnly ? 0600 : 0666;
    int fd = ::open(linuxPath.c_str(), flags, mode);
    if (fd < 0) {
        // EEXIST can still come from O_EXCL after the check above found nothing, for instance when
        // another process created the file in between.
        return errno == EEXIST ? ERROR_FILE_EXISTS : detail::PathError(errno, linuxPath);
    }
    // The identity is taken from the descriptor, because a file created just now had no status
    // before the open. The sharing check compares this device and inode, so two paths to one file
    // meet there.
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        return Win32ErrorFromErrno(e);
    }
    auto f = std::make_shared<OpenFileRecord>();
    f->fd = fd;
    f->access = o.access;
    f->share = o.share;
    f->device = st.st_dev;
    f->inode = st.st_ino;
    f->path = std::u16string(path);
    file = detail::AddOpenFile(std::move(f));
    return ERROR_SUCCESS;
}

}  // namespace

Win32Error OpenFile(std::u16string_view path, const FileOpenOptions& options, FileHandle& file)
{
    // The default options are logged as 80000000 1 3: access and share in hex, then the
    // disposition.
    std::string args = Hex(options.access) + " " + Hex(options.share) + " " +
                       std::to_string(static_cast<std::uint32_t>(options.disposition));
    return detail::RunFileCall(FileOp::Open, path, args, [&] { return OpenImpl(path, options, file); });
}

Win32Error OpenFile(std::string_view path, const FileOpenOptions& options, FileHandle& file)
{
    return OpenFile(Utf8ToUtf16(path), options, file);
}

Win32Error CloseFile(FileHandle file)
{
    return detail::RunHandleCall(FileOp::Close, file, {}, [&](OpenFileRecord&) {
        std::shared_ptr<OpenFileRecord> f;
        {
            auto lock = detail::LockOpenFiles();
            // Two threads closing one handle may both have found its record, but one of them
            // removes it; the other gets null here and reports ERROR_INVALID_HANDLE.
            f = detail::RemoveOpenFile(file);
        }
        // The descriptors close with the last reference, which a lock wait may hold a moment longer.
        return f ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    });
}

Win32Error ReadFileAt(FileHandle file, std::uint64_t offset, void* buffer, std::uint32_t size,
                      std::uint32_t& bytesRead)
{
    return detail::RunHandleCall(FileOp::Read, file, RangeArgs(offset, size), [&](OpenFileRecord& f) -> Win32Error {
        if (!detail::ReadsData(f.access)) {
            return ERROR_ACCESS_DENIED;
        }
        // A read of nothing succeeds at any offset, so this comes before the end-of-file and lock
        // checks.
        if (size == 0) {
            bytesRead = 0;
            return ERROR_SUCCESS;
        }
        // No file reaches past this limit, and the cast to off_t below could turn such an offset
        // negative.
        if (offset > kMaxOffset) {
            return ERROR_HANDLE_EOF;
        }
        if (Win32Error e = detail::CheckLockedRange(f, offset, size, false)) {
            return e;
        }
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::uint32_t done = 0;
        // pread may return less than asked, so it is repeated until size bytes are in or it
        // returns 0 at the end. For a 10-byte file, 8 bytes at offset 6 give 4, then 0, and
        // bytesRead is 4; at offset 10 the first call gives 0 and the read fails with
        // ERROR_HANDLE_EOF. An error midway fails the whole call, though the buffer may already
        // hold some bytes.
        while (done < size) {
            ssize_t n = ::pread(f.fd, out + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return Win32ErrorFromErrno(errno);
            }
            if (n == 0) {
                break;
            }
            done += static_cast<std::uint32_t>(n);
        }
        if (done == 0) {
            return ERROR_HANDLE_EOF;
        }
        bytesRead = done;
        return ERROR_SUCCESS;
    });
}

Win32Error WriteFileAt(FileHandle file, std::uint64_t offset, const void* data, std::uint32_t size,
                       std::uint32_t& bytesWritten)
{
    return detail::RunHandleCall(FileOp::Write, file, RangeArgs(offset, size), [&](OpenFileRecord& f) -> Win32Error {
        if (!detail::WritesData(f.access)) {
            return ERROR_ACCESS_DENIED;
        }
        // Subtracting size from the limit, rather than adding it to offset, keeps a huge offset
        // from wrapping round and passing the test.
        if (offset > kMaxOffset - size) {
            return ERROR_INVALID_PARAMETER;
        }
        if (Win32Error e = detail::CheckLockedRange(f, offset, size, true)) {
            return e;
        }
        const auto* in = static_cast<const std::uint8_t*>(data);
        std::uint32_t done = 0;
        while (done < size) {
            ssize_t n = ::pwrite(f.fd, in + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A return of 0 with bytes still to write ends the call as a full disk instead of
            // looping forever. Pieces written before a failure stay in the file, while
            // bytesWritten is left alone.
            if (n <= 0) {
                return n == 0 ? ERROR_DISK_FULL : Win32ErrorFromErrno(errno);
            }
            done += static_cast<std::uint32_t>(n);
        }
        bytesWritten = done;
        return ERROR_SUCCESS;
    });
}

Win32Error GetFileSize(FileHandle file, std::uint64_t& size)
{
    // No access check here: fstat also works on the O_PATH descriptor of a handle opened without
    // data access.
    return detail::RunHandleCall(FileOp::GetSize, file, {}, [&](OpenFileRecord& f) -> Win32Error {
        struct stat st {};
        if (::fstat(f.fd, &st) != 0) {
            return Win32ErrorFromErrno(errno);
        }
        size = static_cast<std::uint64_t>(st.st_size);
        return ERROR_SUCCESS;
    });
}

Win32Error SetFileEnd(FileHandle file, std::uint64_t size)
{
    return detail::RunHandleCall(FileOp::SetEnd, file, std::to_string(size), [&](OpenFileRecord& f) -> Win32Error {
        if (!detail::WritesData(f.access)) {
            return ERROR_ACCESS_DENIED;
        }
        // Tested before the cast, since a larger value could become a negative off_t.
        if (size > kMaxOffset) {
            return ERROR_INVALID_PARAMETER;
        }
        return ::ftruncate(f.fd, static_cast<off_t>(size)) == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(errno);
    });
}

Win32Error FlushFile(FileHandle file)
{
    return detail::RunHandleCall(FileOp::Flush, file, {}, [&](OpenFileRecord& f) -> Win32Error {
        if (!detail::WritesData(f.access)) {
            return ERROR_ACCESS_DENIED;
        }
        return ::fsync(f.fd) == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(errno);
    });
}

}  // namespace platform

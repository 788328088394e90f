/*
 * Reduces ownership and permission bits to four yes/no answers, for a path or for an open handle,
 * and can close a file to everyone but its owner. Each call passes a lambda with the system call
 * to a detail runner, and both readers share SecurityOf for the translation. They assign the
 * result only after the stat succeeds.
 */
#include "platform/kernel/FileSecurity.h"

#include "platform/kernel/FileInternals.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

FileSecurity SecurityOf(const struct stat& st)
{
    FileSecurity security;
    security.symbolicLink = S_ISLNK(st.st_mode);
    security.ownedByUser = st.st_uid == ::geteuid();
    // Mode 0640 gives false here but true for the next flag, since the group may read; 0620 gives
    // true for both.
    security.othersMayWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    security.othersMayAccess = (st.st_mode & (S_IRWXG | S_IRWXO)) != 0;
    return security;
}

}  // namespace

Win32Error GetFileSecurity(std::u16string_view path, FileSecurity& security)
{
    return detail::RunFileCall(FileOp::Security, path, {}, [&]() -> Win32Error {
        std::string linuxPath;
        if (Win32Error e = detail::ResolvePath(path, linuxPath)) {
            return e;
        }
        struct stat st {};
        // With stat the target would be examined and S_ISLNK could never hold.
        if (::lstat(linuxPath.c_str(), &st) != 0) {
            return detail::PathError(errno, linuxPath);
        }
        security = SecurityOf(st);
        return ERROR_SUCCESS;
    });
}

Win32Error GetFileSecurity(FileHandle file, FileSecurity& security)
{
    return detail::RunHandleCall(FileOp::Security, file, {}, [&](detail::OpenFileRecord& f) -> Win32Error {
        struct stat st {};
        if (::fstat(f.fd, &st) != 0) {
            return Win32ErrorFromErrno(errno);
        }
        security = SecurityOf(st);
        return ERROR_SUCCESS;
    });
}

Win32Error RestrictToOwner(FileHandle file)
{
    return detail::RunHandleCall(FileOp::SetSecurity, file, {}, [&](detail::OpenFileRecord& f) -> Win32Error {
        return ::fchmod(f.fd, S_IRUSR | S_IWUSR) == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(errno);
    });
}

}  // namespace platform

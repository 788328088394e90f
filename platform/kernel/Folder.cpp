/*
 * Deletes, renames, creates and lists names in folders through POSIX calls, with Windows error
 * codes and sharing rules. Each operation resolves its Windows path inside a detail::RunFileCall
 * lambda and then works on the Linux path. Delete and rename also take the open-files lock and ask
 * HeldAgainstDelete before they touch a name.
 */
#include "platform/kernel/Folder.h"

#include "platform/kernel/FileInternals.h"
#include "platform/windows/WideString.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::uint32_t kShareAll = kFileShareRead | kFileShareWrite | kFileShareDelete;

// Removing or replacing a name needs delete access to the file behind it.
bool HeldAgainstDelete(const struct stat& st)
{
    // Folders are exempt. For other files this asks whether an opener wanting delete access, and
    // itself sharing everything, would clash with a handle already open on the same device and
    // inode.
    return !S_ISDIR(st.st_mode) && detail::SharingConflict(st.st_dev, st.st_ino, kFileAccessDelete, kShareAll);
}

}  // namespace

Win32Error DeleteFile(std::u16string_view path)
{
    return detail::RunFileCall(FileOp::Delete, path, {}, [&]() -> Win32Error {
        std::string linuxPath;
        if (Win32Error e = detail::ResolvePath(path, linuxPath)) {
            return e;
        }
        // Stays in scope through the unlink, so the sharing check and the removal happen under one
        // hold of the lock.
        auto lock = detail::LockOpenFiles();
        struct stat st {};
        if (::lstat(linuxPath.c_str(), &st) != 0) {
            return detail::PathError(errno, linuxPath);
        }
        if (S_ISDIR(st.st_mode)) {
            return ERROR_ACCESS_DENIED;
        }
        if (HeldAgainstDelete(st)) {
            return ERROR_SHARING_VIOLATION;
        }
        return ::unlink(linuxPath.c_str()) == 0 ? ERROR_SUCCESS : detail::PathError(errno, linuxPath);
    });
}

Win32Error DeleteFile(std::string_view path) { return DeleteFile(Utf8ToUtf16(path)); }

Win32Error RenameFile(std::u16string_view from, std::u16string_view to, bool replaceExisting)
{
    std::string args = Utf16ToUtf8(to) + (replaceExisting ? " replace" : "");
    return detail::RunFileCall(FileOp::Rename, from, args, [&]() -> Win32Error {
        std::string source;
        std::string target;
        if (Win32Error e = detail::ResolvePath(from, source)) {
            return e;
        }
        if (Win32Error e = detail::ResolvePath(to, target)) {
            return e;
        }
        auto lock = detail::LockOpenFiles();
        struct stat st {};
        if (::lstat(source.c_str(), &st) != 0) {
            return detail::PathError(errno, source);
        }
        if (HeldAgainstDelete(st)) {
            return ERROR_SHARING_VIOLATION;
        }
        // Reuses st, as the source's data is no longer needed. If the target cannot be examined,
        // the rename below is still tried and its errno decides.
        if (::lstat(target.c_str(), &st) == 0) {
            if (!replaceExisting) {
                return ERROR_ALREADY_EXISTS;
            }
            if (S_ISDIR(st.st_mode) || HeldAgainstDelete(st)) {
                return ERROR_ACCESS_DENIED;
            }
        }
        // RENAME_NOREPLACE makes the kernel check again in the same step: another process may
        // create the target after the lstat above, and a plain rename would overwrite it.
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), replaceExisting ? 0 : RENAME_NOREPLACE) ==
            0) {
            return ERROR_SUCCESS;
        }
        int error = errno;
        // The source was found above, so ENOENT here normally means that the target's folder is
        // missing.
        return error == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(error);
    });
}

Win32Error CreateFolder(std::u16string_view path, CreatePermissions permissions)
{
    return detail::RunFileCall(FileOp::CreateFolder, path, {}, [&]() -> Win32Error {
        std::string linuxPath;
        if (Win32Error e = detail::ResolvePath(path, linuxPath)) {
            return e;
        }
        // The umask still removes bits: 0777 under umask 022 becomes 0755.
        if (::mkdir(linuxPath.c_str(), permissions == CreatePermissions::OwnerOnly ? 0700 : 0777) == 0) {
            return ERROR_SUCCESS;
        }
        int error = errno;
        return error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(error);
    });
}

Win32Error CreateFolder(std::string_view path, CreatePermissions permissions)
{
    return CreateFolder(Utf8ToUtf16(path), permissions);
}

Win32Error ListFolder(std::u16string_view path, std::vector<FolderEntry>& entries)
{
    return detail::RunFileCall(FileOp::ListFolder, path, {}, [&]() -> Win32Error {
        std::string linuxPath;
        if (Win32Error e = detail::ResolvePath(path, linuxPath)) {
            return e;
        }
        // O_DIRECTORY makes a plain file fail with ENOTDIR, which is reported as a missing path.
        int fd = ::open(linuxPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            int error = errno;
            return error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(error);
        }
        // On success dir owns fd and closedir closes it; only the failure branch closes fd itself,
        // after saving errno, which close may change.
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            int error = errno;
            ::close(fd);
            return Win32ErrorFromErrno(error);
        }
        std::vector<FolderEntry> found;
        while (const struct dirent* d = ::readdir(dir)) {
            std::string_view name = d->d_name;
            FileStatus status;
            // The lookup is relative to the open folder, so it does not depend on the folder's
            // path staying the same. Any failure skips the entry and the listing goes on.
            if (name == "." || name == ".." || detail::StatusAt(fd, d->d_name, 0, status) != 0) {
                continue;
            }
            found.push_back({Utf8ToUtf16(name), status.attributes, status.size, status.creationTime,
                             status.lastAccessTime, status.lastWriteTime});
        }
        ::closedir(dir);
        // readdir promises no order. The comparison is by UTF-16 code unit, so "B" comes before
        // "a".
        std::sort(found.begin(), found.end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
        // The caller's vector is replaced only here; an earlier return leaves its contents alone.
        entries = std::move(found);
        return ERROR_SUCCESS;
    });
}

}  // namespace platform

/*
 * Answers status questions by path or by handle, with detail::StatusAt doing the examination. A
 * path is tried as written first and only after ENOENT as a module name, so a real file ending in
 * .dll wins over the library it could stand for. The attribute calls fold every error into
 * kInvalidFileAttributes.
 */
#include "platform/kernel/FileStatus.h"

#include "platform/kernel/FileInternals.h"
#include "platform/kernel/Module.h"
#include "platform/windows/WideString.h"

#include <cerrno>

#include <fcntl.h>

namespace platform {

namespace {

// Z:\<folder>\ztd12umd32.dll stands for <folder>/libvanto_ryl9.so, a sibling x.dll for <folder>/x.so.
int ModuleFileStatus(const std::string& linuxPath, FileStatus& status)
{
    auto slash = linuxPath.find_last_of('/');
    std::string base = linuxPath.substr(slash + 1);
    // A bare ".dll" has no stem and is refused; "/a/x.DLL" passes and is looked up as "/a/x.so".
    if (base.size() <= 4 || !EqualsNoCase(std::string_view(base).substr(base.size() - 4), ".dll")) {
        return ENOENT;
    }
    std::string real = linuxPath.substr(0, slash + 1) + ModuleNameToLinux(base);
    return detail::StatusAt(AT_FDCWD, real.c_str(), 0, status);
}

}  // namespace

Win32Error GetFileStatus(std::u16string_view path, FileStatus& status)
{
    return detail::RunFileCall(FileOp::Status, path, {}, [&]() -> Win32Error {
        // Cleared before the path is resolved, so a failure there does not leave values from an
        // earlier call.
        status = FileStatus{};
        std::string linuxPath;
        if (Win32Error e = detail::ResolvePath(path, linuxPath)) {
            return e;
        }
        int error = detail::StatusAt(AT_FDCWD, linuxPath.c_str(), 0, status);
        if (error == ENOENT && ModuleFileStatus(linuxPath, status) == 0) {
            return ERROR_SUCCESS;
        }
        return error == 0 ? ERROR_SUCCESS : detail::PathError(error, linuxPath);
    });
}

Win32Error GetFileStatus(std::string_view path, FileStatus& status) { return GetFileStatus(Utf8ToUtf16(path), status); }

Win32Error GetFileStatus(FileHandle file, FileStatus& status)
{
    return detail::RunHandleCall(FileOp::Status, file, {}, [&](detail::OpenFileRecord& f) -> Win32Error {
        // The empty name with AT_EMPTY_PATH makes the descriptor itself the subject, so no module
        // name is tried here.
        int error = detail::StatusAt(f.fd, "", AT_EMPTY_PATH, status);
        return error == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(error);
    });
}

std::uint32_t GetFileAttributes(std::u16string_view path)
{
    FileStatus status;
    return GetFileStatus(path, status) == ERROR_SUCCESS ? status.attributes : kInvalidFileAttributes;
}

std::uint32_t GetFileAttributes(std::string_view path) { return GetFileAttributes(Utf8ToUtf16(path)); }

}  // namespace platform

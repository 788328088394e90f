// Files opened by Windows path (through the drive mapping of Paths.h). Every read and write names its
// own offset, in place of overlapped I/O; a handle has no file pointer. A failed call returns its
// Win32 error code and leaves its outputs alone.
//
// Windows share modes are honoured between the handles of this process (Linux has no such check
// between processes): an open whose access the other handles do not share, or that does not share
// what they hold, fails with ERROR_SHARING_VIOLATION.
#pragma once

#include "platform/windows/ErrorCodes.h"

#include <cstdint>
#include <string_view>

namespace platform {

enum class FileHandle : std::uint32_t {};
constexpr FileHandle kInvalidFileHandle{};

// Desired access, as CreateFile takes it.
constexpr std::uint32_t kFileAccessRead = 0x80000000u;    // GENERIC_READ
constexpr std::uint32_t kFileAccessWrite = 0x40000000u;   // GENERIC_WRITE
constexpr std::uint32_t kFileAccessDelete = 0x00010000u;  // DELETE
// Share mode.
constexpr std::uint32_t kFileShareRead = 1;
constexpr std::uint32_t kFileShareWrite = 2;
constexpr std::uint32_t kFileShareDelete = 4;

enum class FileDisposition : std::uint32_t {
    CreateNew = 1,         // fails with ERROR_FILE_EXISTS when the file exists
    CreateAlways = 2,      // creates, or empties an existing file
    OpenExisting = 3,      // fails with ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND when missing
    OpenAlways = 4,        // opens, or creates an empty file
    TruncateExisting = 5,  // opens and empties; needs write access
};

// Who may use a file or folder that a call creates (Windows security descriptors map to these).
enum class CreatePermissions {
    Default,    // as the process's umask allows
    OwnerOnly,  // 0600 for files, 0700 for folders
};

struct FileOpenOptions {
    std::uint32_t access = kFileAccessRead;
    std::uint32_t share = kFileShareRead;
    FileDisposition disposition = FileDisposition::OpenExisting;
    CreatePermissions permissions = CreatePermissions::Default;
    // A symbolic link at the name fails the open with ERROR_CANT_RESOLVE_FILENAME instead of being
    // followed (folder levels above the name are still followed).
    bool refuseLinks = false;
};

// A directory cannot be opened (ERROR_ACCESS_DENIED), as without backup semantics on Windows.
Win32Error OpenFile(std::u16string_view path, const FileOpenOptions& options, FileHandle& file);
Win32Error OpenFile(std::string_view path, const FileOpenOptions& options, FileHandle& file);
// Releases the handle and every byte-range lock it holds.
Win32Error CloseFile(FileHandle file);

// Reads up to size bytes at offset; fewer at the end of the file. A read of one byte or more that
// starts at or past the end fails with ERROR_HANDLE_EOF. A range another handle holds exclusively
// fails with ERROR_LOCK_VIOLATION.
Win32Error ReadFileAt(FileHandle file, std::uint64_t offset, void* buffer, std::uint32_t size,
                      std::uint32_t& bytesRead);
// Writes all size bytes at offset (the file grows as needed). A range that another handle has
// locked, or that this handle holds shared, fails with ERROR_LOCK_VIOLATION.
Win32Error WriteFileAt(FileHandle file, std::uint64_t offset, const void* data, std::uint32_t size,
                       std::uint32_t& bytesWritten);

Win32Error GetFileSize(FileHandle file, std::uint64_t& size);
// SetEndOfFile: the file ends at size (cut or zero-extended).
Win32Error SetFileEnd(FileHandle file, std::uint64_t size);
// FlushFileBuffers.
Win32Error FlushFile(FileHandle file);

}  // namespace platform

// What the driver asks of a file without opening it: existence, kind, size and times.
// A module file name such as Z:\<folder>\ztd12umd32.dll answers for the library it stands for
// (<folder>/libvanto_ryl9.so; a sibling "x.dll" for <folder>/x.so).
#pragma once

#include "platform/kernel/File.h"
#include "platform/kernel/FileTime.h"

#include <cstdint>
#include <string_view>

namespace platform {

constexpr std::uint32_t kFileAttributeReadOnly = 0x01;
constexpr std::uint32_t kFileAttributeDirectory = 0x10;
constexpr std::uint32_t kFileAttributeNormal = 0x80;
constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;

struct FileStatus {
    bool exists = false;
    bool directory = false;
    std::uint32_t attributes = kInvalidFileAttributes;
    std::uint64_t size = 0;
    // FILETIME (100-ns units since 1601). Creation is the birth time where the file system keeps it,
    // else the last write.
    std::uint64_t creationTime = 0;
    std::uint64_t lastAccessTime = 0;
    std::uint64_t lastWriteTime = 0;

    // Seconds since 1970, for the callers that read times that way.
    std::uint64_t LastWriteSeconds() const { return UnixSecondsFromFileTime(lastWriteTime); }
    std::uint64_t LastAccessSeconds() const { return UnixSecondsFromFileTime(lastAccessTime); }
};

// A missing file gives ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND when its folder is missing too)
// and a status whose exists is false.
Win32Error GetFileStatus(std::u16string_view path, FileStatus& status);
Win32Error GetFileStatus(std::string_view path, FileStatus& status);
Win32Error GetFileStatus(FileHandle file, FileStatus& status);

// GetFileAttributes: kInvalidFileAttributes when the path cannot be examined.
std::uint32_t GetFileAttributes(std::u16string_view path);
std::uint32_t GetFileAttributes(std::string_view path);

}  // namespace platform

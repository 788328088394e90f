// Operations on names in folders: delete, rename, folder creation and listing (the shader cache
// prunes its folder with these).
#pragma once

#include "platform/kernel/File.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Fails with ERROR_SHARING_VIOLATION while a handle of this process holds the file without
// kFileShareDelete, and with ERROR_ACCESS_DENIED for a folder.
Win32Error DeleteFile(std::u16string_view path);
Win32Error DeleteFile(std::string_view path);

// MoveFileEx within one drive. Without replaceExisting an existing target fails with
// ERROR_ALREADY_EXISTS.
Win32Error RenameFile(std::u16string_view from, std::u16string_view to, bool replaceExisting);

// CreateDirectory of one level: ERROR_ALREADY_EXISTS when the name exists, ERROR_PATH_NOT_FOUND
// when the parent folder is missing.
Win32Error CreateFolder(std::u16string_view path, CreatePermissions permissions = CreatePermissions::Default);
Win32Error CreateFolder(std::string_view path, CreatePermissions permissions = CreatePermissions::Default);

struct FolderEntry {
    std::u16string name;  // without folder
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    std::uint64_t creationTime = 0;  // FILETIME, as in FileStatus
    std::uint64_t lastAccessTime = 0;
    std::uint64_t lastWriteTime = 0;
};

// The entries of a folder, in name order, without "." and "..". An entry that vanishes while the
// folder is read is left out.
Win32Error ListFolder(std::u16string_view path, std::vector<FolderEntry>& entries);

}  // namespace platform

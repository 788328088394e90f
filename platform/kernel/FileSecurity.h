// Who owns a file or folder and who else may use it: the part of a security descriptor the driver
// reads and sets, mapped to POSIX ownership and permissions. "The user" is the process's effective
// user.
#pragma once

#include "platform/kernel/File.h"

#include <string_view>

namespace platform {

struct FileSecurity {
    bool symbolicLink = false;    // the name is a link (only the path form tells; the link is not followed)
    bool ownedByUser = false;     // the user owns it
    bool othersMayWrite = false;  // group or others may write it (in a folder: add and remove names)
    bool othersMayAccess = false; // group or others have any access
};

// The name as it stands: a final symbolic link is examined itself, not followed.
Win32Error GetFileSecurity(std::u16string_view path, FileSecurity& security);
Win32Error GetFileSecurity(FileHandle file, FileSecurity& security);

// Leaves the file to the user alone (read and write for the owner, 0600).
Win32Error RestrictToOwner(FileHandle file);

}  // namespace platform

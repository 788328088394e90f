// The process's package identity (GetCurrentApplicationUserModelId). A Linux process has none: the
// call answers APPMODEL_ERROR_NO_APPLICATION unless a test gives the process an identifier.
#pragma once

#include "platform/windows/ErrorCodes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// *length is the buffer's size in UTF-16 units on entry. With an identity: a buffer that is null or
// short gives ERROR_INSUFFICIENT_BUFFER and *length the units needed, terminator included; otherwise
// the identifier and its terminator are written, *length set to that count and 0 returned.
Win32Error GetCurrentApplicationUserModelId(std::uint32_t* length, char16_t* id);

// ---- Test hooks ----
// The identifier the process reports (nullopt: none).
void SetApplicationUserModelId(std::optional<std::u16string> id);
// Calls with a buffer fail with error while it is not ERROR_SUCCESS (the identity is seen, not read).
void SetApplicationUserModelIdReadFailure(Win32Error error);

}  // namespace platform

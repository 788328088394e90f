// Win32 error codes: what a failed platform call returns, as the driver's code reads them.
// They keep their Windows names so a reader can match them with the system's own text.
#pragma once

#include <cstdint>

namespace platform {

using Win32Error = std::uint32_t;

constexpr Win32Error ERROR_SUCCESS = 0;
constexpr Win32Error ERROR_FILE_NOT_FOUND = 2;
constexpr Win32Error ERROR_PATH_NOT_FOUND = 3;
constexpr Win32Error ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr Win32Error ERROR_ACCESS_DENIED = 5;
constexpr Win32Error ERROR_INVALID_HANDLE = 6;
constexpr Win32Error ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr Win32Error ERROR_INVALID_DATA = 13;
constexpr Win32Error ERROR_NOT_SAME_DEVICE = 17;
constexpr Win32Error ERROR_NO_MORE_FILES = 18;
constexpr Win32Error ERROR_WRITE_PROTECT = 19;
constexpr Win32Error ERROR_BAD_LENGTH = 24;
constexpr Win32Error ERROR_GEN_FAILURE = 31;
constexpr Win32Error ERROR_SHARING_VIOLATION = 32;
constexpr Win32Error ERROR_LOCK_VIOLATION = 33;
constexpr Win32Error ERROR_HANDLE_EOF = 38;
constexpr Win32Error ERROR_NOT_SUPPORTED = 50;
constexpr Win32Error ERROR_FILE_EXISTS = 80;
constexpr Win32Error ERROR_INVALID_PARAMETER = 87;
constexpr Win32Error ERROR_DISK_FULL = 112;
constexpr Win32Error ERROR_INSUFFICIENT_BUFFER = 122;
constexpr Win32Error ERROR_INVALID_NAME = 123;
constexpr Win32Error ERROR_DIR_NOT_EMPTY = 145;
constexpr Win32Error ERROR_NOT_LOCKED = 158;
constexpr Win32Error ERROR_ALREADY_EXISTS = 183;
constexpr Win32Error ERROR_FILENAME_EXCED_RANGE = 206;
constexpr Win32Error ERROR_MORE_DATA = 234;
constexpr Win32Error ERROR_NO_MORE_ITEMS = 259;
constexpr Win32Error ERROR_INVALID_ADDRESS = 487;
constexpr Win32Error ERROR_BADDB = 1009;
constexpr Win32Error ERROR_KEY_DELETED = 1018;
constexpr Win32Error ERROR_TIMEOUT = 1460;
constexpr Win32Error ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr Win32Error ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr Win32Error ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr Win32Error ERROR_CANT_RESOLVE_FILENAME = 1921;
constexpr Win32Error APPMODEL_ERROR_NO_APPLICATION = 15703;   // the process has no package identity

// The Win32 code closest to a Linux errno value (ERROR_GEN_FAILURE for the rest).
Win32Error Win32ErrorFromErrno(int error);

}  // namespace platform

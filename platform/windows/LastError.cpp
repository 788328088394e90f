/*
 * Holds one error value per thread, so threads never overwrite each other's.
 */
#include "platform/windows/LastError.h"

namespace platform {

namespace {
thread_local Win32Error lastError = ERROR_SUCCESS;
}  // namespace

Win32Error GetLastError() { return lastError; }

void SetLastError(Win32Error error) { lastError = error; }

}  // namespace platform

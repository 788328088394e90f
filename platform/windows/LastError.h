// The calling thread's last-error value (GetLastError / SetLastError). Each thread has its own, 0 at
// its start. The stand-ins that follow the Windows convention of reporting through it say so.
#pragma once

#include "platform/windows/ErrorCodes.h"

namespace platform {

Win32Error GetLastError();
void SetLastError(Win32Error error);

}  // namespace platform

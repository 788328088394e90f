// The current process, as the driver identifies itself to the kernel side (GetCurrentProcessId).
#pragma once

#include <cstdint>

namespace platform {

std::uint32_t CurrentProcessId();

}  // namespace platform

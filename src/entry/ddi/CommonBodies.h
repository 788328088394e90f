// Bodies that several tables share and that the table layouts themselves define.
#pragma once

#include "core/Core.h"

#include <cstddef>

namespace VANTO {

class Device;

namespace ddi {

// The plain private-size body: 12 bytes of handle memory, nothing asked of the video DLL. A null
// device reaches the device error route before it (and reports nothing: there is no device).
struct AnswerTwelveFn {
    std::size_t operator()(Device&, const void*) const noexcept { return 12; }
};
inline constexpr AnswerTwelveFn AnswerTwelve{};

// Entries 1 and 2 of the adapter's device-core tables by version: the address 16 bytes into the
// object a handle holds, or null when the handle or its object is null.
void* VANTO_STDCALL HandleAccessor(void* handle);

}  // namespace ddi
}  // namespace VANTO

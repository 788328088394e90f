// The runtime's adapter-information query as far as it reads registry values: a 32-bit value of the
// adapter's key, which the stand-in keeps in the platform registry under kAdapterRegistryKey.
#pragma once

#include "platform/runtime/CallbackTable.h"

#include <cstdint>
#include <string_view>

namespace platform::runtime {

// HKEY_LOCAL_MACHINE\<this>: the display adapter's driver key.
inline constexpr const char* kAdapterRegistryKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\0000";

// Serves QueryAdapterInfo (position 2): a registry query (kind 1, 552-byte record) reads the named
// REG_DWORD of the adapter key; a missing value, or one of another type, answers status 1. Other
// kinds and malformed requests answer E_INVALIDARG.
void ServeAdapterRegistry(AdapterCallbackTable& callbacks);

// Writes a REG_DWORD of the adapter key (creating the key).
void SetAdapterRegistryDword(std::string_view name, std::uint32_t value);

}  // namespace platform::runtime

// The driver's built-in knowledge of particular applications: by application id, workaround records
// switched on and filled, forced SIMD widths for particular shaders, and bits of the profile flag word.
// It runs right after identification, before anything comes from the registry or the profile DLL, so
// the settings words it reads still hold the record's values, its SIMD pairs win over the DLL's, and the
// DLL's flag entries can still change its bits.
#pragma once

#include "resources/DxgiFormat.h"

#include <cstdint>

namespace VANTO {

class ApplicationProfile;
struct AdapterEntry;

// Throws VANTO::Exception E_INVALIDARG for a handle holding no adapter, std::bad_alloc.
void ApplyBuiltInWorkarounds(ApplicationProfile& profile, const AdapterEntry* adapterHandle);

// The format rule: true (profile flag bit 18) when settings word 68 bit 9 is set, else when any of
// formats 24, 25 and 26 lacks capability bit 17 in capsOf.
bool FormatRuleWidens(bool settingsWord68Bit9, std::uint32_t (*capsOf)(DxgiFormat));

}  // namespace VANTO

// The adapter's application profile, built once per adapter open: it identifies the application,
// applies the driver's built-in adjustments for it, then finds the signed profile DLL through the
// encrypted per-application registry values, checks and loads it, negotiates with it and asks it for
// the application's parameters. A missing, refused or misbehaving DLL only means nothing comes from it.
// After construction the other subsystems read the members without locks; nothing writes them again.
#pragma once

#include "profiles/AppProfileDll.h"
#include "profiles/ApplicationIdentity.h"
#include "profiles/ProfileSettingRecord.h"
#include "profiles/ShaderOverrideTables.h"

#include <cstdint>

namespace VANTO {

struct AdapterEntry;

class ApplicationProfile {
public:
    // Runs the whole profile step for the adapter the handle holds. Throws VANTO::Exception E_INVALIDARG
    // for a null handle or one holding no adapter, std::bad_alloc for a failed allocation.
    explicit ApplicationProfile(const AdapterEntry* adapterHandle);
    ApplicationProfile(const ApplicationProfile&) = delete;
    ApplicationProfile& operator=(const ApplicationProfile&) = delete;

    // The profile flag word, which the compiler is handed whole (bit 18 widens some format capabilities).
    std::uint32_t Flags() const { return profileFlags; }
    void SetFlags(std::uint32_t flags) { profileFlags = flags; }

    // In construction order.
    ProfileSettingRecord workaround1;   // root descriptor-table binding
    ProfileSettingRecord workaround2;   // pipeline binding, draw, dispatch and indirect recording
    ProfileSettingRecord workaround3;   // desktop-compositor detection: device creation notifies the kernel
    bool workaround3Alternate = false;  // a second switch of workaround3: either one acts
    ProfileSettingRecord workaround4;   // draw, dispatch and command-list recording
    FormatListRecord workaround5;       // HiZFormatExclusions: depth resources of its formats get no HiZ
    ProfileSettingRecord workaround6;   // compute pipelines compile the older way
    ProfileSettingRecord workaround7;   // RtCompressionArrayLimit: flag-0x80 arrays get no RT compression
    ShaderSimdOverrideTable shaderSimdOverrides;   // shader compilation
    ShaderReplacementTable dynamicReplacements;    // shader creation
    AppProfileDll profileDll;
    ProfileSettingRecord workaround8;   // NoPlacedSurfaceCompression: placed resources get no compression
    std::uint32_t profileFlags = 0;
    ApplicationIdentity identity;

private:
    // The loader's steps, in order.
    void LoadProfileDll(const AdapterEntry* adapterHandle);
    void ApplyProfileSettings(const AdapterEntry* adapterHandle);
    // Kind 1: the DLL's forced SIMD values join the built-in ones; the table is on even when none came.
    void ApplyForcedSimdOverrides();
};

}  // namespace VANTO

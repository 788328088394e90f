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
#include "resources/DxgiFormat.h"

#include <cstdint>
#include <span>

namespace VANTO {

struct AdapterEntry;

// The per-application switches resource planning reads.
struct ResourceProfileSwitches {
    // HiZFormatExclusions: while on, depth resources of the listed formats get no hierarchical depth.
    bool hizFormatExclusions = false;
    std::span<const DxgiFormat> hizExcludedFormats;
    bool rtCompressionArrayLimit = false;       // arrays with resource flag 0x80 get no render-target compression
    bool noPlacedSurfaceCompression = false;    // placed resources get no surface compression
};

// The per-application switches a device reads at its creation.
struct DeviceProfileSwitches {
    bool legacyCompile = false;          // compute pipelines compile the older way
    std::uint8_t notification[2] = {};   // either set: device creation notifies the kernel driver
};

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

    const DeviceProfileSwitches& DeviceSwitches() const { return deviceSwitches_; }
    DeviceProfileSwitches& DeviceSwitches() { return deviceSwitches_; }
    const ResourceProfileSwitches& ResourceSwitches() const { return resourceSwitches_; }
    ResourceProfileSwitches& ResourceSwitches() { return resourceSwitches_; }

    // In construction order.
    ProfileSettingRecord workaround1;   // root descriptor-table binding
    ProfileSettingRecord workaround2;   // pipeline binding, draw, dispatch and indirect recording
    ProfileSettingRecord workaround3;   // desktop-compositor detection
    bool workaround3Alternate = false;  // a second switch of workaround3
    ProfileSettingRecord workaround4;   // draw, dispatch and command-list recording
    FormatListRecord workaround5;       // resource creation and allocation-info queries
    ProfileSettingRecord workaround6;   // compute pipeline compilation
    ProfileSettingRecord workaround7;   // resource creation and allocation-info queries
    ShaderSimdOverrideTable shaderSimdOverrides;   // shader compilation
    ShaderReplacementTable dynamicReplacements;    // shader creation
    AppProfileDll profileDll;
    ProfileSettingRecord workaround8;   // resource creation and allocation-info queries
    std::uint32_t profileFlags = 0;
    ApplicationIdentity identity;

private:
    // The loader's steps, in order.
    void ApplyBuiltInWorkarounds(const AdapterEntry* adapterHandle);
    void LoadProfileDll(const AdapterEntry* adapterHandle);
    void QueryProfileParameters();
    // Kind 1: the DLL's forced SIMD values join the built-in ones; the table is on even when none came.
    void ApplyForcedSimdOverrides();

    DeviceProfileSwitches deviceSwitches_;
    ResourceProfileSwitches resourceSwitches_;
};

}  // namespace VANTO

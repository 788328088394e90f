// The application-profile loader, a member of the adapter: it identifies the application, loads the
// signed profile DLL and overwrites bits of the settings block in the adapter's record copy. Until the
// profile code exists it leaves the settings as the caller passed them and every switch off.
#pragma once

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

class AppProfileLoader {
public:
    explicit AppProfileLoader(const AdapterEntry*) {}

    // The flag word the application's profile sets (bit 18 widens some format capabilities).
    std::uint32_t Flags() const { return flags_; }
    void SetFlags(std::uint32_t flags) { flags_ = flags; }

    const DeviceProfileSwitches& DeviceSwitches() const { return deviceSwitches_; }
    DeviceProfileSwitches& DeviceSwitches() { return deviceSwitches_; }
    const ResourceProfileSwitches& ResourceSwitches() const { return resourceSwitches_; }
    ResourceProfileSwitches& ResourceSwitches() { return resourceSwitches_; }

    // The per-shader overrides; disabled and empty until the profile fills them.
    const ShaderReplacementTable& ShaderReplacements() const { return shaderReplacements_; }
    ShaderReplacementTable& ShaderReplacements() { return shaderReplacements_; }
    const ForcedSimdTable& ForcedSimd() const { return forcedSimd_; }
    ForcedSimdTable& ForcedSimd() { return forcedSimd_; }

private:
    std::uint32_t flags_ = 0;
    DeviceProfileSwitches deviceSwitches_;
    ResourceProfileSwitches resourceSwitches_;
    ShaderReplacementTable shaderReplacements_;
    ForcedSimdTable forcedSimd_;
};

}  // namespace VANTO

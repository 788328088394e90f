// The application-profile loader, a member of the adapter: it identifies the application, loads the
// signed profile DLL and overwrites bits of the settings block in the adapter's record copy. Until the
// profile code exists it leaves the settings as the caller passed them and every switch off.
#pragma once

#include <cstdint>

namespace VANTO {

struct AdapterEntry;

class AppProfileLoader {
public:
    explicit AppProfileLoader(const AdapterEntry*) {}

    // The flag word the application's profile sets (bit 18 widens some format capabilities).
    std::uint32_t Flags() const { return flags_; }

    // Placed resources get no surface compression, and resources without their own allocation drop
    // their compression surfaces at binding on adapters that would keep them.
    bool NoPlacedSurfaceCompression() const { return noPlacedSurfaceCompression_; }
    void SetNoPlacedSurfaceCompression(bool on) { noPlacedSurfaceCompression_ = on; }

private:
    std::uint32_t flags_ = 0;
    bool noPlacedSurfaceCompression_ = false;
};

}  // namespace VANTO

// What the vendor extension's capability queries leave in the device, and whether they were answered.
#pragma once

#include <cstdint>

namespace VANTO {

class Device;

struct VendorExtensionState {
    std::uint32_t word0 = 0;
    std::uint64_t value = 0;
    std::uint32_t word1 = 0;
    std::uint8_t answered = 0;
    Device* device = nullptr;
};

}  // namespace VANTO

// The fake kernel driver's 48-bit GPU virtual-address space: canonical addresses (bit 47 repeated in
// bits 48-63), mappings of allocation pages, placed first-fit inside the range a caller allows.
// Nothing is ever placed below 4 GB or in the top 4 GB, where sign-extended 32-bit CPU addresses
// live: in CPU-page mode those serve as GPU addresses, and the two must never be confused.
#pragma once

#include "platform/ddi/DdiTypes.h"

#include <cstdint>
#include <map>
#include <optional>

namespace platform::runtime {

struct GpuMapping {
    std::uint64_t base = 0;
    std::uint64_t size = 0;
    ddi::D3DKMT_HANDLE allocation = 0;
    std::uint64_t allocationOffset = 0;  // byte offset of `base` inside the allocation
};

class GpuAddressSpace {
public:
    static constexpr std::uint64_t kPageSize = 4096;
    static constexpr std::uint64_t kLowest = 0x100000000ull;
    static constexpr std::uint64_t kLowHalfEnd = 0x0000800000000000ull;
    static constexpr std::uint64_t kHighHalfStart = 0xFFFF800000000000ull;
    static constexpr std::uint64_t kHighHalfEnd = 0xFFFFFFFF00000000ull;  // exclusive

    // Sign-extends bit 47: the canonical form of a 48-bit address field.
    static constexpr std::uint64_t Canonical(std::uint64_t address)
    {
        return (address & (1ull << 47)) ? (address | 0xFFFF000000000000ull) : (address & 0x0000FFFFFFFFFFFFull);
    }
    static constexpr bool IsCanonical(std::uint64_t address) { return Canonical(address) == address; }
    // A sign-extended 32-bit CPU address (CPU-page mode).
    static constexpr bool IsCpuAddress(std::uint64_t address)
    {
        return address < kLowest || address >= kHighHalfEnd;
    }

    // First fit of `size` bytes inside [minimum, maximum) (maximum 0: no limit), one free page kept
    // between mappings so an overrun never lands in a neighbour. Nullopt when there is no room.
    std::optional<std::uint64_t> Place(std::uint64_t minimum, std::uint64_t maximum, std::uint64_t size) const;
    // Whether [base, base + size) is page aligned, usable and free.
    bool CanPlaceAt(std::uint64_t base, std::uint64_t size) const;

    void Insert(const GpuMapping& mapping);
    void Remove(std::uint64_t base);
    // The mapping that holds an address, or null.
    const GpuMapping* Find(std::uint64_t address) const;

private:
    std::optional<std::uint64_t> PlaceIn(std::uint64_t low, std::uint64_t high, std::uint64_t size) const;

    std::map<std::uint64_t, GpuMapping> mappings_;  // by base
};

}  // namespace platform::runtime

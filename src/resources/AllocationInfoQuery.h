// The device-core allocation-info query (slot 75; 79 in the table of 0xC0002): how large and how
// aligned a resource will be, and in which texture layout, before it exists. One body per group of
// interface versions; they differ in the description size they copy and in the output record.
#pragma once

#include "resources/AllocationInfoRecord.h"

#include <cstdint>

namespace VANTO {

class Device;

// 0xC0050 from build 8: 88-byte descriptions.
void DdiCheckResourceAllocationInfo(Device& device, const void* description, std::uint32_t optimisationFlags,
                                    std::uint32_t alignmentRestriction, std::uint32_t visibleNodeMask, void* info);
// 0xC0046, and 0xC0050 below build 8: 80-byte descriptions.
void DdiCheckResourceAllocationInfoV46(Device& device, const void* description, std::uint32_t optimisationFlags,
                                       std::uint32_t alignmentRestriction, std::uint32_t visibleNodeMask, void* info);
// 0xC0014 to 0xC003C: 72-byte descriptions.
void DdiCheckResourceAllocationInfoV28(Device& device, const void* description, std::uint32_t optimisationFlags,
                                       std::uint32_t alignmentRestriction, std::uint32_t visibleNodeMask, void* info);
// 0xC0002 and 0xC000A: 72-byte descriptions, a 64-bit restriction and the 56-byte record.
void DdiCheckResourceAllocationInfoLegacy(Device& device, const void* description, std::uint32_t optimisationFlags,
                                          std::uint64_t alignmentRestriction, std::uint32_t visibleNodeMask,
                                          void* info);

// An alignment above a non-zero restriction becomes the restriction.
void RestrictAlignments(AllocationInfoRecord& record, std::uint64_t restriction);

}  // namespace VANTO

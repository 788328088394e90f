#include "resources/AllocationInfoQuery.h"

#include "core/Exception.h"
#include "entry/device/ThreadRequests.h"
#include "resources/SurfacePlanning.h"

#include <cstring>

namespace VANTO {

namespace {

// The query's answer for the description the runtime passed (descriptionBytes of it are read). The
// caller's width loses its extension-heap marker; a resource request pending on this thread changes
// the mip levels without being taken.
AllocationInfoRecord QueryAllocationInfo(Device& device, const void* description, std::size_t descriptionBytes,
                                         std::uint32_t optimisationFlags, std::uint64_t alignmentRestriction)
{
    if (description == nullptr) {
        Throw(E_INVALIDARG);
    }
    // The runtime's own description keeps the cleared marker, as resource creation clears it too.
    auto* caller = static_cast<unsigned char*>(const_cast<void*>(description));
    constexpr std::size_t widthOffset = offsetof(ResourceArgs, width);
    std::uint64_t width;
    std::memcpy(&width, caller + widthOffset, sizeof width);
    if (width & platform::ddi::kExtensionHeapMarker) {
        width &= ~platform::ddi::kExtensionHeapMarker;
        std::memcpy(caller + widthOffset, &width, sizeof width);
    }

    ResourceArgs copy{};
    std::memcpy(&copy, description, descriptionBytes);
    if (const std::optional<std::uint16_t> mips = PeekResourceRequestMipLevels()) {
        copy.mipLevels = *mips;
    }

    AllocationInfoRecord record = PlanResourceSurfacesTemporary(copy, PlanningEnvironmentOf(device), optimisationFlags);
    RestrictAlignments(record, alignmentRestriction);
    return record;
}

template <std::size_t DescriptionBytes>
void CheckNewer(Device& device, const void* description, std::uint32_t optimisationFlags,
                std::uint32_t alignmentRestriction, void* info)
{
    if (info == nullptr) {
        Throw(E_INVALIDARG);
    }
    // Whatever fails from here on, the runtime reads zeros.
    std::memset(info, 0, sizeof(AllocationInfoRecord));
    const AllocationInfoRecord record =
        QueryAllocationInfo(device, description, DescriptionBytes, optimisationFlags, alignmentRestriction);
    std::memcpy(info, &record, sizeof record);
}

}  // namespace

void RestrictAlignments(AllocationInfoRecord& record, std::uint64_t restriction)
{
    if (restriction == 0) {
        return;
    }
    for (std::uint32_t* alignment : {&record.resourceDataAlignment, &record.additionalDataAlignment}) {
        if (*alignment > restriction) {
            *alignment = static_cast<std::uint32_t>(restriction);
        }
    }
}

void DdiCheckResourceAllocationInfo(Device& device, const void* description, std::uint32_t optimisationFlags,
                                    std::uint32_t alignmentRestriction, std::uint32_t, void* info)
{
    CheckNewer<platform::ddi::kResourceArgsSize88>(device, description, optimisationFlags, alignmentRestriction, info);
}

void DdiCheckResourceAllocationInfoV46(Device& device, const void* description, std::uint32_t optimisationFlags,
                                       std::uint32_t alignmentRestriction, std::uint32_t, void* info)
{
    CheckNewer<platform::ddi::kResourceArgsSize80>(device, description, optimisationFlags, alignmentRestriction, info);
}

void DdiCheckResourceAllocationInfoV28(Device& device, const void* description, std::uint32_t optimisationFlags,
                                       std::uint32_t alignmentRestriction, std::uint32_t, void* info)
{
    CheckNewer<platform::ddi::kResourceArgsSize72>(device, description, optimisationFlags, alignmentRestriction, info);
}

void DdiCheckResourceAllocationInfoLegacy(Device& device, const void* description, std::uint32_t optimisationFlags,
                                          std::uint64_t alignmentRestriction, std::uint32_t, void* info)
{
    if (info == nullptr) {
        Throw(E_INVALIDARG);
    }
    std::memset(info, 0, sizeof(LegacyAllocationInfoRecord));
    const LegacyAllocationInfoRecord record = ToLegacyRecord(QueryAllocationInfo(
        device, description, platform::ddi::kResourceArgsSize72, optimisationFlags, alignmentRestriction));
    std::memcpy(info, &record, sizeof record);
}

}  // namespace VANTO

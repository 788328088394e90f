// Resource surface planning as resource creation and the allocation-info query use it: which surfaces
// a resource consists of, their layout objects, sizes, offsets and alignments, and the allocation
// information that results. The kept form leaves its layout objects with the resource; the temporary
// form only answers the allocation information and destroys what it made.
#pragma once

#include "resources/AllocationInfoRecord.h"
#include "resources/LayoutClient.h"
#include "resources/SurfaceRequests.h"
#include "resources/memory/BufferChunk.h"

#include <array>
#include <cstdint>

namespace VANTO {

class Device;

// One surface of a resource: planning fills the chunk's layout object and size and the offset in the
// resource's memory; binding gives it its GPU address.
struct SurfaceRecord {
    BufferChunk chunk;
    std::uint64_t offset = 0;
};
static_assert(sizeof(SurfaceRecord) == 80 && offsetof(SurfaceRecord, offset) == 72);

struct ResourceSurfaces {
    SurfaceRecord main;
    std::array<SurfaceRecord, kMaxExtraPlanes> planes{};   // layout objects of the planes after the first
    std::uint32_t planeCount = 0;
    std::uint32_t auxMask = 0;                              // kAux* bits
    std::array<SurfaceRecord, kAuxSlotCount> aux{};         // by AuxSlot; a shared one holds the main layout object
    bool cpuAccessible = false;
    AllocationInfoRecord allocationInfo{};
};

// What planning needs of the device and its adapter.
struct PlanningEnvironment {
    LayoutClient* client = nullptr;
    std::uint32_t interface = 0;                  // the negotiated interface
    PlanningSwitches switches;
    // The arguments of the library's address reservation for reserved resources.
    std::uint32_t runtimeAdapter = 0;
    Device* device = nullptr;
    LayoutServiceCallback serviceCallback = nullptr;
};

PlanningEnvironment PlanningEnvironmentOf(Device& device);

// The creation facts that the kept form plans with.
struct ResourceCreationFlags {
    bool reserved = false;
    bool primary = false;                         // the heap has PrimaryHeapFlag
    bool cpuNotAvailable = false;
};

// Plans a resource with layout objects it keeps: fills every record, the mask, the CPU-accessible byte
// and the allocation information. When the library cannot lay the main surface out, nothing is kept
// (the main record has no layout object) and the creation's size checks fail it. Other failures release
// what was made and throw: E_OUTOFMEMORY for a surface the library cannot lay out, an address that
// cannot be reserved, or sizes beyond 64 bits.
void PlanResourceSurfaces(ResourceSurfaces& surfaces, const ResourceArgs& description, const PlanningEnvironment& env,
                          const ResourceCreationFlags& flags, std::uint32_t sessionProtection, bool sessionGiven);

// Plans with the inputs of the allocation-info query (not reserved, CPU not available, no session,
// primary only for optimisation flag 4) on layout objects it destroys again. All zero when the library
// cannot lay the resource out.
AllocationInfoRecord PlanResourceSurfacesTemporary(const ResourceArgs& description, const PlanningEnvironment& env,
                                                   std::uint32_t optimisationFlags);

// Destroys every layout object of the records once (a shared record holds the main one) and empties them.
void DestroySurfaceLayouts(ResourceSurfaces& surfaces, LayoutClient* client);

}  // namespace VANTO

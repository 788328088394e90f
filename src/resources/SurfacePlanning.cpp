/*
 * Plans the surfaces of a resource: a description becomes layout requests, each request a layout
 * object, and PlaceSurfaces turns their sizes and alignments into offsets and an allocation
 * record. PlanResourceSurfaces hands the objects over to the caller's ResourceSurfaces, while
 * PlanResourceSurfacesTemporary keeps just the record and lets the objects go. Until the handover
 * a guard owns the objects, so a failure on the way destroys whatever exists.
 * DestroySurfaceLayouts is the counterpart for objects that were handed over. Auxiliary surfaces
 * are either separate, with an object of their own, or shared, lying inside the main layout.
 */
#include "resources/SurfacePlanning.h"

#include "core/Exception.h"
#include "resources/FormatInfoTable.h"
#include "resources/LayoutObjects.h"
#include "resources/ResourceInfo.h"

#include <optional>

namespace VANTO {

namespace {

// The size kind used for the main layout, planes and separate auxiliary surfaces alike, so that
// placement and surface records agree.
constexpr std::uint32_t kSizeAllocation = 3;
// Auxiliary parts of a main layout object, by kind.
constexpr std::uint32_t kKindColourCompression = 1;
constexpr std::uint32_t kKindClearColour = 4;
constexpr std::uint32_t kKindHierarchicalDepth = 6;
// Indexed by auxiliary slot, so the order has to follow the slot constants. PlaceSurfaces uses it
// to ask the main layout about a shared surface.
constexpr std::uint32_t kSharedKinds[kAuxSlotCount] = {kKindHierarchicalDepth, 0, kKindColourCompression,
                                                       kKindClearColour};
// Bit of the optimisation flags that makes temporary planning treat the resource as a primary;
// full planning takes this from the creation flags.
constexpr std::uint32_t kOptimisationPrimary = 0x4;

// The layout objects of one planning run; the shared slots and absent surfaces hold none.
struct LayoutObjects {
    ResourceInfo* main = nullptr;
    std::array<ResourceInfo*, kMaxExtraPlanes> planes{};
    std::array<ResourceInfo*, kAuxSlotCount> aux{};

    // Runs over empty entries too, so it relies on DestroyLayoutObject taking null. Clearing each
    // pointer keeps a second call from destroying an object twice.
    void Destroy(LayoutClient* client) noexcept
    {
        for (ResourceInfo*& p : aux) {
            DestroyLayoutObject(client, p);
            p = nullptr;
        }
        for (ResourceInfo*& p : planes) {
            DestroyLayoutObject(client, p);
            p = nullptr;
        }
        DestroyLayoutObject(client, main);
        main = nullptr;
    }
};

// Destroys a run's objects unless they were handed over.
class LayoutObjectsGuard {
public:
    // Holds a reference, so objects stored after construction are covered as well. The guard must
    // be declared after the LayoutObjects it watches, so that it is destroyed first.
    LayoutObjectsGuard(LayoutObjects& objects, LayoutClient* client) : objects_(objects), client_(client) {}
    ~LayoutObjectsGuard()
    {
        if (!released_) {
            objects_.Destroy(client_);
        }
    }
    void Release() { released_ = true; }

private:
    LayoutObjects& objects_;
    LayoutClient* client_;
    bool released_ = false;
};

ResourceInfo* Create(LayoutClient* client, LayoutRequest& request)
{
    // Completes the request in place before it goes to the library, so the caller's request may be
    // changed. Callers test the result for null, which means the layout could not be made.
    FinishLayoutRequest(request);
    return CreateLayoutObject(client, request);
}

// The main layout first, then the planes, then every auxiliary surface with a request of its own.
// False when one of the planes or auxiliary surfaces cannot be laid out.
bool CreateOtherLayouts(LayoutClient* client, SurfaceRequests& requests, LayoutObjects& objects)
{
    // A failure leaves the objects made so far in place; the caller's guard destroys them.
    for (std::uint32_t p = 0; p < requests.planeCount; ++p) {
        objects.planes[p] = Create(client, requests.planes[p]);
        if (objects.planes[p] == nullptr) {
            return false;
        }
    }
    for (unsigned slot = 0; slot < kAuxSlotCount; ++slot) {
        SurfaceRequests::Aux& aux = requests.aux[slot];
        // A shared surface lies inside the main layout and gets no object, so its entry stays
        // null. PlaceSurfaces and PlanResourceSurfaces count on that.
        if (aux.present && !aux.shared) {
            objects.aux[slot] = Create(client, aux.request);
            if (objects.aux[slot] == nullptr) {
                return false;
            }
        }
    }
    return true;
}

// Returns nullopt instead of a wrapped sum, so that an oversized resource cannot end up with a
// small size.
std::optional<std::uint64_t> Add(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return std::nullopt;
    }
    return sum;
}

// Rounds up to a multiple of any alignment, not just a power of two: 100 at 64 gives 163 / 64 = 2,
// so 128. Alignments 0 and 1 return the value as it is, which also avoids dividing by zero.
std::optional<std::uint64_t> AlignUp(std::uint64_t value, std::uint64_t alignment)
{
    if (alignment <= 1) {
        return value;
    }
    const std::optional<std::uint64_t> padded = Add(value, alignment - 1);
    if (!padded) {
        return std::nullopt;
    }
    return *padded / alignment * alignment;
}

// Where each surface lies and what the resource needs in all.
struct Placement {
    // Size of the main layout object itself. It keeps this value for standard swizzle, where the
    // record's resourceDataSize is replaced by the standard size.
    std::uint64_t mainSize = 0;
    std::array<std::uint64_t, kAuxSlotCount> offset{};
    std::array<std::uint64_t, kAuxSlotCount> size{};
    AllocationInfoRecord record{};
};

// Nullopt when the sizes do not fit 64 bits.
std::optional<Placement> PlaceSurfaces(const ResourceArgs& description, const SurfaceRequests& requests,
                                       const LayoutObjects& objects)
{
    Placement place;
    AllocationInfoRecord& r = place.record;
    const ResourceInfo& main = *objects.main;
    place.mainSize = main.GetSize(kSizeAllocation);
    r.resourceDataSize = place.mainSize;
    r.resourceDataAlignment = main.BaseAlignment();
    r.additionalHeaderAlignment = 1;
    // Starting value: 1 without auxiliary surfaces, otherwise the main alignment, which stays in
    // force when all auxiliary surfaces are shared.
    r.additionalDataAlignment = requests.auxMask == 0 ? 1 : r.resourceDataAlignment;

    // Separate surfaces one behind the other, each at its own alignment.
    std::uint64_t end = place.mainSize;
    for (unsigned slot = 0; slot < kAuxSlotCount; ++slot) {
        const ResourceInfo* layout = objects.aux[slot];
        if (layout == nullptr) {
            continue;
        }
        const std::uint64_t size = layout->GetSize(kSizeAllocation);
        const std::uint32_t alignment = layout->BaseAlignment();
        // Two running totals are kept: end is the true end of the last surface, while
        // additionalDataSize leaves out the main surface and is padded after each addition. With a
        // main size of 100000 and a 5000-byte surface aligned to 4096, the offset is 102400, end
        // is 107400 and additionalDataSize is 8192.
        const std::optional<std::uint64_t> offset = AlignUp(end, alignment);
        const std::optional<std::uint64_t> next = offset ? Add(*offset, size) : std::nullopt;
        const std::optional<std::uint64_t> grown = Add(r.additionalDataSize, size);
        const std::optional<std::uint64_t> additional = grown ? AlignUp(*grown, alignment) : std::nullopt;
        if (!next || !additional) {
            return std::nullopt;
        }
        place.offset[slot] = *offset;
        place.size[slot] = size;
        end = *next;
        r.additionalDataSize = *additional;
        // The clear colour surface does not affect the reported alignment; the last other separate
        // surface decides it.
        if (slot != kSlotClearColour) {
            r.additionalDataAlignment = alignment;
        }
    }
    // Surfaces inside the main one: the main layout object says where.
    for (unsigned slot = 0; slot < kAuxSlotCount; ++slot) {
        // Shared surfaces add nothing to additionalDataSize, because their bytes are already part
        // of the main size.
        if (requests.aux[slot].present && requests.aux[slot].shared) {
            place.offset[slot] = main.GetAuxSurfaceOffset(kSharedKinds[slot]);
            place.size[slot] = main.GetAuxSurfaceSize(kSharedKinds[slot]);
        }
    }

    const std::uint32_t bits = GetFormatInfo(description.format).BitsPerElement();
    r.textureLayout = DeriveTextureLayout(main.Flags(0), main.Flags(2), main.Flags(3), description.layout,
                                          LayoutTypeOf(description), bits);

    // Standard swizzle: the resource is as large as its planes in that layout, and the surfaces behind
    // it move by the difference.
    if (description.layout == kTextureLayoutStandardSwizzle64K) {
        std::optional<std::uint64_t> standard = main.GetStandardLayoutSize();
        for (std::uint32_t p = 0; p < requests.planeCount && standard; ++p) {
            standard = Add(*standard, objects.planes[p]->GetStandardLayoutSize());
        }
        if (!standard) {
            return std::nullopt;
        }
        if (*standard != place.mainSize) {
            for (std::uint64_t& offset : place.offset) {
                // Absent slots have offset 0 and must stay there.
                if (offset != 0) {
                    // Adding first and subtracting afterwards lets unsigned arithmetic shift
                    // either way. With a main size of 0x20000 and a standard size of 0x30000,
                    // offset 0x20000 moves to 0x50000 - 0x20000 = 0x30000. The check rejects a
                    // shift that would go below zero.
                    const std::optional<std::uint64_t> moved = Add(offset, *standard);
                    if (!moved || *moved < place.mainSize) {
                        return std::nullopt;
                    }
                    offset = *moved - place.mainSize;
                }
            }
        }
        r.resourceDataSize = *standard;
    }

    // Every transition byte gets the same value: 0xFF for layouts in the driver's own number
    // range, 0 for the others.
    const std::uint8_t swizzle = r.textureLayout >= kFirstDriverTextureLayout ? 0xFF : 0;
    for (std::uint8_t& b : r.swizzleTransition) {
        b = swizzle;
    }
    return place;
}

// Pairs the library's reserve and release calls with the same environment and argument order. It
// has no destructor that releases, so a caller has to undo a reservation itself. The environment
// is held by reference and must outlive this object.
class AddressReservation {
public:
    explicit AddressReservation(const PlanningEnvironment& env) : env_(env) {}

    bool Reserve(ResourceInfo* layout)
    {
        // The library gets zeroed buffers on each call, and their contents are dropped afterwards;
        // nothing carries over from a reserve to its release.
        Scratch s;
        return env_.client->ReserveLayoutAddress(env_.runtimeAdapter, env_.device, s.first, s.second, layout,
                                                 env_.serviceCallback, 0);
    }
    void Release(ResourceInfo* layout)
    {
        Scratch s;
        env_.client->ReleaseLayoutAddress(env_.runtimeAdapter, env_.device, s.first, s.second, layout,
                                          env_.serviceCallback, 0);
    }

private:
    struct Scratch {
        alignas(8) std::uint8_t first[24] = {};
        alignas(8) std::uint8_t second[28] = {};
    };
    const PlanningEnvironment& env_;
};

// Fills what both planning functions share; each of them then sets the flags that differ.
PlanningInputs InputsFor(const PlanningEnvironment& env)
{
    PlanningInputs in;
    in.interface = env.interface;
    in.switches = env.switches;
    return in;
}

// Leaves the chunk's GPU address at its default; full planning fills it in later for layouts with
// a reserved address.
SurfaceRecord Record(ResourceInfo* layout, std::uint64_t size, std::uint64_t offset)
{
    SurfaceRecord record;
    record.chunk.layout = layout;
    record.chunk.size = static_cast<std::uint32_t>(size);
    record.offset = offset;
    return record;
}

}  // namespace

// Plans the surfaces and gives the caller ownership of their layout objects. Failures after the
// main layout exists throw E_OUTOFMEMORY and leave no layout in the output, since the records are
// written last.
void PlanResourceSurfaces(ResourceSurfaces& surfaces, const ResourceArgs& description, const PlanningEnvironment& env,
                          const ResourceCreationFlags& flags, std::uint32_t sessionProtection, bool sessionGiven)
{
    PlanningInputs in = InputsFor(env);
    in.reserved = flags.reserved;
    in.primary = flags.primary;
    in.cpuNotAvailable = flags.cpuNotAvailable;
    in.sessionProtection = sessionProtection;
    in.sessionGiven = sessionGiven;
    in.placedFlag = description.placement.pDrvPrivate != nullptr;
    in.padTo64 = true;
    SurfaceRequests requests = BuildSurfaceRequests(description, in);

    // Clears the output before anything can be laid out. The old layout pointers are overwritten
    // without being destroyed, so the caller must not pass surfaces that still own objects.
    surfaces = ResourceSurfaces{};
    surfaces.cpuAccessible = !flags.cpuNotAvailable;
    LayoutObjects objects;
    objects.main = Create(env.client, requests.main);
    // This failure does not throw: the caller gets surfaces without a main layout and has to test
    // for that.
    if (objects.main == nullptr) {
        return;
    }
    LayoutObjectsGuard guard(objects, env.client);
    if (!CreateOtherLayouts(env.client, requests, objects)) {
        Throw(E_OUTOFMEMORY);
    }
    const std::optional<Placement> place = PlaceSurfaces(description, requests, objects);
    if (!place) {
        Throw(E_OUTOFMEMORY);
    }

    if (flags.reserved) {
        AddressReservation reservation(env);
        if (!reservation.Reserve(objects.main)) {
            Throw(E_OUTOFMEMORY);
        }
        // At most one further range is reserved, with hierarchical depth taking precedence over
        // multisample control. If the chosen surface is shared, its object is null and the main
        // reservation already covers it.
        ResourceInfo* second = (requests.auxMask & kAuxHierarchicalDepth)    ? objects.aux[kSlotHierarchicalDepth]
                               : (requests.auxMask & kAuxMultisampleControl) ? objects.aux[kSlotColourCompression]
                                                                             : nullptr;
        if (second != nullptr && !reservation.Reserve(second)) {
            // The guard destroys layout objects but makes no release call, so the main range is
            // given back here before the exception leaves.
            reservation.Release(objects.main);
            Throw(E_OUTOFMEMORY);
        }
    }

    surfaces.main = Record(objects.main, place->mainSize, 0);
    surfaces.planeCount = requests.planeCount;
    for (std::uint32_t p = 0; p < requests.planeCount; ++p) {
        // Planes are recorded at offset 0, because Placement computes no offsets for them.
        surfaces.planes[p] = Record(objects.planes[p], objects.planes[p]->GetSize(kSizeAllocation), 0);
    }
    for (unsigned slot = 0; slot < kAuxSlotCount; ++slot) {
        if (requests.aux[slot].present) {
            // A shared slot points to the main layout object, so several records can hold one
            // pointer. DestroySurfaceLayouts relies on this to tell shared from separate surfaces.
            ResourceInfo* layout = requests.aux[slot].shared ? objects.main : objects.aux[slot];
            surfaces.aux[slot] = Record(layout, place->size[slot], place->offset[slot]);
        }
    }
    // A reserved layout's surfaces lie in the range the library reserved for it.
    const auto placeInReservedRange = [](SurfaceRecord& record) {
        const ResourceInfo* layout = record.chunk.layout;
        if (layout != nullptr && layout->HasReservedAddress()) {
            // A shared surface at offset 0x8000 in a main layout reserved at 0x100000 gets address
            // 0x108000. Layouts without a reserved address keep the default.
            record.chunk.gpuAddress = record.offset + layout->ReservedAddress();
        }
    };
    placeInReservedRange(surfaces.main);
    for (SurfaceRecord& record : surfaces.aux) {
        placeInReservedRange(record);
    }
    surfaces.auxMask = requests.auxMask;
    surfaces.allocationInfo = place->record;
    // Has to come last: from here on the caller's surfaces own the objects, and
    // DestroySurfaceLayouts must free them.
    guard.Release();
}

// Computes the allocation record without keeping anything: the guard is never released, so the
// objects are gone on return. A failed layout or a size overflow gives a default record instead of
// an exception, and no address is reserved.
AllocationInfoRecord PlanResourceSurfacesTemporary(const ResourceArgs& description, const PlanningEnvironment& env,
                                                   std::uint32_t optimisationFlags)
{
    PlanningInputs in = InputsFor(env);
    in.cpuNotAvailable = true;
    in.primary = (optimisationFlags & kOptimisationPrimary) != 0;
    in.placedFlag = true;
    SurfaceRequests requests = BuildSurfaceRequests(description, in);

    LayoutObjects objects;
    // Set up before the main layout is created, which works because the guard refers to the struct
    // and reads it at destruction.
    LayoutObjectsGuard guard(objects, env.client);
    objects.main = Create(env.client, requests.main);
    if (objects.main == nullptr || !CreateOtherLayouts(env.client, requests, objects)) {
        return {};
    }
    const std::optional<Placement> place = PlaceSurfaces(description, requests, objects);
    return place ? place->record : AllocationInfoRecord{};
}

void DestroySurfaceLayouts(ResourceSurfaces& surfaces, LayoutClient* client)
{
    ResourceInfo* main = surfaces.main.chunk.layout;
    for (SurfaceRecord& record : surfaces.aux) {
        // Shared slots hold the main pointer and are just cleared; destroying them here would free
        // the main object early, and again at the end.
        if (record.chunk.layout != main) {
            DestroyLayoutObject(client, record.chunk.layout);
        }
        record.chunk.layout = nullptr;
    }
    // Covers the whole array and not just planeCount entries, so unused planes pass null. With all
    // pointers cleared, a repeated call finds no object left to destroy.
    for (SurfaceRecord& record : surfaces.planes) {
        DestroyLayoutObject(client, record.chunk.layout);
        record.chunk.layout = nullptr;
    }
    DestroyLayoutObject(client, main);
    surfaces.main.chunk.layout = nullptr;
}

}  // namespace VANTO

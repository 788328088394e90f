// Making a new chunk: a layout object from the memory-layout library, a kernel allocation over it, a
// GPU address, residency, a CPU address and a tracking entry. The flavours differ only in the choices
// of their table row.
#include "core/Exception.h"
#include "platform/ddi/AllocationArgs.h"
#include "resources/LayoutObjects.h"
#include "resources/ResourceInfo.h"
#include "resources/memory/ChunkPool.h"
#include "resources/memory/DeviceMemoryContext.h"
#include "resources/memory/GpuAllocation.h"
#include "resources/memory/PoolAddress.h"
#include "resources/memory/VirtualPagePool.h"

#include <algorithm>

namespace VANTO {

namespace {

namespace ddi = platform::ddi;

// Where the layout's usage code comes from: the row's fixedUsage or the pool's own Parameter().
enum class Usage : std::uint8_t { Fixed, Parameter };
// The page pool that backs the chunk in CPU-page mode. None leaves the memory to the kernel
// allocation; TwoKind0 and TwoKind1 draw on the same pool and differ in the second argument of its
// Allocate.
enum class Pages : std::uint8_t { None, OneKind, TwoKind0, TwoKind1 };
// None keeps high priority without an override. Parameter and Priority both go through the class
// table but read different pool words; DevicePriority reads the same word as Priority through the
// other table.
enum class PrioritySource : std::uint8_t { None, Parameter, Priority, DevicePriority };
// The address range the mapping is placed in. It has no effect in CPU-page mode, where the locked
// address serves as the GPU address.
enum class Range : std::uint8_t { First, State, ByPageSize };

struct FlavourRow {
    Usage usage;
    std::uint32_t fixedUsage;
    Pages pages;
    PrioritySource priority;
    Range range;
    // The pool's window base is subtracted from the address, so the chunk records an offset into
    // the window.
    bool windowRelative;
    std::uint32_t protection;
    bool resident;
    // Locks the allocation for the CPU. In CPU-page mode the lock happens whatever this says.
    bool cpu;
    bool unmapped;      // flag word 2 gets 0x1000000
    bool descriptor;    // flag word 3 is 0x880000
    // Used on two paths: Acquire undoes a failed chunk with it, and ReleaseOf hands it to holders
    // for the final release.
    ChunkRelease release;
};

constexpr Usage F = Usage::Fixed;
constexpr Usage P = Usage::Parameter;
constexpr Pages NoPages = Pages::None, One = Pages::OneKind, Two0 = Pages::TwoKind0, Two1 = Pages::TwoKind1;
constexpr PrioritySource NoPrio = PrioritySource::None, Param = PrioritySource::Parameter,
                         Prio = PrioritySource::Priority, DevPrio = PrioritySource::DevicePriority;
constexpr Range R6 = Range::First, R8 = Range::State, R01 = Range::ByPageSize;
constexpr ChunkRelease Gpu = ChunkRelease::GpuOnly, Page = ChunkRelease::PagePool, Page2 = ChunkRelease::PagePool2;

// One row per ChunkFlavour, in its order.
constexpr FlavourRow kFlavours[] = {
    // usage      pages    priority range relative prot  resident cpu   unmapped descriptor release
    {F, 42, One,     Param,   R6,  true,  3, true,  true,  false, false, Page},    // AcquireChunk
    {F, 40, One,     Param,   R6,  true,  1, true,  false, true,  false, Page},    // AcquireUnmappedChunk
    {P, 0,  NoPages, NoPrio,  R01, false, 1, false, true,  false, true,  Gpu},     // AcquireQueryChunk
    {P, 0,  NoPages, Prio,    R01, false, 1, true,  true,  false, false, Gpu},     // AcquireMetricsChunk
    {P, 0,  NoPages, Prio,    R01, false, 1, true,  true,  false, false, Gpu},     // CreateInternalBuffer
    {P, 0,  NoPages, Prio,    R01, false, 1, true,  true,  false, false, Gpu},     // CreateInstrumentationBuffer
    {P, 0,  NoPages, Prio,    R01, false, 1, true,  false, true,  false, Gpu},     // CreatePipelineInternalBuffer
    {P, 0,  NoPages, NoPrio,  R01, false, 1, false, true,  false, true,  Gpu},     // AcquireViewHeapChunk
    {F, 36, Two1,    Param,   R8,  true,  1, true,  true,  false, false, Page2},   // CreateDeviceInternalBuffer
    {F, 36, Two1,    NoPrio,  R8,  true,  1, false, true,  false, true,  Page2},   // AcquireSamplerHeapChunk
    {F, 41, Two1,    Param,   R8,  true,  1, true,  true,  false, false, Page2},   // AcquireStateChunk
    {F, 36, Two0,    Param,   R8,  true,  1, true,  true,  false, false, Page2},   // AcquireStateChunk2
    {P, 0,  NoPages, DevPrio, R01, false, 1, true,  true,  false, false, Gpu},     // AcquireBufferChunk
};
// Catches a missing or surplus row but not two swapped ones. Acquire indexes by the enumerator's
// value, so a new flavour needs its row at the same position.
static_assert(std::size(kFlavours) == static_cast<std::size_t>(ChunkFlavour::Count));

// Range 8 flavours map no lower than 16 MB above the range's base.
constexpr std::uint64_t kStateRangeOffset = 0x1000000;
constexpr std::uint32_t kBufferType = 6;
constexpr std::uint32_t kBufferFormat = 0x145;

// Both members go to CreateGpuAllocation as they stand.
struct PriorityChoice {
    std::uint32_t value;
    bool override;
};

// Priority classes 1 low, 2 normal, 3 high (and any other non-zero value high); 0 asks for none.
constexpr PriorityChoice kClassPriorities[] = {{ddi::kAllocationPriorityHigh, false},
                                               {ddi::kAllocationPriorityLow, true},
                                               {ddi::kAllocationPriorityNormal, true},
                                               {ddi::kAllocationPriorityHigh, true}};
// The device-level flavour maps its word differently: 0 normal without override, 1 low, 3 high, else
// normal.
constexpr PriorityChoice kDevicePriorities[] = {{ddi::kAllocationPriorityNormal, false},
                                                {ddi::kAllocationPriorityLow, true},
                                                {ddi::kAllocationPriorityNormal, true},
                                                {ddi::kAllocationPriorityHigh, true}};

// Clamped to the last entry: class 7 reads entry 3, high with override, while class 0 reads entry
// 0, high without one.
PriorityChoice PriorityOfClass(std::uint32_t priorityClass) { return kClassPriorities[std::min(priorityClass, 3u)]; }
// Unlike the class table, values above 3 fall back to entry 2: word 7 gives normal with override,
// where PriorityOfClass(7) gives high.
PriorityChoice DevicePriorityOf(std::uint32_t word) { return word <= 3 ? kDevicePriorities[word] : kDevicePriorities[2]; }

std::uint32_t Flags0OfUsage(std::uint32_t usage)
{
    switch (usage) {
    case 50:
        return 0x400000;
    case 81:
        return 0x400200;
    default:
        return 0x40000000;
    }
}

}  // namespace

// Gives the base and size that window-relative chunk addresses are measured against. It must pick
// the same pool or adapter range as Acquire does for the flavours used with that window, or the
// offsets would not resolve. Without a device or window, or with no page pool in CPU-page mode,
// the default range comes back.
PoolWindowRange WindowOf(DeviceMemoryContext* device, PoolWindow window)
{
    PoolWindowRange range;
    if (device == nullptr || window == PoolWindow::None) {
        return range;
    }
    if (device->CpuPageMode()) {
        VirtualPagePool* pages =
            window == PoolWindow::FirstRange ? device->oneKindPagePool.get() : device->twoKindPagePool.get();
        if (pages != nullptr) {
            // Sign-extended just as Acquire extends the locked address, so the subtraction there
            // works on like values: a pool base of 0x10000000 and a chunk at 0x10003000 give the
            // offset 0x3000.
            range.base = SignExtendCpuAddress(pages->Base());
            range.size = pages->Total();
        }
        return range;
    }
    const GpuAddressRange adapterRange =
        device->AddressRange(window == PoolWindow::FirstRange ? kFirstRangeIndex : kStateRangeIndex);
    range.base = adapterRange.base;
    range.size = adapterRange.end - adapterRange.base;
    return range;
}

ChunkPool::ChunkPool(DeviceMemoryContext* device, PoolWindow window, bool tracking, void* client,
                     std::uint32_t parameter, std::uint32_t priority)
    : MemoryPool(device, window, tracking, client), parameter_(parameter), priority_(priority)
{
}

// The bound check keeps Count and anything above it from indexing past the table; such values
// answer None.
ChunkRelease ChunkPool::ReleaseOf(ChunkFlavour flavour)
{
    return flavour < ChunkFlavour::Count ? kFlavours[static_cast<std::size_t>(flavour)].release : ChunkRelease::None;
}

// Tries the pool's reusable chunks first, then builds a new one in a fixed order: pages, layout,
// allocation, address, residency, CPU lock, tracking. Each step needs what the earlier ones left
// in the chunk. A failure after the pages are taken unwinds through the catch block and is
// rethrown.
BufferChunk ChunkPool::Acquire(ChunkFlavour flavour, std::uint32_t size)
{
    BufferChunk chunk;
    // Answers an empty record instead of throwing, so callers have to check for size 0.
    if (size == 0 || flavour >= ChunkFlavour::Count) {
        return chunk;
    }
    if (TryReuse(size, chunk)) {
        return chunk;
    }
    DeviceMemoryContext* device = Device();
    if (device == nullptr) {
        Throw(E_OUTOFMEMORY);
    }
    const FlavourRow& row = kFlavours[static_cast<std::size_t>(flavour)];
    const std::uint32_t usage = row.usage == Usage::Fixed ? row.fixedUsage : Parameter();

    LayoutRequest request{};
    request.resourceType = kBufferType;
    request.formatCode = kBufferFormat;
    // Fixed usages take the default word directly; just the usages supplied by the pool are looked
    // up.
    request.flags[0] = row.usage == Usage::Parameter ? Flags0OfUsage(usage) : 0x40000000;
    request.flags[2] = row.unmapped ? 0x1280004 : 0x280004;
    request.flags[3] = row.descriptor ? 0x880000 : 0x80000;
    request.usageCode = usage;
    request.width = size;
    request.height = 1;
    request.depth = 1;
    request.arraySize = 1;
    // Usage 82 asks for 256 KB alignment; the others leave the field 0.
    request.baseAlignment = usage == 82 ? 0x40000 : 0;

    // In CPU-page mode the memory comes from the device's own pages; the allocation is built over them.
    VirtualPagePool* pagePool = nullptr;
    std::uint32_t pages = 0;
    if (device->CpuPageMode() && row.pages != Pages::None) {
        pagePool = row.pages == Pages::OneKind ? device->oneKindPagePool.get() : device->twoKindPagePool.get();
        const std::uint32_t rounded = RoundUpOrThrow(size, VirtualPagePool::kPage);
        // A missing pool and an exhausted one both end as address 0 and are reported as out of
        // memory. This throw comes before the try block, since there is nothing to give back yet.
        pages = pagePool != nullptr ? pagePool->Allocate(rounded, row.pages == Pages::TwoKind1 ? 1 : 0) : 0;
        if (pages == 0) {
            Throw(E_OUTOFMEMORY);
        }
        request.flags[2] |= 0x20;
        // The layout is widened to the whole pages taken, while size keeps the caller's figure for
        // the check against the allocation size below.
        request.width = rounded;
        request.systemMemoryAddress = SignExtendCpuAddress(pages);
        request.systemMemorySize = rounded;
    }

    // From here on the chunk may be partly built, so every throw has to pass through the catch
    // block.
    try {
        chunk.layout = CreateLayoutObject(device->layoutClient, request);
        if (chunk.layout == nullptr) {
            Throw(E_OUTOFMEMORY);
        }
        const ResourceInfo& layout = *chunk.layout;

        // The choice that stands for rows whose source is None.
        PriorityChoice priority{ddi::kAllocationPriorityHigh, false};
        switch (row.priority) {
        case PrioritySource::None:
            break;
        case PrioritySource::Parameter:
            priority = PriorityOfClass(Parameter());
            break;
        case PrioritySource::Priority:
            priority = PriorityOfClass(Priority());
            break;
        case PrioritySource::DevicePriority:
            priority = DevicePriorityOf(Priority());
            break;
        }
        CallbackHolder& callbacks = device->callbacks;
        if (Failed(CreateGpuAllocation(callbacks.allocation, &layout, &chunk.allocation, nullptr, priority.value,
                                       priority.override))) {
            Throw(E_OUTOFMEMORY);
        }

        const std::uint64_t allocationSize = layout.GetSize(3);
        // A layout smaller than the request (or too large to record) would hand out a chunk that
        // cannot hold what the user asked for, or one that looks empty and is never given back.
        if (allocationSize < size || allocationSize > 0xFFFFFFFFull) {
            Throw(E_OUTOFMEMORY);
        }
        // Rows that are not relative subtract 0 and so keep the absolute address.
        const std::uint64_t windowBase = row.windowRelative ? WindowBase() : 0;
        DevicePagingQueue& queue = callbacks.pagingQueue;
        if (device->CpuPageMode()) {
            // The CPU address is the GPU address; the unmapped flavours lock too so their chunks get one.
            if (Failed(LockAllocation(callbacks.kernel, &chunk.allocation, &chunk.cpuAddress)) || chunk.cpuAddress == 0) {
                Throw(E_OUTOFMEMORY);
            }
            // No mapping call is made in this mode, so the address is known as soon as the lock
            // succeeds.
            chunk.gpuAddress = SignExtendCpuAddress(chunk.cpuAddress) - windowBase;
        } else {
            GpuAddressRange range;
            switch (row.range) {
            case Range::First:
                range = device->AddressRange(kFirstRangeIndex);
                break;
            case Range::State:
                range = device->AddressRange(kStateRangeIndex);
                // Only the lower bound moves. WindowOf reports the range without this offset, so
                // against that base a chunk placed at the very bottom gets the relative address
                // 0x1000000, not 0.
                range.base += kStateRangeOffset;
                break;
            case Range::ByPageSize:
                // Index 1 is taken for layouts with 64 KB pages and index 0 for the rest, so the
                // layout has to exist before the range is chosen.
                range = device->AddressRange(layout.Uses64KPages() ? 1 : 0);
                break;
            }
            GpuMappingRequest mapping;
            mapping.minimum = range.base;
            mapping.maximum = range.end;
            mapping.sizeInPages = allocationSize / kPageSize;
            mapping.protection = row.protection;
            mapping.driverProtection = layout.GetCachePolicyBits();
            const HRESULT hr = MapGpuVirtualAddress(callbacks.kernel, &chunk.allocation, mapping, &chunk.gpuAddress,
                                                    &queue.handle, &queue.fenceObject, &chunk.pagingFence, true);
            // A mapping still pending counts as success; pagingFence is then the value to wait for
            // before the GPU uses the address.
            if (!MappedOrPending(hr)) {
                Throw(E_OUTOFMEMORY);
            }
            chunk.gpuAddress -= windowBase;
        }
        // Runs after the mapping and passes the same pagingFence field. Pending is accepted here
        // too, so a returned chunk is not necessarily resident yet.
        if (row.resident && !MappedOrPending(MakeAllocationsResident(callbacks.kernel, &chunk.allocation, &queue.handle,
                                                                     &queue.fenceObject, &chunk.pagingFence, true))) {
            Throw(E_OUTOFMEMORY);
        }
        // The zero test skips a second lock in CPU-page mode, where the address is already set.
        // Outside that mode, rows without cpu keep address 0.
        if (row.cpu && chunk.cpuAddress == 0 &&
            (Failed(LockAllocation(callbacks.kernel, &chunk.allocation, &chunk.cpuAddress)) || chunk.cpuAddress == 0)) {
            Throw(E_OUTOFMEMORY);
        }
        // The cast loses nothing after the range check above. The chunk records the allocation's
        // full size, not the request: asking for 5000 bytes with a layout of 65536 gives 65536
        // usable bytes.
        chunk.size = static_cast<std::uint32_t>(allocationSize);
        // Done last, so that the tracking entry is made from the finished record, with its size
        // and addresses set.
        Track(chunk);
    } catch (...) {
        // The partial chunk goes back the way its flavour releases chunks. Pages taken before the lock
        // learnt their address are not known to that release, so they are returned here.
        const std::uint32_t lockedAddress = chunk.cpuAddress;
        Release(row.release, chunk, true);
        // If the lock never succeeded, lockedAddress is 0 and differs from pages, so the pages are
        // freed here. If it returned the pages' own address, the flavour's release has that
        // address and a second Free would return them twice. With pages 0 none were taken.
        if (pages != 0 && lockedAddress != pages) {
            pagePool->Free(pages);
        }
        throw;
    }
    return chunk;
}

}  // namespace VANTO

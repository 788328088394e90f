// ResolveQueryData: each query type's results computed on the GPU from the begin and end snapshots,
// by register, math and predicate packets, memory copies, or for long runs a compute program.
#include "commands/Queries.h"

#include "commands/CommandList.h"
#include "commands/PacketAddress.h"
#include "commands/PacketWriters.h"
#include "commands/PendingTransitions.h"
#include "commands/QueryHeap.h"
#include "commands/QueryResolver.h"
#include "commands/ResourceRanges.h"
#include "core/Exception.h"
#include "entry/device/Device.h"
#include "entry/ddi/HandleLookup.h"
#include "resources/Resource.h"

#include <array>

namespace VANTO {

namespace {

using List = CommandListRyl9;

constexpr std::uint32_t kResolveFlush = 0x00100080;
constexpr std::uint32_t kSnapshotFlush = 0x00101021;
constexpr std::uint32_t kComputeFrom = 20;   // from this many queries one compute dispatch resolves them
constexpr std::uint32_t kDifferenceBlockBytes = 116;
constexpr std::uint32_t kBinaryBlockBytes = 104;
constexpr std::uint32_t kTimestampCopyBytes = 40;
constexpr std::uint32_t kPredicateResult = 0x2418;
constexpr std::uint32_t kSavedPredicate = 0x2618;

struct ResolveArgs {
    List& list;
    QueryResolver& resolver;
    std::uint64_t heapBase;
    std::uint32_t type;
    std::uint32_t startIndex;
    std::uint32_t count;
    std::uint64_t source;        // the first query's slot
    std::uint64_t destination;   // the first result
};

using ResolveHandler = void (*)(const ResolveArgs&);

// A type's handler with its slot and result sizes.
struct ResolveKind {
    ResolveHandler handler;
    std::uint32_t slotBytes;
    std::uint32_t resultBytes;
};

// One packet of the block at dword `at`: its header, then what the caller sets.
std::uint32_t* At(std::uint32_t* block, unsigned at, Packet packet)
{
    return WritePacket(reinterpret_cast<std::byte*>(block + at), packet);
}

void LoadRegister(std::uint32_t* block, unsigned at, std::uint32_t reg, std::uint64_t address)
{
    std::uint32_t* dw = At(block, at, Packet::RegisterLoad);
    dw[1] = reg;
    SetRegisterMemAddress(dw, address);
}

void StoreRegister(std::uint32_t* block, unsigned at, std::uint32_t reg, std::uint64_t address)
{
    std::uint32_t* dw = At(block, at, Packet::RegisterStore);
    dw[1] = reg;
    SetRegisterMemAddress(dw, address);
}

// Difference blocks, each in its own reservation, for `counters` 64-bit values per query.
void ResolveDifferences(const ResolveArgs& r, std::uint32_t slotBytes, std::uint32_t endOffset,
                        std::uint32_t resultBytes, unsigned counters)
{
    CommandBuffer& buffer = r.list.CurrentCommandBuffer();
    EmitFlush(buffer, kSnapshotFlush);
    for (std::uint32_t q = 0; q < r.count; ++q) {
        const std::uint64_t slot = r.source + std::uint64_t{slotBytes} * q;
        const std::uint64_t result = r.destination + std::uint64_t{resultBytes} * q;
        // The pixel-count correction flag, which would read the second pixel-shader copies, has no
        // producer: every counter reads its own pair.
        for (unsigned i = 0; i < counters; ++i) {
            BuildCounterDifferenceBlock(buffer.Reserve(kDifferenceBlockBytes).Dwords(), slot + 8 * i,
                                        slot + endOffset + 8 * i, result + 8 * i);
        }
    }
}

void ResolveOcclusionQueries(const ResolveArgs& r)
{
    CommandBuffer& buffer = r.list.CurrentCommandBuffer();
    EmitFlush(buffer, kResolveFlush);
    if (r.count >= kComputeFrom) {
        ResolveQueriesWithCompute(r.resolver, r.list, r.heapBase, r.type, r.startIndex, r.count, r.destination);
        return;
    }
    for (std::uint32_t q = 0; q < r.count; ++q) {
        const std::uint64_t slot = r.source + 16 * q;
        BuildCounterDifferenceBlock(buffer.Reserve(kDifferenceBlockBytes).Dwords(), slot, slot + 8,
                                    r.destination + 8 * q);
    }
}

// The predicate result is saved around each block, so the list's predication survives the resolve.
void ResolveBinaryOcclusionQueries(const ResolveArgs& r)
{
    CommandBuffer& buffer = r.list.CurrentCommandBuffer();
    EmitFlush(buffer, kSnapshotFlush);
    for (std::uint32_t q = 0; q < r.count; ++q) {
        const std::uint64_t slot = r.source + 16 * q;
        EmitRegisterCopy(buffer, kPredicateResult, kSavedPredicate);
        BuildBinaryOcclusionBlock(buffer.Reserve(kBinaryBlockBytes).Dwords(), slot, slot + 8, r.destination + 8 * q);
        EmitRegisterCopy(buffer, kSavedPredicate, kPredicateResult);
    }
}

void ResolveTimestampQueries(const ResolveArgs& r)
{
    if (r.count < kComputeFrom) {
        CopyTimestampQueries(r.list, r.source, r.destination, r.count);
        return;
    }
    EmitFlush(r.list.CurrentCommandBuffer(), kResolveFlush);
    ResolveQueriesWithCompute(r.resolver, r.list, r.heapBase, r.type, r.startIndex, r.count, r.destination);
}

void ResolvePipelineStatisticsQueries(const ResolveArgs& r) { ResolveDifferences(r, 192, 96, 88, 11); }

void ResolvePipelineStatistics1Queries(const ResolveArgs& r) { ResolveDifferences(r, 240, 120, 112, 14); }

void ResolveStreamOutputStatisticsQueries(const ResolveArgs& r) { ResolveDifferences(r, 32, 16, 16, 2); }

void IgnoreQueryResolve(const ResolveArgs&) {}

// By query type; type 9 has none.
const std::array<ResolveKind, 11>& ResolveKinds()
{
    static const std::array<ResolveKind, 11> table = {{
        {ResolveOcclusionQueries, 16, 8},
        {ResolveBinaryOcclusionQueries, 16, 8},
        {ResolveTimestampQueries, 8, 8},
        {ResolvePipelineStatisticsQueries, 192, 88},
        {ResolveStreamOutputStatisticsQueries, 32, 16},
        {ResolveStreamOutputStatisticsQueries, 32, 16},
        {ResolveStreamOutputStatisticsQueries, 32, 16},
        {ResolveStreamOutputStatisticsQueries, 32, 16},
        {IgnoreQueryResolve, 0, 0},
        {nullptr, 0, 0},
        {ResolvePipelineStatistics1Queries, 240, 112},
    }};
    return table;
}

}  // namespace

void BuildCounterDifferenceBlock(std::uint32_t* block, std::uint64_t begin, std::uint64_t end, std::uint64_t result)
{
    LoadRegister(block, 0, 0x2600, begin);
    LoadRegister(block, 4, 0x2604, begin + 4);
    LoadRegister(block, 8, 0x2608, end);
    LoadRegister(block, 12, 0x260C, end + 4);
    // The four ALU words leave end - begin in the pair 0x2610/0x2614.
    std::uint32_t* math = At(block, 16, Packet::Math);
    math[1] = 0x08008001;
    math[2] = 0x08008400;
    math[3] = 0x10100000;
    math[4] = 0x18000831;
    StoreRegister(block, 21, 0x2610, result);
    StoreRegister(block, 25, 0x2614, result + 4);
}

void BuildBinaryOcclusionBlock(std::uint32_t* block, std::uint64_t begin, std::uint64_t end, std::uint64_t result)
{
    LoadRegister(block, 0, 0x2400, end);
    LoadRegister(block, 4, 0x2404, end + 4);
    LoadRegister(block, 8, 0x2408, begin);
    LoadRegister(block, 12, 0x240C, begin + 4);
    // Afterwards the predicate result holds 1 when the two counts differ, else 0.
    At(block, 16, Packet::PredicateEqualZero);
    std::uint32_t* high = At(block, 17, Packet::MemoryWrite);
    SetBatchStartAddress(high, result + 4);
    high[3] = 0;
    block[21] = 0;
    StoreRegister(block, 22, kPredicateResult, result);
}

void CopyTimestampQueries(List& list, std::uint64_t source, std::uint64_t destination, std::uint32_t count)
{
    if (list.CurrentMode() == PipelineMode::None) {
        list.SwitchPipelineMode(PipelineMode::ThreeD);
    }
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    EmitFlush(buffer, kResolveFlush);
    for (std::uint32_t q = 0; q < count; ++q) {
        const std::uint64_t slot = source + 8 * q;
        const std::uint64_t result = destination + 8 * q;
        std::uint32_t* copies = buffer.Reserve(kTimestampCopyBytes).Dwords();
        for (unsigned half = 0; half < 2; ++half) {
            std::uint32_t* dw = At(copies, 5 * half, Packet::MemoryCopy);
            SetCopyMemMemDestination(dw, result + 4 * half);
            SetCopyMemMemSource(dw, slot + 4 * half);
        }
    }
}

void DdiResolveQueryData(List& list, platform::ddi::D3D12DDI_HQUERYHEAP heapHandle, std::uint32_t type,
                         std::uint32_t startIndex, std::uint32_t count, platform::ddi::D3D12DDI_HRESOURCE buffer,
                         std::uint64_t offset)
{
    list.RequireRecording();
    QueryHeap& heap = GetExistingObject(heapHandle);
    const Resource& destination = GetExistingObject(buffer);
    const auto& kinds = ResolveKinds();
    RequireArgument(type < kinds.size() && kinds[type].handler != nullptr);
    const ResolveKind& kind = kinds[type];
    // The GPU would read past the heap or write past the buffer: refused before anything is written.
    RequireArgument(std::uint64_t{startIndex} + count <= heap.Memory().count);
    if (kind.resultBytes != 0) {
        RequireBufferRange(destination, offset, std::uint64_t{kind.resultBytes} * count);
    }
    FlushPendingTransitions(list);
    const std::uint64_t base = heap.Memory().chunk.gpuAddress;
    kind.handler({list, list.GetDevice().QueryResolve(), base, type, startIndex, count,
                  base + std::uint64_t{kind.slotBytes} * startIndex, destination.GpuAddress() + offset});
    ++list.State().queryOperations;
}

}  // namespace VANTO

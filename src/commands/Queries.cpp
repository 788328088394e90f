// The snapshot writers of BeginQuery and EndQuery, one per query type, from a table built once per
// process. A query's slot in the heap holds its begin snapshot, then its end snapshot (64-bit values).
#include "commands/Queries.h"

#include "commands/CommandList.h"
#include "commands/PacketWriters.h"
#include "commands/QueryHeap.h"
#include "commands/TimingRecord.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/ddi/HandleLookup.h"

#include <array>

namespace VANTO {

namespace {

using List = CommandListRyl9;

constexpr std::uint32_t kPixelCountFlush = 0x0000A000;
constexpr std::uint32_t kTimestampFlush = 0x0000C000;
constexpr std::uint32_t kStallBit = 0x00100000;   // settings word 3 bit 16: the flush waits first
constexpr std::uint32_t kStateChangeFlush = 0x00100000;
constexpr std::uint32_t kSnapshotFlush = 0x00101021;
constexpr std::uint32_t kPixelShaderCounter = 0x2348;
constexpr unsigned kStatisticsCounters = 11;
constexpr unsigned kStatistics1Counters = 14;

// The statistics counters in result order; the last three (second form only) read register 0.
constexpr std::array<std::uint32_t, kStatistics1Counters> kCounterRegisters = {
    0x2310, 0x2318, 0x2320, 0x2328, 0x2330, 0x2338, 0x2340, kPixelShaderCounter, 0x2300, 0x2308, 0x2290, 0, 0, 0};

// What each writer gets. The type is passed on because one writer serves the four stream-output
// types.
struct QueryArgs {
    List& list;
    std::uint64_t base;   // the heap's GPU address
    std::uint32_t index;
    std::uint32_t type;
    bool isEnd;
};

using SnapshotWriter = void (*)(const QueryArgs&);

// With 16-byte slots and an end offset of 8, query 3 has its begin snapshot at base + 48 and its
// end snapshot at base + 56. The product is taken in 64 bits, so a large index does not wrap.
std::uint64_t Snapshot(const QueryArgs& q, std::uint32_t slotBytes, std::uint32_t endOffset)
{
    return q.base + std::uint64_t{slotBytes} * q.index + (q.isEnd ? endOffset : 0);
}

void WriteOcclusionQuery(const QueryArgs& q)
{
    const std::uint32_t flags = kPixelCountFlush | (q.list.GetAdapter().Setting(3, 16) ? kStallBit : 0);
    EmitFlush(q.list.CurrentCommandBuffer(), flags, Snapshot(q, 16, 8));
}

// A slot is one 8-byte value, so the end offset is 0: query 3 is written at base + 24.
void WriteTimestampQuery(const QueryArgs& q)
{
    // A timestamp has no begin; the call is refused before a packet is recorded.
    RequireArgument(q.isEnd);
    const Adapter& adapter = q.list.GetAdapter();
    CommandBuffer& buffer = q.list.CurrentCommandBuffer();
    if (adapter.Setting(3, 14) && q.list.CurrentMode() == PipelineMode::Compute) {
        EmitFlush(buffer, kStateChangeFlush);
    }
    // The device's timestamp-stall switch has no producer: only the setting asks for the stall.
    EmitFlush(buffer, kTimestampFlush | (adapter.Setting(3, 16) ? kStallBit : 0), Snapshot(q, 8, 0));
}

void WriteStreamOutputStatisticsQuery(const QueryArgs& q)
{
    // Types 4 to 7 are streams 0 to 3, whose registers lie 8 bytes apart. Type 6 gives 16, so the
    // pairs at 0x5210 and 0x5250 are stored.
    const std::uint32_t stream = 8 * (q.type - 4);
    const std::uint64_t at = Snapshot(q, 32, 16);
    CommandBuffer& buffer = q.list.CurrentCommandBuffer();
    // The flush goes before the stores and includes the stall bit, so the registers are read after
    // earlier work has been counted.
    EmitFlush(buffer, kSnapshotFlush);
    EmitRegisterStore(buffer, 0x5200 + stream, at);
    EmitRegisterStore(buffer, 0x5204 + stream, at + 4);
    EmitRegisterStore(buffer, 0x5240 + stream, at + 8);
    EmitRegisterStore(buffer, 0x5244 + stream, at + 12);
}

// Fills a block the caller has reserved: one flush, then two four-dword stores for each counter,
// low half first. Counter 7 stores 0x2348 at snapshot + 56 and 0x234C at snapshot + 60.
void BuildStatisticsSnapshot(std::uint32_t* block, unsigned counters, std::uint64_t snapshot)
{
    std::uint32_t* dw = WritePacket(reinterpret_cast<std::byte*>(block), Packet::Flush);
    dw[1] = kSnapshotFlush;
    std::uint32_t* store = block + PacketOf(Packet::Flush).dwords;
    for (unsigned i = 0; i < counters; ++i) {
        for (unsigned half = 0; half < 2; ++half, store += 4) {
            WritePacket(reinterpret_cast<std::byte*>(store), Packet::RegisterStore);
            // A counter without a register uses register 0 for both halves; adding 4 for the upper
            // half would read another register.
            store[1] = kCounterRegisters[i] == 0 ? 0 : kCounterRegisters[i] + 4 * half;
            SetRegisterMemAddress(store, snapshot + 8 * i + 4 * half);
        }
    }
}

// The snapshot in one reservation, then the second copy of the pixel-shader count behind the counters.
void WriteStatistics(const QueryArgs& q, unsigned counters, std::uint32_t slotBytes,
                     void (*build)(std::uint32_t*, List&, std::uint64_t))
{
    // Half a slot holds the counters and the extra pixel-shader count: 11 + 1 values make 96 of
    // 192 bytes, 14 + 1 make 120 of 240.
    const std::uint64_t at = Snapshot(q, slotBytes, slotBytes / 2);
    CommandBuffer& buffer = q.list.CurrentCommandBuffer();
    // The size must match what the builder writes through the raw pointer: one flush and 22 stores
    // for 11 counters, or 28 for 14.
    build(buffer.Reserve(PacketBytes(Packet::Flush) + counters * 2 * PacketBytes(Packet::RegisterStore)).Dwords(),
          q.list, at);
    const Adapter& adapter = q.list.GetAdapter();
    // The extra count lands right behind the last counter, at + 88 or at + 112, again as two
    // 32-bit halves.
    EmitGuardedRegisterStore(buffer, kPixelShaderCounter, at + 8 * counters, adapter);
    EmitGuardedRegisterStore(buffer, kPixelShaderCounter + 4, at + 8 * counters + 4, adapter);
}

void WritePipelineStatisticsQuery(const QueryArgs& q)
{
    WriteStatistics(q, kStatisticsCounters, 192, BuildPipelineStatisticsSnapshot);
}

void WritePipelineStatistics1Query(const QueryArgs& q)
{
    WriteStatistics(q, kStatistics1Counters, 240, BuildPipelineStatistics1Snapshot);
}

// Type 8 is accepted but records nothing; its end still counts as a query operation.
void IgnoreQuery(const QueryArgs&) {}

// By query type; type 9 has none.
const std::array<SnapshotWriter, 11>& SnapshotWriters()
{
    // The position is the query type, so the order must not change; the null at 9 is what
    // WriteQuery refuses.
    static const std::array<SnapshotWriter, 11> table = {
        WriteOcclusionQuery,
        WriteOcclusionQuery,
        WriteTimestampQuery,
        WritePipelineStatisticsQuery,
        WriteStreamOutputStatisticsQuery,
        WriteStreamOutputStatisticsQuery,
        WriteStreamOutputStatisticsQuery,
        WriteStreamOutputStatisticsQuery,
        IgnoreQuery,
        nullptr,
        WritePipelineStatistics1Query,
    };
    return table;
}

void WriteQuery(List& list, platform::ddi::D3D12DDI_HQUERYHEAP handle, std::uint32_t type, std::uint32_t index,
                bool isEnd)
{
    list.RequireRecording();
    QueryHeap& heap = GetExistingObject(handle);
    // The type is compared with the table's size before it indexes the table, so a large type is
    // refused without a read past the end.
    const auto& writers = SnapshotWriters();
    // The GPU would write outside the heap: refused before anything is written.
    RequireArgument(type < writers.size() && writers[type] != nullptr && index < heap.Memory().count);
    writers[type]({list, heap.Memory().chunk.gpuAddress, index, type, isEnd});
    if (isEnd) {
        // Only ends count, and only after the writer has returned; a refused call leaves the count
        // as it was.
        ++list.State().queryOperations;
    }
}

}  // namespace

// The unused list parameter gives both builders the signature WriteStatistics calls through.
void BuildPipelineStatisticsSnapshot(std::uint32_t* block, List&, std::uint64_t snapshot)
{
    BuildStatisticsSnapshot(block, kStatisticsCounters, snapshot);
}

void BuildPipelineStatistics1Snapshot(std::uint32_t* block, List&, std::uint64_t snapshot)
{
    BuildStatisticsSnapshot(block, kStatistics1Counters, snapshot);
}

void DdiBeginQuery(List& list, platform::ddi::D3D12DDI_HQUERYHEAP heap, std::uint32_t type, std::uint32_t index)
{
    WriteQuery(list, heap, type, index, false);
}

void DdiEndQuery(List& list, platform::ddi::D3D12DDI_HQUERYHEAP heap, std::uint32_t type, std::uint32_t index)
{
    WriteQuery(list, heap, type, index, true);
}

}  // namespace VANTO

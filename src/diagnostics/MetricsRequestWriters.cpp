// The five request writers: each fills one request of its type and has the command library write its
// commands into the list (WriteMetricsCommands).
#include "diagnostics/MetricsRequestWriters.h"

#include "commands/CommandList.h"
#include "diagnostics/MetricsBridge.h"
#include "diagnostics/MetricsCommands.h"
#include "entry/device/Device.h"
#include "resources/memory/MetricsQueryBuffer.h"

#include <cstring>

namespace VANTO {

namespace {

using Request = metrics::MetricsCommandRequest;

// Payload fields, at their offsets from the request's start.
void Put32(Request& request, unsigned offset, std::uint32_t value)
{
    // Offsets count from the start of the request, and the payload begins at byte 48, so 56 lands
    // at payload[8]. An offset below 48 would wrap, as the subtraction is unsigned.
    std::memcpy(&request.payload[offset - offsetof(Request, payload)], &value, sizeof value);
}
void Put64(Request& request, unsigned offset, std::uint64_t value)
{
    std::memcpy(&request.payload[offset - offsetof(Request, payload)], &value, sizeof value);
}
// A heap's query handle at `handleOffset`, its GPU address, CPU address and a zero word at `memoryOffset`.
void PutHeap(Request& request, const MetricsQueryBuffer& heap, unsigned handleOffset, unsigned memoryOffset)
{
    Put32(request, handleOffset, heap.QueryHandle());
    Put64(request, memoryOffset, heap.Chunk().gpuAddress);
    // The zero word after the CPU address is not written: it is zero because Make starts from a
    // zeroed request.
    Put32(request, memoryOffset + 8, heap.Chunk().cpuAddress);
}
// Bits 0 to 6 carry nothing of the library's.
constexpr std::uint32_t kAddressBits = ~0x7Fu;

void Write(CommandListRyl9& list, std::uint32_t kind, Request& request)
{
    WriteMetricsCommands(list.GetDevice().Metrics(), list, kind, request);
}

Request Make(CommandListRyl9& list, std::uint32_t type) { return MakeMetricsRequest(list.GetDevice().Metrics(), type); }

}  // namespace

void WriteMetricsQueryCommands(MetricsQueryBuffer& heap, CommandListRyl9& list, std::uint32_t kind,
                               std::uint32_t index, bool end)
{
    Request request = Make(list, metrics::kQueryRequest);
    // These two fields lie outside the payload and serve type 20000 only; the copy request carries
    // its heaps' addresses in the payload instead.
    request.heapGpuAddress = heap.Chunk().gpuAddress;
    request.heapCpuAddress = heap.Chunk().cpuAddress;
    Put32(request, 48, heap.QueryHandle());
    Put32(request, 56, index);
    Put64(request, 64, list.State().metricsMarker);
    // A single byte is set, so bytes 89 to 91 keep their zeros.
    request.payload[88 - offsetof(Request, payload)] = end ? 1 : 0;
    Write(list, kind, request);
}

void WriteMetricsQueryCopyCommands(CommandListRyl9& list, std::uint32_t kind, MetricsQueryBuffer& heapA,
                                   MetricsQueryBuffer& heapB, const IhvQueryHeapCopyData& data)
{
    Request request = Make(list, metrics::kQueryCopyRequest);
    // The handles sit side by side at 48 and 52, then the memory blocks follow: A fills 56 to 71,
    // B 72 to 87. The three parameters go to 88, 92 and 96, inside the payload, which ends at 104.
    PutHeap(request, heapA, 48, 56);
    PutHeap(request, heapB, 52, 72);
    for (unsigned i = 0; i < 3; ++i) {
        Put32(request, 88 + 4 * i, data.parameters[i]);
    }
    Write(list, kind, request);
}

void WriteMetricsRequest40002(CommandListRyl9& list)
{
    // This type has no payload fields to fill; all 56 bytes go out as zeros.
    Request request = Make(list, metrics::kOverrideRequest);
    Write(list, metrics::kBuffer3D, request);
}

void WriteMetricsRequest50001(CommandListRyl9& list, std::uint32_t kind, const std::uint32_t* arguments)
{
    Request request = Make(list, metrics::kMarkerRequest);
    for (unsigned i = 0; i < 5; ++i) {
        // Each argument shrinks to its low byte, so 0x1FF is stored as 0xFF. The five bytes fill
        // 48 to 52, and 53 to 55 stay zero.
        request.payload[i] = static_cast<std::uint8_t>(arguments[i]);
    }
    // The mask rounds down to a multiple of 128: 0x10FF becomes 0x1080.
    Put32(request, 56, arguments[5] & kAddressBits);
    Write(list, kind, request);
}

void WriteMetricsRequest50000(CommandListRyl9& list, std::uint32_t kind, const std::uint32_t* arguments)
{
    Request request = Make(list, metrics::kMarkerValueRequest);
    // Masked as in type 50001, but stored at 48, since no byte arguments precede it.
    Put32(request, 48, arguments[0] & kAddressBits);
    Write(list, kind, request);
}

}  // namespace VANTO

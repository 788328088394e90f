/*
 * Construction gathers the report sizes, then the zeroed chunk, then the library's query, and
 * Release undoes the last two in reverse order. Each step depends on the one before it: the second
 * report size determines the chunk size, and the query is made only once the memory exists.
 */
#include "resources/memory/MetricsQueryBuffer.h"

#include "core/Exception.h"
#include "entry/device/Device.h"

#include <cstring>

namespace VANTO {

MetricsQueryBuffer::MetricsQueryBuffer(const metrics::BufferDescription& description, Device& device,
                                       metrics::QueryBufferRecord* record)
    : bridge_(&device.Metrics()),
      context_(device.Metrics().libraryContext),
      description_(description),
      pool_(&device.Memory(), PoolWindow::None, false, &device.Callbacks(), kUsage, ChunkPool::kPriorityNone),
      record_(record)
{
    // The destructor does not run for an object whose constructor throws, so a partial build is
    // released here.
    try {
        Build();
    } catch (...) {
        Release();
        throw;
    }
}

MetricsQueryBuffer::~MetricsQueryBuffer() { Release(); }

void MetricsQueryBuffer::Build()
{
    if (UsesLibrary()) {
        for (std::uint32_t index = 0; index < 2; ++index) {
            // The answer is the value's word at byte 8; its type byte is the library's own.
            std::uint8_t type = 0;
            metrics::ParameterValue value{};
            if (!metrics::LibraryCallSucceeds(bridge_->library.Get<metrics::kParameterEntry>(), index, &type, &value)) {
                Throw(E_FAIL);
            }
            reportSizes_[index] = value.words[2];
        }
    }
    // The product is formed in 64 bits to expose overflow: 70000 queries of 65536 bytes are
    // 4587520000, above the 32-bit limit. Without the library the report size is 0, and so is the
    // product.
    const std::uint64_t bytes = std::uint64_t{description_.queryCount} * reportSizes_[1];
    if (bytes > 0xFFFFFFFFull) {
        Throw(E_OUTOFMEMORY);   // more than one chunk can describe
    }
    {
        std::lock_guard lock(mutex_);
        chunk_ = pool_.AcquireMetricsChunk(static_cast<std::uint32_t>(bytes));
        if (chunk_.cpuAddress != 0) {
            std::memset(chunk_.Cpu(), 0, chunk_.size);
        }
    }
    if (UsesLibrary()) {
        const metrics::QueryRequest request{context_, metrics::kQueryRequest, description_.queryCount};
        if (!metrics::LibraryCallSucceeds(bridge_->library.Get<metrics::kCreateQueryEntry>(), &request, &queryHandle_)) {
            queryHandle_ = 0;
            Throw(E_FAIL);
        }
        queryMade_ = true;
    }
}

void MetricsQueryBuffer::Release() noexcept
{
    if (queryMade_) {
        metrics::LibraryCallSucceeds(bridge_->library.Get<metrics::kReleaseQueryEntry>(), queryHandle_);
    }
    queryHandle_ = 0;
    // The chunk is released on its own because Destroy frees only chunks that are free or retired
    // in the pool.
    pool_.ReleaseBufferChunk(chunk_, true);
    pool_.Destroy();
}

}  // namespace VANTO

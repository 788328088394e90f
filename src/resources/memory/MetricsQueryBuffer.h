// A counter-query buffer of the performance-metrics library: the library's description, two report
// sizes, one zeroed chunk of GPU memory from a pool of its own (usage code 50, no window, no tracking)
// holding a report per query, and the library's query handle over it. It lives behind a buffer record
// the library holds, from CreateMetricsQueryBuffer to DestroyMetricsQueryBuffer.
#pragma once

#include "diagnostics/MetricsInterface.h"
#include "resources/memory/ChunkPool.h"

#include <cstdint>
#include <mutex>

namespace VANTO {

class Device;
struct MetricsBridge;

class alignas(16) MetricsQueryBuffer {
public:
    static constexpr std::uint32_t kUsage = 50;

    // With description word 1 at 0: both report sizes and the query handle from the library (E_FAIL when
    // it has no entry or refuses), and a chunk of query count x the second report size, acquired under
    // the buffer's mutex and zeroed (E_OUTOFMEMORY). Otherwise the buffer stays empty. A failure takes
    // back what was made.
    MetricsQueryBuffer(const metrics::BufferDescription& description, Device& device, metrics::QueryBufferRecord* record);
    // Releases the library's query (when it made one), gives the chunk back and empties the pool.
    ~MetricsQueryBuffer();
    MetricsQueryBuffer(const MetricsQueryBuffer&) = delete;
    MetricsQueryBuffer& operator=(const MetricsQueryBuffer&) = delete;

    const metrics::BufferDescription& Description() const { return description_; }
    std::uint32_t ReportSize(unsigned index) const { return reportSizes_[index]; }
    const BufferChunk& Chunk() const { return chunk_; }
    std::uint32_t QueryHandle() const { return queryHandle_; }
    metrics::QueryBufferRecord* Record() const { return record_; }

private:
    bool UsesLibrary() const { return description_.flags == 0; }
    void Build();
    void Release() noexcept;

    std::mutex mutex_;
    MetricsBridge* bridge_;
    std::uint32_t context_;   // the library's context handle
    metrics::BufferDescription description_;
    ChunkPool pool_;
    std::uint32_t reportSizes_[2] = {};
    BufferChunk chunk_;
    std::uint32_t queryHandle_ = 0;
    bool queryMade_ = false;   // a buffer that failed before the library made its query releases none
    metrics::QueryBufferRecord* record_;
};

}  // namespace VANTO

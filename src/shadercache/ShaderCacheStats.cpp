#include "shadercache/ShaderCacheStats.h"

#include "shadercache/SteadyClock.h"

#include <numeric>

namespace ShaderCache {

namespace {

constexpr std::size_t kInitialBuckets = 8;

}  // namespace

ShaderCacheStats::ShaderCacheStats(std::uint8_t writeStatistics)
    : chunkOfKey_(kInitialBuckets), writeStatistics_(writeStatistics)
{
    chunkOfKey_.max_load_factor(1.0f);
}

ShaderCacheStats::~ShaderCacheStats()
{
    if (writeStatistics_ != 0) {
        try {
            WriteCsv();
        } catch (...) {
            // Statistics are a developer aid: failing to write them changes nothing else.
        }
    }
}

void ShaderCacheStats::RecordRequest(RequestStats& group, std::uint64_t microseconds)
{
    if (microseconds > group.max) {
        group.max = microseconds;
    }
    if (group.count == 0 || microseconds < group.min) {
        group.min = microseconds;
    }
    ++group.count;
    group.total += static_cast<float>(microseconds) / 1000.0f;
}

void ShaderCacheStats::RecordFind(std::uint64_t microseconds, bool hit)
{
    RecordRequest(find_, microseconds);
    ++(hit ? hits_ : misses_);
}

void ShaderCacheStats::RecordStore(std::uint64_t microseconds, bool success)
{
    RecordRequest(store_, microseconds);
    ++(success ? store_.success : store_.failure);
}

void ShaderCacheStats::RecordEviction(std::uint64_t microseconds, std::uint32_t)
{
    RecordRequest(eviction_, microseconds);
}

std::uint32_t ShaderCacheStats::RecordBlob(std::uint32_t size)
{
    totalUncompressedSize_ += size;
    ++blobCount_;
    return size;
}

std::uint32_t ShaderCacheStats::RecordAllocation(std::uint32_t size)
{
    if (currentChunkFill_ + size <= kChunkSize) {
        currentChunkFill_ += size;
        allocatedSize_ += size;
        return size;
    }
    // A record larger than a chunk overfills its own: it leaves no tail, rather than a negative one.
    std::uint64_t tail = currentChunkFill_ < kChunkSize ? kChunkSize - currentChunkFill_ : 0;
    deadSpace_ += tail;
    allocatedSize_ += tail + size;
    ++currentChunkIndex_;
    currentChunkFill_ = size;
    return size;
}

void ShaderCacheStats::RecordFragmentation(std::uint32_t bucketSize, std::uint32_t bytes)
{
    fragmentation_[bucketSize] += bytes;
    ++blobCount_;
}

std::uint32_t ShaderCacheStats::RecordEntryChunk(const Key& key)
{
    chunkOfKey_.try_emplace(key, currentChunkIndex_);
    // Chunks past the last counter are not counted.
    if (currentChunkIndex_ < kChunkCount) {
        ++entryDistribution_[currentChunkIndex_];
    }
    return currentChunkIndex_;
}

void ShaderCacheStats::RecordEvictionChunk(const Key& key)
{
    auto found = chunkOfKey_.find(key);
    if (found != chunkOfKey_.end() && found->second < kChunkCount) {
        ++evictionDistribution_[found->second];
    }
}

void ShaderCacheStats::StartTimer(std::int64_t& time)
{
    time = SteadyNanoseconds();
}

std::uint64_t ShaderCacheStats::ElapsedMicroseconds(std::int64_t time)
{
    return static_cast<std::uint64_t>(SteadyNanoseconds() - time) / 1000;
}

std::uint64_t ShaderCacheStats::GetAverageMicroseconds(const RequestStats& group)
{
    if (group.count == 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(group.total * 1000.0f / static_cast<float>(group.count));
}

std::uint64_t ShaderCacheStats::GetTotalFragmentation() const
{
    return std::accumulate(fragmentation_.begin(), fragmentation_.end(), std::uint64_t{0},
                           [](std::uint64_t sum, const auto& bucket) { return sum + bucket.second; });
}

}  // namespace ShaderCache

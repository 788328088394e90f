// Counters and timers of one cache: finds, stores, eviction passes, a model of how the stored records
// would fill 1 MiB allocation chunks, and internal fragmentation by size bucket. When the cache's
// configuration asks for it, the block writes all figures to a CSV file when it is destroyed.
#pragma once

#include "shadercache/CacheEntryMap.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace ShaderCache {

class ShaderCacheStats {
public:
    struct RequestStats {
        std::uint64_t max = 0;  // microseconds
        std::uint64_t min = 0;
        std::uint64_t success = 0;  // the store group alone counts these two
        std::uint64_t failure = 0;
        std::uint64_t count = 0;
        float total = 0.0f;  // milliseconds
    };

    static constexpr std::uint32_t kChunkSize = 0x100000;
    static constexpr std::size_t kChunkCount = 256;

    explicit ShaderCacheStats(std::uint8_t writeStatistics = 0);
    ShaderCacheStats(const ShaderCacheStats&) = default;
    ShaderCacheStats& operator=(const ShaderCacheStats&) = default;
    // Writes the CSV file when the write-statistics flag is set (a copy writes its own).
    ~ShaderCacheStats();

    void RecordFind(std::uint64_t microseconds, bool hit);
    void RecordStore(std::uint64_t microseconds, bool success);
    void RecordEviction(std::uint64_t microseconds, std::uint32_t unused);
    std::uint32_t RecordBlob(std::uint32_t size);
    // Packs the record into the current chunk, or closes it and starts the next.
    std::uint32_t RecordAllocation(std::uint32_t size);
    void RecordFragmentation(std::uint32_t bucketSize, std::uint32_t bytes);
    std::uint32_t RecordEntryChunk(const Key& key);
    void RecordEvictionChunk(const Key& key);

    // Steady-clock nanoseconds into time; the microseconds since such a time.
    static void StartTimer(std::int64_t& time);
    static std::uint64_t ElapsedMicroseconds(std::int64_t time);

    std::uint64_t GetTotalUncompressedSize() const { return totalUncompressedSize_; }
    std::uint64_t GetBlobCount() const { return blobCount_; }
    std::uint64_t GetAllocatedSize() const { return allocatedSize_; }
    std::uint64_t GetDeadSpace() const { return deadSpace_; }
    std::uint32_t GetCurrentChunkIndex() const { return currentChunkIndex_; }
    std::uint64_t GetCurrentChunkFill() const { return currentChunkFill_; }
    std::uint64_t GetHits() const { return hits_; }
    std::uint64_t GetMisses() const { return misses_; }
    const RequestStats& GetFindStats() const { return find_; }
    const RequestStats& GetStoreStats() const { return store_; }
    const RequestStats& GetEvictionStats() const { return eviction_; }
    float GetHitRatio() const { return static_cast<float>(hits_) / static_cast<float>(find_.count); }
    float GetMissRatio() const { return static_cast<float>(misses_) / static_cast<float>(find_.count); }
    static std::uint64_t GetAverageMicroseconds(const RequestStats& group);
    std::uint64_t GetTotalFragmentation() const;
    const std::array<std::uint32_t, kChunkCount>& GetEntryDistribution() const { return entryDistribution_; }
    const std::array<std::uint32_t, kChunkCount>& GetEvictionDistribution() const { return evictionDistribution_; }
    // Bytes by bucket size, ascending.
    const std::map<std::uint32_t, std::uint64_t>& GetFragmentation() const { return fragmentation_; }

    void SetTotalUncompressedSize(std::uint64_t value) { totalUncompressedSize_ = value; }
    void SetBlobCount(std::uint64_t value) { blobCount_ = value; }
    void SetStoreCount(std::uint64_t value) { store_.count = value; }
    void SetEvictionCount(std::uint64_t value) { eviction_.count = value; }
    void SetFindCount(std::uint64_t value) { find_.count = value; }
    void SetFindMin(std::uint64_t value) { find_.min = value; }
    void SetFindMax(std::uint64_t value) { find_.max = value; }

    // The file's text: 26 lines of name, comma and value, each ended by CR LF.
    std::string FormatCsv() const;
    // Appends the text to a new file below C:\Orvex\ztfx\ShaderCacheStats; nothing when the folder
    // cannot be had or the file cannot be opened.
    void WriteCsv() const;

private:
    static void RecordRequest(RequestStats& group, std::uint64_t microseconds);

    std::uint64_t totalUncompressedSize_ = 0;
    std::uint64_t allocatedSize_ = 0;
    std::uint64_t blobCount_ = 0;
    std::uint64_t currentChunkFill_ = 0;
    std::uint64_t hits_ = 0;
    std::uint64_t misses_ = 0;
    RequestStats find_;
    RequestStats store_;
    RequestStats eviction_;
    std::map<std::uint32_t, std::uint64_t> fragmentation_;
    std::uint64_t deadSpace_ = 0;
    std::uint32_t currentChunkIndex_ = 0;
    std::array<std::uint32_t, kChunkCount> evictionDistribution_{};
    std::array<std::uint32_t, kChunkCount> entryDistribution_{};
    std::unordered_map<Key, std::uint32_t, KeyHasher, KeyEqual> chunkOfKey_;
    std::uint8_t writeStatistics_ = 0;
};

}  // namespace ShaderCache

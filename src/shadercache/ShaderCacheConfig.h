// The configuration record of one cache, copied into the cache at construction. The driver's caches
// keep the defaults with eviction policy 0: synchronous, no eviction, at most 256 MiB per file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ShaderCache {

class ShaderCacheConfig {
public:
    std::uint32_t GetReserved1() const { return reserved1_; }
    // 1 runs cache commands on the asynchronous worker; any other value on the caller's thread.
    std::uint32_t GetMode() const { return mode_; }
    std::uint32_t GetFolderSizeLimit() const { return folderSizeLimit_; }
    std::uint32_t GetMaxFileSize() const { return maxFileSize_; }
    // 0 no eviction, 1 LRU bucketed, 2 randomized bucketed.
    std::uint8_t GetEvictionPolicy() const { return evictionPolicy_; }
    std::uint32_t GetReserved2() const { return reserved2_; }
    // 1 stores through the update path instead of writing a new record at once.
    std::uint32_t GetStoreViaUpdate() const { return storeViaUpdate_; }
    std::uint8_t GetCheckBuildStamp() const { return checkBuildStamp_; }
    std::uint8_t GetWriteStatistics() const { return writeStatistics_; }

    ShaderCacheConfig& SetReserved1(std::uint32_t v) { reserved1_ = v; return *this; }
    ShaderCacheConfig& SetMode(std::uint32_t v) { mode_ = v; return *this; }
    ShaderCacheConfig& SetFolderSizeLimit(std::uint32_t v) { folderSizeLimit_ = v; return *this; }
    ShaderCacheConfig& SetMaxFileSize(std::uint32_t v) { maxFileSize_ = v; return *this; }
    ShaderCacheConfig& SetEvictionPolicy(std::uint8_t v) { evictionPolicy_ = v; return *this; }
    ShaderCacheConfig& SetReserved2(std::uint32_t v) { reserved2_ = v; return *this; }
    // The setter of StoreViaUpdate, named after the field's offset.
    ShaderCacheConfig& SetField18(std::uint32_t v) { storeViaUpdate_ = v; return *this; }
    ShaderCacheConfig& SetCheckBuildStamp(std::uint8_t v) { checkBuildStamp_ = v; return *this; }
    ShaderCacheConfig& SetWriteStatistics(std::uint8_t v) { writeStatistics_ = v; return *this; }

private:
    friend struct ShaderCacheConfigLayout;

    std::uint32_t reserved1_ = 0;
    std::uint32_t mode_ = 0;
    std::uint32_t folderSizeLimit_ = 0x40000000u;
    std::uint32_t maxFileSize_ = 0x10000000u;
    std::uint8_t evictionPolicy_ = 0;
    std::uint32_t reserved2_ = 0;
    std::uint32_t storeViaUpdate_ = 0;
    std::uint8_t checkBuildStamp_ = 1;
    std::uint8_t writeStatistics_ = 0;
};

struct ShaderCacheConfigLayout {
    static_assert(sizeof(ShaderCacheConfig) == 32);
    static_assert(offsetof(ShaderCacheConfig, maxFileSize_) == 12);
    static_assert(offsetof(ShaderCacheConfig, evictionPolicy_) == 16);
    static_assert(offsetof(ShaderCacheConfig, storeViaUpdate_) == 0x18);
    static_assert(offsetof(ShaderCacheConfig, checkBuildStamp_) == 28);
    static_assert(offsetof(ShaderCacheConfig, writeStatistics_) == 29);
};

}  // namespace ShaderCache

#include "shadercache/ShaderCacheFileBacked.h"

namespace ShaderCache {

namespace {

constexpr std::size_t kInitialBuckets = 8;

}  // namespace

ShaderCacheFileBacked::ShaderCacheFileBacked(DeviceIdentifier device, std::uint32_t apiClient,
                                             const ShaderCacheConfig& config)
    : IShaderCache(config),
      entries_(kInitialBuckets),
      apiClient_(apiClient),
      device_(device),
      evictionPolicy_(EvictionPolicy::CreateEvictionPolicy(config.GetEvictionPolicy()))
{
    entries_.max_load_factor(1.0f);
    cursor_ = entries_.end();
}

ShaderCacheFileBacked::~ShaderCacheFileBacked()
{
    // The queue is drained and the worker joined before the members it works on go.
    WaitForIdle();
    StopWorker();
}

void ShaderCacheFileBacked::AttachCacheFile(std::shared_ptr<CacheFile> file)
{
    cacheFile_ = std::move(file);
    opened_ = true;
}

CacheEntry* ShaderCacheFileBacked::GetOrInsertEntry(const Key& key, bool& inserted)
{
    std::lock_guard lock(entriesMutex_);
    auto [it, added] = entries_.try_emplace(key);
    inserted = added;
    return &it->second;
}

bool ShaderCacheFileBacked::CopyEntry(const Key& key, CacheEntry& out) const
{
    std::lock_guard lock(entriesMutex_);
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        return false;
    }
    out = found->second;
    return true;
}

std::size_t ShaderCacheFileBacked::GetEntryCount() const
{
    std::lock_guard lock(entriesMutex_);
    return entries_.size();
}

bool ShaderCacheFileBacked::IsFileUnchanged() const
{
    auto low = static_cast<std::uint32_t>(lastWriteStamp_);
    auto high = static_cast<std::uint32_t>(lastWriteStamp_ >> 32);
    return low != 0 && high != 0 && lastWriteStamp_ == cacheFile_->GetLastWriteTime() &&
           lastWriteSize_ == cacheFile_->GetSize();
}

void ShaderCacheFileBacked::RecordLastWriteTime()
{
    lastWriteStamp_ = cacheFile_->GetLastWriteTime();
    lastWriteSize_ = cacheFile_->GetSize();
}

}  // namespace ShaderCache

#include "shadercache/ShaderCacheRegistry.h"

namespace VANTO {

ShaderCacheRegistry& ShaderCacheRegistry::Instance()
{
    static ShaderCacheRegistry registry;
    return registry;
}

bool ShaderCacheRegistry::RegistryKey::operator<(const RegistryKey& other) const
{
    if (device < other.device || other.device < device) {
        return device < other.device;
    }
    return apiClient < other.apiClient;
}

void ShaderCacheRegistry::Create(ShaderCacheHandle& handle, const ShaderCache::DeviceIdentifier& device,
                                 std::uint32_t apiClient, const std::u16string& applicationName,
                                 const ShaderCache::ShaderCacheConfig& config)
{
    std::lock_guard once(handle.createMutex_);
    if (handle.created_) {
        return;
    }
    handle.created_ = true;
    handle.apiClient_ = apiClient;
    handle.deviceIdentifier_ = device;
    if (!IsShaderCacheAllowedForProcess()) {
        return;
    }
    std::lock_guard lock(mutex_);
    ShaderCacheRegistryEntry& entry = entries_[RegistryKey{device, apiClient}];
    if (entry.cache) {
        ++entry.count;
        handle.entry_ = &entry;
        return;
    }
    try {
        entry.cache = std::make_unique<ShaderCache::ShaderCacheFileBacked>(device, apiClient, config);
        if (entry.cache->Open(applicationName, handle.folder_)) {
            entry.count = 1;
            handle.entry_ = &entry;
            return;
        }
    } catch (...) {
        // The process goes on without a cache, as after a failed open.
    }
    // The handle that failed counts on nothing, so its release cannot take a count that a later
    // create of the key gives to another device.
    entry.cache.reset();
}

void ShaderCacheRegistry::ReleaseLocked(ShaderCacheHandle& handle)
{
    ShaderCacheRegistryEntry* entry = handle.entry_.exchange(nullptr);
    if (entry != nullptr && --entry->count == 0) {
        entry->cache.reset();
    }
}

void ShaderCacheRegistry::Release(ShaderCacheHandle& handle)
{
    std::lock_guard lock(mutex_);
    ReleaseLocked(handle);
}

bool ShaderCacheRegistry::LoadForServicing(ShaderCacheHandle& handle, const std::u16string& path,
                                           std::uint8_t evictionPolicy)
{
    std::lock_guard lock(mutex_);
    ShaderCacheRegistryEntry& entry = entries_[RegistryKey{handle.deviceIdentifier_, 0}];
    const bool onlyHolder = handle.entry_ == &entry && entry.count == 1;
    if (entry.cache && !onlyHolder) {
        return false;  // another handle still uses the cache this load would replace
    }
    if (handle.entry_ != &entry) {
        ReleaseLocked(handle);
    }
    handle.apiClient_ = 0;
    ShaderCache::ShaderCacheConfig config;
    config.SetField18(1).SetEvictionPolicy(evictionPolicy);
    entry.cache.reset();
    try {
        entry.cache = std::make_unique<ShaderCache::ShaderCacheFileBacked>(ShaderCache::DeviceIdentifier(), 0, config);
    } catch (...) {
        entry.count = 0;
        handle.entry_ = nullptr;
        return false;
    }
    entry.count = 1;
    handle.entry_ = &entry;
    return entry.cache->LoadFileForServicing(path);
}

const ShaderCacheRegistryEntry* ShaderCacheRegistry::FindLocked(const ShaderCache::DeviceIdentifier& device,
                                                                std::uint32_t apiClient) const
{
    auto found = entries_.find(RegistryKey{device, apiClient});
    return found != entries_.end() ? &found->second : nullptr;
}

std::uint32_t ShaderCacheRegistry::GetCount(const ShaderCache::DeviceIdentifier& device, std::uint32_t apiClient) const
{
    std::lock_guard lock(mutex_);
    const auto* entry = FindLocked(device, apiClient);
    return entry != nullptr ? entry->count : 0;
}

bool ShaderCacheRegistry::HasCache(const ShaderCache::DeviceIdentifier& device, std::uint32_t apiClient) const
{
    std::lock_guard lock(mutex_);
    const auto* entry = FindLocked(device, apiClient);
    return entry != nullptr && entry->cache != nullptr;
}

}  // namespace VANTO

// The process-wide map of live caches by (GPU identity, API client) with the count of handles that use
// each. Creates and releases from any thread are serialised by its mutex; finds and stores through a
// handle that counts on a cache need no lock, since that cache stays until the handle's release.
#pragma once

#include "shadercache/ShaderCacheFileBacked.h"
#include "shadercache/ShaderCacheFrontEnd.h"

#include <map>
#include <memory>
#include <mutex>

namespace VANTO {

struct ShaderCacheRegistryEntry {
    std::unique_ptr<ShaderCache::ShaderCacheFileBacked> cache;
    std::uint32_t count = 0;
};

class ShaderCacheRegistry {
public:
    // Lives from the module's load to its unload, when it destroys the caches still held.
    static ShaderCacheRegistry& Instance();

    void Create(ShaderCacheHandle& handle, const ShaderCache::DeviceIdentifier& device, std::uint32_t apiClient,
                const std::u16string& applicationName, const ShaderCache::ShaderCacheConfig& config);
    void Release(ShaderCacheHandle& handle);
    bool LoadForServicing(ShaderCacheHandle& handle, const std::u16string& path, std::uint8_t evictionPolicy);

    // The handles counted on the key's cache, and whether it has a live one.
    std::uint32_t GetCount(const ShaderCache::DeviceIdentifier& device, std::uint32_t apiClient) const;
    bool HasCache(const ShaderCache::DeviceIdentifier& device, std::uint32_t apiClient) const;

private:
    struct RegistryKey {
        ShaderCache::DeviceIdentifier device;
        std::uint32_t apiClient;
        // By the identifier's order first, the client second.
        bool operator<(const RegistryKey& other) const;
    };

    // With the mutex held: the handle's count goes.
    void ReleaseLocked(ShaderCacheHandle& handle);
    const ShaderCacheRegistryEntry* FindLocked(const ShaderCache::DeviceIdentifier& device,
                                               std::uint32_t apiClient) const;

    mutable std::mutex mutex_;
    std::map<RegistryKey, ShaderCacheRegistryEntry> entries_;  // entries are never removed
};

}  // namespace VANTO

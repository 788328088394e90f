// The driver's one way to its shader caches. Each device holds a ShaderCacheHandle; devices of one GPU
// identity and API client share one reference-counted cache object and file through the process-wide
// ShaderCacheRegistry. Without a live cache (the process runs as LocalSystem, no usable cache folder,
// a failed open) every operation answers as for a miss: find and is-ready give false, a store a future
// already holding false. In the driver's synchronous mode a failure of the store itself (such as
// "Failed locking file.") reaches the caller of StoreInShaderCache.
#pragma once

#include "shadercache/Buffer.h"
#include "shadercache/DeviceIdentifier.h"
#include "shadercache/Key.h"
#include "shadercache/ShaderCacheConfig.h"
#include "shadercache/ShaderCacheNaming.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace ShaderCache {
class ShaderCacheFileBacked;
}

namespace VANTO {

struct ShaderCacheRegistryEntry;

class ShaderCacheHandle {
public:
    ShaderCacheHandle() = default;
    // A handle whose cache lives in folder instead of the user's default cache folder.
    explicit ShaderCacheHandle(std::u16string folder);
    ShaderCacheHandle(const ShaderCacheHandle&) = delete;
    ShaderCacheHandle& operator=(const ShaderCacheHandle&) = delete;

    // Set by the handle's one CreateShaderCache, whatever its outcome; later creates do nothing.
    bool IsCreated() const { return created_; }
    // The live cache this handle counts on, or null.
    ShaderCache::ShaderCacheFileBacked* GetCache() const;
    std::uint32_t GetApiClient() const { return apiClient_; }
    const ShaderCache::DeviceIdentifier& GetDeviceIdentifier() const { return deviceIdentifier_; }
    const std::shared_ptr<const std::u16string>& GetFolder() const { return folder_; }

private:
    friend class ShaderCacheRegistry;

    // Set only while this handle counts on the entry's cache.
    std::atomic<ShaderCacheRegistryEntry*> entry_ = nullptr;
    std::uint32_t apiClient_ = static_cast<std::uint32_t>(ApiClient::None);
    ShaderCache::DeviceIdentifier deviceIdentifier_;
    std::shared_ptr<const std::u16string> folder_;
    // Threads that reach a device's first use of the cache at once create it once.
    std::mutex createMutex_;
    std::atomic<bool> created_ = false;
};

// Makes the handle count on the live cache of (device, apiClient), opening it in the handle's folder
// for the application on first use in the process. Runs once per handle.
void CreateShaderCache(ShaderCacheHandle& handle, ShaderCache::DeviceIdentifier device, std::uint32_t apiClient,
                       const std::u16string& applicationName, const ShaderCache::ShaderCacheConfig& config);
// What a device does at its first cached compilation: the D3D12 client, the executable's name
// without folder and extension, the default configuration without eviction.
void CreateDeviceShaderCache(ShaderCacheHandle& handle, const ShaderCache::DeviceIdentifier& device);
// Drops the handle's count; the last one destroys the cache (after its queued commands ran). The
// handle has no cache afterwards.
void ReleaseShaderCache(ShaderCacheHandle& handle);

bool FindInShaderCache(ShaderCacheHandle& handle, const ShaderCache::Key& key, ShaderCache::Buffer& out);
bool IsShaderCacheReady(ShaderCacheHandle& handle);
std::future<bool> StoreInShaderCache(ShaderCacheHandle& handle, const ShaderCache::Key& key,
                                     const ShaderCache::Buffer& blob);

// Further operations, with the same answers without a cache.
std::future<bool> MarkForEvictionInShaderCache(ShaderCacheHandle& handle, const ShaderCache::Key& key);
std::future<bool> MarkForUpdateInShaderCache(ShaderCacheHandle& handle);
std::future<bool> QueueForUpdateInShaderCache(ShaderCacheHandle& handle, const ShaderCache::Key& key);
// The next entry of the cache's enumeration; exceptions answer false.
bool EnumerateShaderCache(ShaderCacheHandle& handle, ShaderCache::Key& key, ShaderCache::Buffer& out);
// Loads a cache file for a servicing tool into a fresh cache of the handle's (identifier, client 0)
// entry, stored through the update path with the given eviction policy. Refused while another handle
// counts on that entry's cache.
bool LoadShaderCacheForServicing(ShaderCacheHandle& handle, const std::u16string& path, std::uint8_t evictionPolicy);

}  // namespace VANTO

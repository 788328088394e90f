/*
 * Gives callers free functions over a handle, so that they touch neither the registry nor the
 * cache object themselves. Create, release and the servicing load go to the process-wide registry,
 * which decides what entry a handle points at. The other operations fetch the cache through the
 * handle and forward to it, or answer false at once when there is none. A create therefore has to
 * come before the lookups and stores for them to reach a cache.
 */
#include "shadercache/ShaderCacheFrontEnd.h"

#include "platform/kernel/Module.h"
#include "shadercache/ShaderCacheRegistry.h"

namespace VANTO {

namespace {

// The future shares the promise's state, so the result outlives the local promise and get()
// returns without waiting.
std::future<bool> Answered(bool result)
{
    std::promise<bool> promise;
    promise.set_value(result);
    return promise.get_future();
}

// The executable's file name without folder and extension.
std::u16string ApplicationName()
{
    std::u16string name = platform::GetModuleFileName(nullptr);
    auto slash = name.find_last_of(u"\\/");
    if (slash != std::u16string::npos) {
        name.erase(0, slash + 1);
    }
    // Searched only after the folder is cut off, so a dot in a folder name cannot match:
    // "C:\a.b\game.x.exe" becomes "game.x.exe", then "game.x".
    auto dot = name.rfind(u'.');
    if (dot != std::u16string::npos) {
        name.erase(dot);
    }
    return name;
}

}  // namespace

ShaderCacheHandle::ShaderCacheHandle(std::u16string folder)
    : folder_(std::make_shared<const std::u16string>(std::move(folder)))
{
}

ShaderCache::ShaderCacheFileBacked* ShaderCacheHandle::GetCache() const
{
    // One load of the atomic serves both the test and the access, so a release on another thread
    // cannot turn the pointer null in between. The raw pointer returned adds no count of its own.
    ShaderCacheRegistryEntry* entry = entry_;
    return entry != nullptr ? entry->cache.get() : nullptr;
}

void CreateShaderCache(ShaderCacheHandle& handle, ShaderCache::DeviceIdentifier device, std::uint32_t apiClient,
                       const std::u16string& applicationName, const ShaderCache::ShaderCacheConfig& config)
{
    ShaderCacheRegistry::Instance().Create(handle, device, apiClient, applicationName, config);
}

void CreateDeviceShaderCache(ShaderCacheHandle& handle, const ShaderCache::DeviceIdentifier& device)
{
    // Spares later calls the module query and the configuration.
    if (handle.IsCreated()) {
        return;
    }
    ShaderCache::ShaderCacheConfig config;
    config.SetField18(0).SetEvictionPolicy(0);
    CreateShaderCache(handle, device, static_cast<std::uint32_t>(ApiClient::D3D12), ApplicationName(), config);
}

void ReleaseShaderCache(ShaderCacheHandle& handle)
{
    ShaderCacheRegistry::Instance().Release(handle);
}

bool FindInShaderCache(ShaderCacheHandle& handle, const ShaderCache::Key& key, ShaderCache::Buffer& out)
{
    auto* cache = handle.GetCache();
    return cache != nullptr && cache->Find(key, out);
}

bool IsShaderCacheReady(ShaderCacheHandle& handle)
{
    auto* cache = handle.GetCache();
    return cache != nullptr && cache->IsReady();
}

std::future<bool> StoreInShaderCache(ShaderCacheHandle& handle, const ShaderCache::Key& key,
                                     const ShaderCache::Buffer& blob)
{
    auto* cache = handle.GetCache();
    // Both branches give a valid future, so callers can call get() without testing for a cache.
    return cache != nullptr ? cache->Store(key, blob) : Answered(false);
}

std::future<bool> MarkForEvictionInShaderCache(ShaderCacheHandle& handle, const ShaderCache::Key& key)
{
    auto* cache = handle.GetCache();
    return cache != nullptr ? cache->MarkForEviction(key) : Answered(false);
}

std::future<bool> MarkForUpdateInShaderCache(ShaderCacheHandle& handle)
{
    auto* cache = handle.GetCache();
    return cache != nullptr ? cache->MarkForUpdate() : Answered(false);
}

std::future<bool> QueueForUpdateInShaderCache(ShaderCacheHandle& handle, const ShaderCache::Key& key)
{
    auto* cache = handle.GetCache();
    return cache != nullptr ? cache->QueueForUpdate(key) : Answered(false);
}

bool EnumerateShaderCache(ShaderCacheHandle& handle, ShaderCache::Key& key, ShaderCache::Buffer& out)
{
    auto* cache = handle.GetCache();
    return cache != nullptr && cache->GetNextEntryForServicing(key, out);
}

bool LoadShaderCacheForServicing(ShaderCacheHandle& handle, const std::u16string& path, std::uint8_t evictionPolicy)
{
    return ShaderCacheRegistry::Instance().LoadForServicing(handle, path, evictionPolicy);
}

}  // namespace VANTO

// Helpers of the tests of whole caches: caches opened in a folder below the test's drive C: and the
// path of their file.
#pragma once

#include "CacheFiles.h"

#include "shadercache/ShaderCacheNaming.h"

#include <cstring>
#include <memory>
#include <string>

namespace ShaderCacheTest {

inline const std::u16string kFolder = u"C:\\caches";
inline const std::u16string kApp = u"Game";

inline std::u16string CacheFilePath(const std::u16string& folder = kFolder, std::uint32_t apiClient = 3)
{
    return folder + u"\\" + VANTO::MakeShaderCacheFileName(kApp, apiClient, kDevice);
}

inline std::unique_ptr<ShaderCache::ShaderCacheFileBacked> OpenCache(const ShaderCache::ShaderCacheConfig& config = {},
                                                                     const std::u16string& folder = kFolder)
{
    auto cache = std::make_unique<ShaderCache::ShaderCacheFileBacked>(kDevice, 3, config);
    EXPECT_TRUE(cache->Open(kApp, std::make_shared<const std::u16string>(folder)));
    return cache;
}

inline bool StoreNow(ShaderCache::IShaderCache& cache, const ShaderCache::Key& key, const Bytes& data)
{
    return cache.Store(key, BufferOf(data)).get();
}

inline Bytes Found(ShaderCache::IShaderCache& cache, const ShaderCache::Key& key)
{
    ShaderCache::Buffer out;
    return cache.Find(key, out) ? Contents(out) : Bytes{0xDE, 0xAD};
}

}  // namespace ShaderCacheTest

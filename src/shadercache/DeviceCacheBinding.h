// The device's binding to its shader cache, kept by the device and used by the cache front end: the
// cache identity, whether caching is on, the cache (made by the first cached compilation) and whether
// that happened. The front end, which creates and releases caches, comes with the cache files.
#pragma once

#include "shadercache/DeviceIdentifier.h"

#include <cstdint>
#include <memory>

namespace VANTO {

struct DeviceCacheBinding;

// Drops the device's reference to its cache; the cache goes with its last reference.
void ReleaseShaderCache(DeviceCacheBinding& binding);

struct DeviceCacheBinding {
    DeviceCacheBinding() = default;
    ~DeviceCacheBinding()
    {
        if (created) {
            ReleaseShaderCache(*this);
        }
    }
    DeviceCacheBinding(const DeviceCacheBinding&) = delete;
    DeviceCacheBinding& operator=(const DeviceCacheBinding&) = delete;

    ShaderCache::DeviceIdentifier identity;
    std::uint8_t enabled = 1;
    std::shared_ptr<void> cache;
    bool created = false;
};

}  // namespace VANTO

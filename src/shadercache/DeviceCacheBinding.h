// The device's binding to its shader cache: the handle through which the device's pipelines find and
// store compiled shaders (its cache made by the first cached compilation, CreateDeviceShaderCache),
// and whether caching is on. Destroying the binding releases the cache that was created for it.
#pragma once

#include "shadercache/ShaderCacheFrontEnd.h"

#include <cstdint>

namespace VANTO {

struct DeviceCacheBinding {
    DeviceCacheBinding() = default;
    ~DeviceCacheBinding();
    DeviceCacheBinding(const DeviceCacheBinding&) = delete;
    DeviceCacheBinding& operator=(const DeviceCacheBinding&) = delete;

    ShaderCacheHandle handle;
    std::uint8_t enabled = 1;
};

// Drops the device's reference to its cache; the cache goes with its last reference.
void ReleaseShaderCache(DeviceCacheBinding& binding);

}  // namespace VANTO

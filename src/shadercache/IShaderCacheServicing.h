// What a servicing tool asks of a cache: load a named cache file, then walk its entries one by one.
#pragma once

#include "shadercache/Buffer.h"
#include "shadercache/Key.h"

#include <cstdint>
#include <string>

namespace ShaderCache {

class IShaderCacheServicing {
public:
    explicit IShaderCacheServicing(std::uint32_t word = 0) : servicingWord_(word) {}
    virtual ~IShaderCacheServicing() = default;

    virtual bool LoadFile(const std::u16string& path) = 0;
    // The next entry of the enumeration; false once at its end, after which it starts again.
    virtual bool GetNextEntry(Key& key, Buffer& out) = 0;

protected:
    // The guarded load runs only while this is 0.
    std::uint32_t servicingWord_;
};

}  // namespace ShaderCache

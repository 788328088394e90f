// Byte helpers shared by the shader cache tests.
#pragma once

#include "shadercache/Buffer.h"

#include <cstring>
#include <vector>

namespace ShaderCacheTest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Serialized(const ShaderCache::ISerializableStructure& s)
{
    Bytes bytes;
    s.Serialize(bytes);
    return bytes;
}

inline ShaderCache::Buffer BufferOf(const Bytes& bytes)
{
    ShaderCache::Buffer b(static_cast<std::uint32_t>(bytes.size()));
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) {
        std::memcpy(b.GetData(), bytes.data(), bytes.size());
    }
    return b;
}

inline Bytes Contents(const ShaderCache::IBuffer& b)
{
    // An empty buffer is answered without asking for its data pointer, so nothing depends on what
    // that would be.
    return b.GetSize() == 0 ? Bytes() : Bytes(b.GetData(), b.GetData() + b.GetSize());
}

}  // namespace ShaderCacheTest

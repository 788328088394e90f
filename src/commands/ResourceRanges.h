// The memory a command has the GPU read or write inside a buffer the caller names: an offset and a byte
// count, taken together without wrapping, must lie inside the buffer's bytes. Callers check before they
// record anything, so a refused call leaves the list as it was.
#pragma once

#include "core/Exception.h"
#include "resources/Resource.h"

#include <cstdint>

namespace VANTO {

// The bytes a buffer holds: its description's width.
inline std::uint64_t BufferBytes(const Resource& r) { return r.Description().width; }

inline bool RangeInside(std::uint64_t offset, std::uint64_t bytes, std::uint64_t size)
{
    return offset <= size && bytes <= size - offset;
}

// E_INVALIDARG unless bytes [offset, offset + bytes) lie inside the buffer.
inline void RequireBufferRange(const Resource& r, std::uint64_t offset, std::uint64_t bytes)
{
    RequireArgument(RangeInside(offset, bytes, BufferBytes(r)));
}

}  // namespace VANTO

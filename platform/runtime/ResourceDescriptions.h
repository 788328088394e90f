// Resource descriptions as the runtime fills them for an application's calls: a buffer, and a
// single-mip, single-slice 2D texture.
#pragma once

#include "platform/ddi/ResourceArgs.h"

#include <cstdint>

namespace platform::runtime {

inline ddi::D3D12DDIARG_CREATERESOURCE BufferResource(std::uint64_t width)
{
    ddi::D3D12DDIARG_CREATERESOURCE d{};
    d.type = ddi::ResourceType::Buffer;
    d.width = width;
    d.height = 1;
    d.depthOrArraySize = 1;
    d.mipLevels = 1;
    d.sampleCount = 1;
    d.layout = 1;   // buffers are row major
    return d;
}

inline ddi::D3D12DDIARG_CREATERESOURCE Texture2DResource(std::uint32_t format, std::uint32_t flags,
                                                          std::uint64_t width, std::uint32_t height,
                                                          std::uint32_t samples = 1)
{
    ddi::D3D12DDIARG_CREATERESOURCE d{};
    d.type = ddi::ResourceType::Texture2D;
    d.width = width;
    d.height = height;
    d.depthOrArraySize = 1;
    d.mipLevels = 1;
    d.format = format;
    d.sampleCount = samples;
    d.flags = flags;
    return d;
}

}  // namespace platform::runtime

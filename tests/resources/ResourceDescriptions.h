// Resource descriptions as the runtime passes them, for the planning and allocation-info tests.
#pragma once

#include "platform/runtime/ResourceDescriptions.h"
#include "resources/SurfaceRequests.h"

#include <cstdint>
#include <cstring>

namespace test {

// A single-mip, single-slice 2D texture.
inline VANTO::ResourceArgs Texture(VANTO::DxgiFormat format, std::uint32_t flags, std::uint64_t width = 256,
                                   std::uint32_t height = 256, std::uint32_t samples = 1)
{
    return platform::runtime::Texture2DResource(format, flags, width, height, samples);
}

template <typename Record>
bool AllZero(const Record& r)
{
    const Record zero{};
    return std::memcmp(&r, &zero, sizeof r) == 0;
}

}  // namespace test

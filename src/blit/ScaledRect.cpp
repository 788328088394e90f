// The scaled-down rectangle of a pass over a whole multisampled or compressed mip level.
#include "blit/BlitRoutines.h"

#include "resources/ResourceInfo.h"

#include <algorithm>

namespace VANTO {

namespace {

namespace F = SurfaceFields;

// Single-sampled: the width rounded up to 4096 / b elements, divided by 2048 / b. Element sizes too
// large for the rule (or 0) give no width.
std::uint32_t SingleSampleWidth(std::uint32_t width, std::uint32_t bitsPerElement)
{
    if (bitsPerElement == 0 || bitsPerElement > 2048) {
        return 0;
    }
    const std::uint64_t a = 4096 / bitsPerElement;
    const std::uint64_t d = 2048 / bitsPerElement;
    return static_cast<std::uint32_t>(((width + a - 1) & ~(a - 1)) / d);
}

// 2 and 4 samples: an eighth; 8 samples: a half; 16: unchanged.
std::uint32_t MultisampleWidth(std::uint32_t width, std::uint32_t samples)
{
    switch (samples) {
    case 2:
    case 4:
        return static_cast<std::uint32_t>((std::uint64_t{width} + 7) >> 3);
    case 8:
        return static_cast<std::uint32_t>((std::uint64_t{width} + 1) >> 1);
    default:
        return width;
    }
}

// Single-sampled: rounded up to 64 rows and halved twice over 32 (bit 0 cleared); else halved.
std::uint32_t ScaledHeight(std::uint32_t height, bool singleSampled)
{
    const std::uint64_t h = height;
    return static_cast<std::uint32_t>(singleSampled ? ((h + 63) >> 5) & ~std::uint64_t{1} : (h + 1) >> 1);
}

std::uint32_t AtLeastOne(std::uint32_t v) { return std::max(v, 1u); }

// A surface state's extent at its mip level (DW5 3:0).
std::uint32_t SurfaceExtent(const SurfaceState& state, SurfaceField field)
{
    const std::uint32_t extent = GetSurfaceField(state, field) + 1;
    return AtLeastOne(extent >> GetSurfaceField(state, F::MipCount));
}

}  // namespace

float ScaleDownRectWidth(const ResourceInfo& layout, std::uint32_t mip)
{
    const std::uint32_t width = AtLeastOne(layout.GetMipWidth(mip));
    const std::uint32_t samples = layout.SampleCount();
    return static_cast<float>(samples == 1 ? SingleSampleWidth(width, layout.BitsPerElement())
                                           : MultisampleWidth(width, samples));
}

float ScaleDownRectHeight(const ResourceInfo& layout, std::uint32_t mip)
{
    return static_cast<float>(ScaledHeight(AtLeastOne(layout.GetMipHeight(mip)), layout.SampleCount() == 1));
}

float ScaleDownSurfaceWidth(const SurfaceState& state)
{
    const std::uint32_t width = SurfaceExtent(state, F::Width);
    // Sample codes 0 to 4 are 1 to 16 samples.
    const std::uint32_t code = GetSurfaceField(state, F::SampleCountCode);
    if (code > 4) {
        return 0.0f;
    }
    if (code == 0) {
        return static_cast<float>(SingleSampleWidth(width, SurfaceFormatElementBits(GetSurfaceField(state, F::Format))));
    }
    return static_cast<float>(MultisampleWidth(width, 1u << code));
}

float ScaleDownSurfaceHeight(const SurfaceState& state)
{
    return static_cast<float>(
        ScaledHeight(SurfaceExtent(state, F::Height), GetSurfaceField(state, F::SampleCountCode) == 0));
}

}  // namespace VANTO

// Small rules the blit encoders share: the scaled-down rectangle of a pass over a whole multisampled
// or compressed surface, saturating float conversions, rectangle vertex records and code maps.
// Integers written into vertex records are converted to float as unsigned 32-bit values.
#pragma once

#include "blit/OperationRecords.h"
#include "resources/views/SurfaceState.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

class LayoutClient;

// ---- Scaled-down rectangle edges ----
// The right and bottom edge of the rectangle that covers a mip level of a layout: the extent reduced
// by the factors of its sample count (single-sampled: by its bits per element).
float ScaleDownRectWidth(const ResourceInfo& layout, std::uint32_t mip);
float ScaleDownRectHeight(const ResourceInfo& layout, std::uint32_t mip);
// The same from a surface state's own size, mip, sample and format fields; 0.0 for a format without
// an element size or an unknown sample code.
float ScaleDownSurfaceWidth(const SurfaceState& state);
float ScaleDownSurfaceHeight(const SurfaceState& state);

// ---- Saturating float conversions (truncating; NaN gives 0) ----
// min(high, value clamped to [low, high]) x scale; a product outside 32 bits gives INT32_MIN.
std::int32_t ClampFloatToRangeScaled(float value, float low, float high, float scale);
std::int32_t ClampFloatToRange(float value, float low, float high);
// Values beyond 32 bits saturate.
std::int32_t ClampFloatToInt(float value);

// ---- Rectangle vertex records (CopyVertexData); each returns the address past the record ----
struct CopyRect {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t right = 0;
    std::uint32_t bottom = 0;
};

// The resolve's record of a region: destination position, source coordinates.
std::byte* BuildCopyRectVertices(const ResolveRegion& region, std::byte* out);
// The texture copies' record: x extents and u coordinates scaled by a horizontal factor and rounded
// up, y not scaled.
std::byte* BuildScaledCopyVertices(const CopyRect& source, std::uint32_t dstX, std::uint32_t dstY,
                                   std::uint32_t srcOffsetX, std::uint32_t srcOffsetY, std::uint32_t dstOffsetX,
                                   std::uint32_t dstOffsetY, float factor, std::byte* out);
// The same with the slice as the third texture coordinate.
std::byte* BuildScaledSliceCopyVertices(const CopyRect& source, std::uint32_t dstX, std::uint32_t dstY,
                                        std::uint32_t srcOffsetX, std::uint32_t srcOffsetY, std::uint32_t dstOffsetX,
                                        std::uint32_t dstOffsetY, float factor, std::int32_t slice, std::byte* out);
// The buffer copies' record: an extent in blocks of the format (zero extents count as 1).
std::byte* BuildBlockExtentVertices(const FormatDescriptor& format, std::uint32_t width, std::uint32_t height,
                                    float factor, std::byte* out);
// A rectangle from (0, 0) to (width, height) whose second attribute is one 32-bit value, stored
// unchanged, four times.
std::byte* BuildConstantRectVertices(std::uint32_t width, std::uint32_t height, std::uint32_t value, std::byte* out);

// ---- Code maps ----
// The depth-buffer format of a hardware surface format: 216 gives 1, 217 gives 3, 266 gives 5, any
// other 0.
std::uint32_t DepthFormatOfSurfaceFormat(std::uint32_t surfaceFormat);
// The sample-count code of multisample state, surface states and HiZ operations: 1, 2, 4, 8 and 16
// samples give 0 to 4, any other count 0.
std::uint32_t SampleCountCode(std::uint32_t samples);
// The surface type of a layout type for the copies: 0, 1 give 1D; 2, 25 give 2D; 3 gives 3D; any other
// a buffer.
std::uint32_t SurfaceTypeOfLayoutType(std::uint32_t layoutType);
// Layout format 359 is written as the client's surface format of code 138; any other leaves the
// surface format as it is.
void SubstituteSurfaceFormat(std::uint32_t layoutFormat, std::uint32_t& surfaceFormat, LayoutClient& client);
// 3 with two or more slices, else 2 with two or more rows, else 1.
std::uint32_t FootprintDimension(const CopyFootprint& footprint);
// Elements up to the next 16-byte boundary of a run of count elements (the head piece of an
// unaligned blitter copy); 0 for an element size of 0.
std::uint32_t CountTrailingElements(std::uint32_t count, std::uint32_t elementSize);
// A Y-tiled layout in 4 KB (flag 0x100) or 64 KB (flag 0x200 alone) standard tiling, on a platform
// that has it.
bool IsStandardTiled4KLayout(const ResourceInfo& layout);
bool IsStandardTiled64KLayout(const ResourceInfo& layout);

// The bits per element of a hardware surface format (the element-size table); 0 for a format
// without one.
std::uint32_t SurfaceFormatElementBits(std::uint32_t surfaceFormat);

}  // namespace VANTO

// The formats texture copies read and write through: an unsigned-integer surface format of the
// copied element size in place of the view's own format, the multiplier of the x coordinates and
// widths, and how many texels one copy element holds. Several narrow texels are copied as one wide
// element where the layouts and coordinates allow it; 24- and 48-bit texels as three elements each.
#pragma once

#include "blit/OperationRecords.h"

#include <cstdint>

namespace VANTO {

class LayoutClient;

// The raw surface formats of the copies.
namespace CopySurfaceFormat {
inline constexpr std::uint32_t R32G32B32A32Uint = 0x002;
inline constexpr std::uint32_t R32G32Uint = 0x087;
inline constexpr std::uint32_t R32Uint = 0x0D7;
inline constexpr std::uint32_t R16Uint = 0x10D;
inline constexpr std::uint32_t R8Uint = 0x143;
}  // namespace CopySurfaceFormat

// The tile-mode code of a linear layout: rows one after the other at the pitch.
inline constexpr std::uint32_t kLinearTileModeCode = 3;

// F, M and Q of a copy. A routine that does not decide a value leaves it as it was.
struct CopyFormatChoice {
    std::uint32_t format = 0;    // surface-format code
    float multiplier = 1.0f;     // of texel x coordinates and widths
    std::uint32_t ratio = 1;     // texels per copy element
};

// One side as the format choice sees it: a layout (never null), its format, and its footprint
// when the side is a buffer seen as a texture.
struct CopyFormatSide {
    const ResourceInfo* layout = nullptr;
    const FormatDescriptor* format = nullptr;
    const CopyFootprint* footprint = nullptr;
    std::uint32_t mip = 0;
};

// For copies without auxiliary surfaces: F by the source's element size, widened up to 128 bits when
// both sides are alike and the coordinates, the width and the mip widths allow it, capped by the
// alignment of the rows and footprint offsets. Always sets M.
void ChooseRawCopyFormat(const CopyFormatSide& destination, const CopyFormatSide& source, std::uint32_t dstX,
                         std::uint32_t srcLeft, std::uint32_t width, CopyFormatChoice& choice, LayoutClient& client);

// For a side with colour compression of auxiliary mode 5: the surface format of the compressed
// layout's format (a few substituted), when that format is one of the compressed ones or F is
// outside the surface formats.
void RemapCompressedCopyFormat(std::uint32_t layoutFormat, std::uint32_t& format, LayoutClient& client);

// Signed, float and normalised colour formats become the unsigned-integer format of their size.
void RemapFormatToUint(std::uint32_t& format);

}  // namespace VANTO

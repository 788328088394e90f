// How a UAV clear writes its surface. Large RAW and R32_UINT buffers are written through a wider
// unsigned format (16 or 8 bytes a pixel), and buffers at a 4 KB-aligned base whose pitch suits it are
// drawn as up to three 2D pieces instead of rows of 16384 elements. With clear rectangles the plan
// neither widens nor splits.
#pragma once

#include "blit/OperationRecords.h"
#include "resources/views/SurfaceState.h"

#include <cstdint>

namespace VANTO {

// Hardware surface formats the plan names.
namespace UavClearFormat {
inline constexpr std::uint32_t R32G32B32A32Uint = 0x002;
inline constexpr std::uint32_t R16G16B16A16Uint = 0x083;
inline constexpr std::uint32_t R8G8B8A8Uint = 0x0CB;
inline constexpr std::uint32_t R8G8Uint = 0x109;
inline constexpr std::uint32_t R32Uint = 0x0D7;
inline constexpr std::uint32_t Raw = kRawBufferSurfaceFormat;
}  // namespace UavClearFormat

struct UavClearPiece {
    std::uint32_t width = 0;      // written elements
    std::uint32_t height = 0;     // rows
    std::uint32_t rowBytes = 0;
    bool tiled = false;           // Y-major; otherwise linear
};

struct UavClearPlan {
    bool useWide = false;                 // write through writeFormat
    std::uint32_t scale = 1;              // view elements per written element
    std::uint32_t wideCount = 0;          // elements written in writeFormat
    std::uint32_t bytesPerElement = 1;    // of one written element
    std::uint32_t writeFormat = UavClearFormat::R32G32B32A32Uint;
    bool split = false;                   // drawn as the pieces below
    std::uint32_t pieceCount = 0;
    UavClearPiece pieces[3];
    std::uint32_t format = 0;             // the view's surface format
    std::uint32_t surfaceType = 0;        // 1 2D, 4 buffer, 5 structured buffer
    std::uint32_t componentCount = 0;     // from the format table; 0 when not looked up
    std::uint32_t bitsPerElement = 0;
    std::uint32_t elementCount = 0;       // of the view's own format
    bool isUnsigned = false;
    bool isSigned = false;
};

// A structured buffer's surface type; the views of this driver describe every buffer as type 4.
inline constexpr std::uint32_t kStructuredBufferSurfaceType = 5;

// ---- What the clear reads of the view's surface state ----

// Bytes per row or element: DW3 17:0 + 1.
std::uint32_t UavClearPitch(const SurfaceState& view);
// The horizontal alignment in elements: 0, 4, 8, 16 by DW0 15:14.
std::uint32_t UavClearAlignment(const SurfaceState& view);
// RAW (format 0x1FF) and structured buffers, written as R32_UINT buffers of dwords.
bool UavClearIsDwordBuffer(const SurfaceState& view);
// The elements of a buffer: a typed buffer's size; the dwords of a RAW (size / 4) or structured
// buffer (size x pitch / 4).
std::uint32_t UavClearBufferElements(const SurfaceState& view);

// The mip level cleared (DW5 7:4) and the slices.
struct UavClearExtent {
    std::uint32_t width = 0;   // elements for buffers
    std::uint32_t height = 0;
    std::uint32_t firstSlice = 0;
    std::uint32_t sliceCount = 0;
};
UavClearExtent UavClearLevelExtent(const SurfaceState& view);

void BuildUavClearPlan(UavClearPlan& plan, const SurfaceState& view, const BlitRect* rects, std::uint32_t rectCount);
// The widest candidate format whose element count divides the view's; none leaves useWide clear.
void ChooseWideWriteFormat(UavClearPlan& plan, const SurfaceState& view);
// Splits elementCount into a 16384-wide tiled block, a 32-row tiled band and a one-row remainder;
// a count outside the useful range clears split.
void BuildClearPieces(UavClearPlan& plan, const SurfaceState& view);

}  // namespace VANTO

// The blitter engine's two copy commands, filled for a copy between two subresources: the
// source-copy command (linear, X- and Y-tiled surfaces of 8-, 16- and 32-bit elements) and the
// fast-copy command (also standard tiling and 64- and 128-bit elements). Both are ten dwords; the
// caller copies the command with its header in place, and the set-up writes only the command's
// fields. Coordinates and sizes are cut to the commands' 16 bits.
#pragma once

#include "blit/OperationRecords.h"

#include <cstdint>

namespace VANTO {

// One side of a blitter copy.
struct BltCopySide {
    const ResourceInfo* layout = nullptr;        // never null
    std::uint64_t address = 0;                   // the resource's base
    std::uint32_t subresource = 0;
    const CopyFootprint* footprint = nullptr;    // a buffer side seen as a texture
    const FormatDescriptor* format = nullptr;    // never null
    std::uint32_t x = 0;                         // the destination's corner
    std::uint32_t y = 0;
    std::uint32_t z = 0;                         // the slice the subresource offset is asked for
    const CopyBox* box = nullptr;                // the source's region; null: the whole mip
};

enum class BltTileKind : std::uint8_t { Linear, X, Y, W, Further };

// From the layout's tile flags: 0x20 W, else 0x40 X, else 0x80 Y, else 0x08 or 0x10 the two further
// kinds, else linear.
BltTileKind BltTileKindOf(const ResourceInfo& layout);

// What both commands are filled from: per side the element size, subresource, address and pitch;
// the rectangle in the commands' units.
struct BltSidePlacement {
    std::uint32_t elementBytes = 0;   // a 12-byte element counts as three of 4 bytes
    std::uint32_t multiplier = 1;     // 3 for 12-byte elements
    std::uint32_t mip = 0;
    std::uint32_t slice = 0;
    std::uint32_t face = 7;           // 7: not a cube face
    std::uint64_t address = 0;        // the base plus the subresource's (or footprint's) offset
    std::uint32_t pitch = 0;          // bytes, before the commands' encodings
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t formatCode = 0;     // the layout's (or the footprint format's) code
};

struct BltCopyPlacement {
    BltSidePlacement destination;
    BltSidePlacement source;
    const ResourceInfo* destinationLayout = nullptr;
    const ResourceInfo* sourceLayout = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

BltCopyPlacement PlaceBltCopy(const BltCopySide& destination, const BltCopySide& source);

// The commands from a placement, and the set-ups that place and fill in one step.
void WriteSrcCopyBlt(std::uint32_t* command, const BltCopyPlacement& placement);
void WriteFastCopyBlt(std::uint32_t* command, const BltCopyPlacement& placement);
void SetupSrcCopyBlt(std::uint32_t* command, const BltCopySide& destination, const BltCopySide& source);
void SetupFastCopyBlt(std::uint32_t* command, const BltCopySide& destination, const BltCopySide& source);

// Dword 1's colour depth by the bits per element (16 bits: 5-5-5-1 for format code 17, else 5-6-5).
void SetSrcCopyColorDepth(std::uint32_t* command, std::uint32_t bitsPerElement, std::uint32_t formatCode);
void SetFastCopyColorDepth(std::uint32_t* command, std::uint32_t bitsPerElement, std::uint32_t formatCode);
// The tiling bits of both sides.
void SetSrcCopyTiling(std::uint32_t* command, const ResourceInfo& source, const ResourceInfo& destination);
void SetFastCopyTiling(std::uint32_t* command, const ResourceInfo& source, const ResourceInfo& destination);

}  // namespace VANTO

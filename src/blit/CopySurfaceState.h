// The two surface states of one piece of a copy: the destination, bound as render target through
// binding-table entry 0, and the source, bound as texture through entry 1. Each starts as the
// side's base description (from its footprint or its layout); the texture copies then address the
// piece's subresource by one of four paths (planar, standard tiled, whole layout, offset), the
// buffer copies describe the piece as a linear 2D surface.
#pragma once

#include "blit/CopyFormats.h"
#include "blit/OperationRecords.h"
#include "resources/views/SurfaceState.h"

#include <cstdint>

namespace VANTO {

class LayoutClient;

struct CopySurfaceSide {
    const ResourceInfo* layout = nullptr;          // never null
    const CopyFootprint* footprint = nullptr;      // set when the side is a buffer seen as a texture
    const FormatDescriptor* format = nullptr;      // the side's view format; never null
    std::uint64_t address = 0;                     // the piece's base, the footprint offset included
    const ResourceInfo* auxLayout = nullptr;       // null: no auxiliary surface
    std::uint64_t auxAddress = 0;
    std::uint32_t auxMode = 0;
    const std::uint32_t* clearColor = nullptr;     // four float bits; read with an auxiliary surface
};

// The subresource and slice of one side of a piece. Planes are counted from 1 (0: the format has
// no planes).
struct CopySubresource {
    std::uint32_t mip = 0;
    std::uint32_t arraySlice = 0;
    std::uint32_t plane = 0;
    std::uint32_t slice = 0;
};

// Element offsets inside the first tile that the vertex coordinates of the side take up.
struct CopyElementOffsets {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};

struct CopyPieceOffsets {
    CopyElementOffsets destination;
    CopyElementOffsets source;
};

// What every copy surface takes from its layout: the surface format, tile mode, cache policy,
// alignment codes, rows between slices, a preset base address, tiled-resource mode and mip-tail start.
void SetCopyLayoutFields(SurfaceState& s, const ResourceInfo& layout, std::uint32_t surfaceFormat,
                         std::uint32_t qpitchRows, LayoutClient& client);

// A texture copy's piece. A planar source may change F, which then serves the destination too; a
// depth copy turns the destination into a null surface.
CopyPieceOffsets BuildCopySurfaceStates(SurfaceState (&states)[2], const CopySurfaceSide& destination,
                                        const CopySubresource& destinationSubresource, const CopySurfaceSide& source,
                                        const CopySubresource& sourceSubresource, CopyFormatChoice& choice,
                                        bool depthCopy, LayoutClient& client);

// A buffer copy's piece: both sides a linear 2D surface of the piece's extent, pitch and format.
struct CopyPieceSurface {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rowPitch = 0;
    std::uint32_t format = 0;
};

void BuildBufferPieceSurfaceStates(SurfaceState (&states)[2], const CopySurfaceSide& destination,
                                   const CopySurfaceSide& source, const CopyPieceSurface& piece, LayoutClient& client);

}  // namespace VANTO

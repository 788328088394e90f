// The region copies that resolves fall back to: one resource plane's subresource copied into another's,
// cut as RegionCopyPlan cuts it, each piece a texture-region (or, between two buffers, linear) copy of
// the blit engine.
#pragma once

#include "blit/Blit.h"
#include "commands/CommandListFwd.h"
#include "commands/RegionCopyPlan.h"

#include <cstdint>

namespace VANTO {

class ResourceInfo;

// One side of the copy: a plane, its auxiliary surface and the format it is copied as.
struct RegionCopySide {
    const ResourceInfo* layout = nullptr;
    std::uint64_t address = 0;
    const ResourceInfo* auxLayout = nullptr;
    std::uint64_t auxAddress = 0;
    std::uint32_t auxMode = 0;
    std::uint32_t clearColor[4] = {};
    std::uint32_t subresource = 0;
    FormatDescriptor format;
};

struct RegionCopy {
    RegionCopySide dst;
    RegionCopySide src;
    CopyBox box;          // in the source
    std::uint32_t dstX = 0;
    std::uint32_t dstY = 0;
    std::uint32_t dstZ = 0;
    bool batchSlices = true;   // more than 2028 slices are copied in batches
};

// Every piece is sized, validated, reserved and encoded in mode 2, marks the 3D state for re-emission
// and is followed by closePiece's flushes.
void RunRegionCopyPieces(CommandListRyl9& list, const RegionCopy& copy, void (*closePiece)(CommandListRyl9&));

}  // namespace VANTO

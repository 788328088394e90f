// The blit pairs that resolves and tile copies run on a command list: the kernel resolve, the two region
// copies a resolve falls back to (texture and linear) and the tile copy. The blit engine's, unless a test
// put doubles in their place.
#pragma once

#include "commands/BlitInvocation.h"

namespace VANTO {

using ResolvePair = BlitPair<ResolveParams, CopySpaceBlock, BlitMemory>;
using CopyPair = BlitPair<CopyParams, CopySpaceBlock, BlitMemory>;
using TileCopyPair = BlitPair<TileCopyParams, CopySpaceBlock, BlitMemory>;

struct TransferPairs {
    // The guarded entries: nothing is encoded into a placement without its draw areas or kernel.
    ResolvePair resolve{&CalcResolveKernelSize, &EncodeResolveEntry};
    CopyPair textureRegionCopy{&CalcTextureRegionCopySize, &SelectCopyRoutine};
    CopyPair linearCopy{&CalcLinearCopySize, &SelectCopyRoutine};
    TileCopyPair tileCopy{&CalcTileCopySize, &EncodeTileCopyEntry};
};
TransferPairs& ListTransferPairs();

}  // namespace VANTO

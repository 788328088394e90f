// The blit pairs a command list's clears and copies run: the blit engine's, unless a test put doubles
// in their place. The UAV clears' records carry their four values, which the engine's encoders take
// apart; every copy encodes through the copy dispatcher and sizes by the path its caller chose.
#pragma once

#include "commands/BlitInvocation.h"

#include <cstdint>

namespace VANTO {

struct UavClearUintOp : UavClearDescription {
    std::uint32_t values[4] = {};
};
struct UavClearFloatOp : UavClearDescription {
    float values[4] = {};
};

using WholeRenderTargetClearPair = BlitPair<WholeRenderTargetClearOp, CopySpaceBlock, BlitMemory>;
using RenderTargetClearKernelPair = BlitPair<RenderTargetClearOp, CopySpaceBlock, BlitMemory>;
using FastDepthClearPair = BlitPair<FastDepthClearOp, CommandSpaceBlock, CommandPieceMemory>;
using DepthStencilClearPair = BlitPair<DepthStencilClearOp, DepthClearSpaceBlock, DepthClearMemory>;
using UavClearUintPair = BlitPair<UavClearUintOp, CopySpaceBlock, BlitMemory>;
using UavClearFloatPair = BlitPair<UavClearFloatOp, CopySpaceBlock, BlitMemory>;
using CopyPair = BlitPair<CopyParams, CopySpaceBlock, BlitMemory>;

std::uint32_t CalcUavClearUintSize(const UavClearUintOp& op, CopySpaceBlock& block);
std::uint32_t EncodeUavClearUintOp(const UavClearUintOp& op, const BlitMemory& memory, LayoutClient& client);
std::uint32_t CalcUavClearFloatSize(const UavClearFloatOp& op, CopySpaceBlock& block);
std::uint32_t EncodeUavClearFloatOp(const UavClearFloatOp& op, const BlitMemory& memory, LayoutClient& client);
std::uint32_t EncodeFastDepthClearOp(const FastDepthClearOp& op, const CommandPieceMemory& memory, LayoutClient&);

struct ClearCopyPairs {
    WholeRenderTargetClearPair wholeRenderTargetClear{&CalcWholeRenderTargetClearSize, &EncodeWholeRenderTargetClear};
    RenderTargetClearKernelPair renderTargetClearKernel{&CalcRenderTargetClearKernelSize,
                                                        &EncodeRenderTargetClearKernel};
    FastDepthClearPair fastDepthClear{&CalcFastDepthClearSize, &EncodeFastDepthClearOp};
    DepthStencilClearPair depthStencilClear{&CalcDepthStencilClearSize, &EncodeDepthStencilClear};
    UavClearUintPair uavClearUint{&CalcUavClearUintSize, &EncodeUavClearUintOp};
    UavClearFloatPair uavClearFloat{&CalcUavClearFloatSize, &EncodeUavClearFloatOp};
    CopyPair textureRegionCopy{&CalcTextureRegionCopySize, &SelectCopyRoutine};
    CopyPair linearCopy{&CalcLinearCopySize, &SelectCopyRoutine};
    CopyPair resourceCopy{&CalcResourceCopySize, &SelectCopyRoutine};
    CopyPair bufferCopy{&CalcBufferCopySize, &SelectCopyRoutine};
};
ClearCopyPairs& ListClearCopyPairs();

}  // namespace VANTO

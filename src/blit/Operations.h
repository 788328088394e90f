// The blit operations, each a size calculator and an encoder (see Blit.h for how a caller runs them).
// A calculator answers 1 when it filled its block (which may still be all zero: nothing to record)
// and 0 when the operation cannot run; an encoder answers 1 when it wrote the reserved areas and 0
// when it wrote nothing. The layout client is the adapter's.
#pragma once

#include "blit/OperationRecords.h"
#include "blit/SpaceBlock.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

class LayoutClient;

// UAV clears.
std::uint32_t CalcUavClearSize(const UavClearDescription& op, CopySpaceBlock& block);
std::uint32_t EncodeUavClearUint(const UavClearDescription& op, const std::uint32_t (&values)[4],
                                 const BlitMemory& memory, LayoutClient& client);
std::uint32_t EncodeUavClearFloat(const UavClearDescription& op, const float (&values)[4], const BlitMemory& memory,
                                  LayoutClient& client);

// The HiZ operation (the four command pieces alone) and the auxiliary-surface resolve of a render
// target (also the depth-buffer operation of the barrier paths).
std::uint32_t CalcHizOpSize(const HizOpDescription& op, CommandSpaceBlock& block);
std::uint32_t EncodeHizOp(const HizOpDescription& op, const CommandPieceMemory& memory, LayoutClient& client);
std::uint32_t CalcAuxResolveSize(const AuxResolveDescription& op, CopySpaceBlock& block);
std::uint32_t EncodeAuxResolve(const AuxResolveDescription& op, const BlitMemory& memory, LayoutClient& client);

// Copies. CalcCopySize and SelectCopyRoutine choose the pair by the copy flags and the two sides.
std::uint32_t CalcCopySize(const CopyParams& op, CopySpaceBlock& block);
std::uint32_t SelectCopyRoutine(const CopyParams& op, const BlitMemory& memory, LayoutClient& client);
std::uint32_t CalcTextureRegionCopySize(const CopyParams& op, CopySpaceBlock& block);
std::uint32_t EncodeTextureRegionCopy(const CopyParams& op, const BlitMemory& memory, LayoutClient& client);
std::uint32_t CalcResourceCopySize(const CopyParams& op, CopySpaceBlock& block);
std::uint32_t EncodeResourceCopy(const CopyParams& op, const BlitMemory& memory, LayoutClient& client);
std::uint32_t CalcLinearCopySize(const CopyParams& op, CopySpaceBlock& block);
std::uint32_t EncodeLinearCopy(const CopyParams& op, const BlitMemory& memory, LayoutClient& client);
std::uint32_t CalcBufferCopySize(const CopyParams& op, CopySpaceBlock& block);
std::uint32_t EncodeBufferCopy(const CopyParams& op, const BlitMemory& memory, LayoutClient& client);

// The tile copy of one tile; the calculator converts the z range of the region's box in place.
std::uint32_t CalcTileCopySize(const TileCopyParams& op, CopySpaceBlock& block);
std::uint32_t EncodeTileCopy(const TileCopyParams& op, const BlitMemory& memory, LayoutClient& client);
// The tile copy after the checks a caller makes of the reserved areas.
std::uint32_t EncodeTileCopyEntry(const TileCopyParams& op, const BlitMemory& memory, LayoutClient& client);

// The kernel-based resolve; EncodeResolveEntry checks the reserved areas first.
std::uint32_t CalcResolveKernelSize(const ResolveParams& op, CopySpaceBlock& block);
std::uint32_t EncodeResolveKernel(const ResolveParams& op, const BlitMemory& memory, LayoutClient& client);
std::uint32_t EncodeResolveEntry(const ResolveParams& op, const BlitMemory& memory, LayoutClient& client);

// Render-target clears.
std::uint32_t CalcWholeRenderTargetClearSize(const WholeRenderTargetClearOp& op, CopySpaceBlock& block);
std::uint32_t EncodeWholeRenderTargetClear(const WholeRenderTargetClearOp& op, const BlitMemory& memory,
                                           LayoutClient& client);
std::uint32_t CalcRenderTargetClearKernelSize(const RenderTargetClearOp& op, CopySpaceBlock& block);
std::uint32_t EncodeRenderTargetClearKernel(const RenderTargetClearOp& op, const BlitMemory& memory,
                                            LayoutClient& client);

// Depth-stencil clears.
std::uint32_t CalcFastDepthClearSize(const FastDepthClearOp& op, CommandSpaceBlock& block);
std::uint32_t EncodeFastDepthClear(const FastDepthClearOp& op, const CommandPieceMemory& memory);
std::uint32_t CalcDepthStencilClearSize(const DepthStencilClearOp& op, DepthClearSpaceBlock& block);
std::uint32_t EncodeDepthStencilClear(const DepthStencilClearOp& op, const DepthClearMemory& memory,
                                      LayoutClient& client);

// Blitter-engine copies, written at a write position that each advances past its blocks. The size
// function names the bytes of command piece 0 that the chosen copy writes.
std::uint32_t CalcBltCopySize(const BltCopyParams& op, CommandSpaceBlock& block);
std::uint32_t SelectBltCopyRoutine(const BltCopyParams& op, std::byte*& writePosition);
void EncodeBltRegionCopy(const BltCopyParams& op, std::byte*& writePosition);
void EncodeBltBufferCopy(const BltCopyParams& op, std::byte*& writePosition);
void EncodeBltResourceCopy(const BltCopyParams& op, std::byte*& writePosition);

}  // namespace VANTO

// What the texture and buffer copies write around the surface states and vertex records of their
// pieces: the pipeline block (piece 0), the kernel code, the dynamic state, the pixel-stage block
// (piece 1), per piece a binding table and a draw group (piece 2), and the closing dword (piece 3).
#pragma once

#include "blit/OperationRecords.h"
#include "blit/SpaceBlock.h"
#include "resources/views/SurfaceState.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

class LayoutClient;

// Per-piece bytes of every copy.
inline constexpr std::uint32_t kCopyDrawBytes = 64;
inline constexpr std::uint32_t kCopyBindingTableBytes = 32;
inline constexpr std::uint32_t kCopySurfaceStateBytes = 128;
inline constexpr std::uint32_t kCopyVertexBytes = 96;
// A piece is at most this many elements wide.
inline constexpr std::uint32_t kCopyPieceWidth = 16384;

// The fixed blocks differ by encoder: the texture copies patch a depth copy into the pipeline block
// and the dynamic state and honour singleSampleKernel; the region copy programs its depth target
// for the destination's mip and slice.
enum class CopyEncoderForm : std::uint8_t { Region, WholeResource, Buffer };

// A layout's mip count and array size, at least 1.
std::uint32_t CopyMipCount(const ResourceInfo& layout);
std::uint32_t CopyArraySize(const ResourceInfo& layout);

// The space block of a copy of n pieces; the kernel from SelectCopyKernel. Returns 1.
std::uint32_t FinishCopySpace(const CopyParams& op, std::uint64_t pieces, CopySpaceBlock& block);

// Both layouts and both formats are given.
bool HasCopyOperands(const CopyParams& op);
// What a caller checks before it runs a kernel draw's encoder: pieces 1 and 2, surface states and
// vertex data reserved, and a kernel id in the table.
bool HasKernelDrawAreas(const BlitMemory& memory);
// What an encoder needs beyond the operands: those and the binding tables.
bool HasCopyAreas(const BlitMemory& memory);

void WriteCopyFixedBlocks(const CopyParams& op, const BlitMemory& memory, CopyEncoderForm form, LayoutClient& client);

// The cache policy of the vertex buffers (usage 0x49); each encoder asks once and keeps it.
std::uint32_t QueryVertexBufferCachePolicy(LayoutClient& client);

// Piece k's binding table, surface states and draw group; its vertex record is written by the
// encoder at CopyVertexRecord.
void WriteCopyPiece(const CopyParams& op, const BlitMemory& memory, std::uint32_t k, const SurfaceState (&states)[2],
                    std::uint32_t vertexBufferPolicy);
std::byte* CopyVertexRecord(const BlitMemory& memory, std::uint32_t k);

// Draw groups reserved but not needed become no-ops, so the command buffer runs none of what the
// memory held before.
void BlankCopyDrawGroups(const BlitMemory& memory, std::uint32_t from, std::uint32_t to);

void WriteCopyClosingDword(const BlitMemory& memory);

}  // namespace VANTO

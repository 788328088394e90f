// Steps the clear encoders share (UAV, render-target and depth-stencil clears): patches of their
// templates' packets and the process-wide values they write.
#pragma once

#include "blit/SpaceBlock.h"
#include "resources/views/SurfaceState.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

class LayoutClient;
struct BlitKernelRecord;
struct BlitMemory;
struct BlitTemplate;

// Bits low to low + width - 1 of a packet dword; the others stay.
void SetDwordBits(std::uint32_t& word, unsigned low, unsigned width, std::uint32_t value);

// The memory-object-control value of the clears' vertex buffers: usage 73 of the layout client,
// asked by the first clear of the process and kept (7 bits).
std::uint32_t ClearVertexCachePolicy(LayoutClient& client);

// The layout client's answer whether post-sync writes carry the destination address type, asked
// with (1, 16, a process-wide 8-byte block that nothing else writes); and PIPE_CONTROL DW1 bit 24
// set or cleared by it.
bool QueryPostSyncAddressType(LayoutClient& client);
void SetPostSyncAddressType(std::uint32_t* pipeControl, bool addressType);

// 3DSTATE_RASTER DW1 23:22, the API mode, by a raster-mode index (the command lists pass 5).
void SetRasterApiMode(std::uint32_t* raster, std::uint32_t rasterModeIndex);

// Command piece 0 and the dynamic state, where the caller reserved them: the pipeline template with
// the API mode in its rasterizer packet (at dword `raster`), the dynamic-state template with the
// view's viewport maxima. Answers piece 0's dwords, or null.
std::uint32_t* WriteClearPipeline(const BlitMemory& memory, const BlitTemplate& pipeline, unsigned raster,
                                  std::uint32_t rasterModeIndex, const BlitTemplate& dynamicState,
                                  const SurfaceState& view);

// The five dynamic-state pointer packets that open a pixel-stage piece, pointed at the parts of the
// 256-byte block at `dynamicState`: scissor +96, clip viewport +128, colour-calc viewport +224, blend
// state +0, colour-calc state +192.
void PointAtDynamicState(std::uint32_t* pointers, std::uint64_t dynamicState);

// The clip viewport's x and y maxima (dwords 45 and 47 of the block): the view's width and height
// as floats, not reduced to its mip.
void SetViewportMaxima(std::uint32_t* dynamicState, const SurfaceState& view);

// 3DSTATE_MULTISAMPLE DW1 3:1 from the view's sample-count code.
void SetMultisampleCount(std::uint32_t* multisample, const SurfaceState& view);

// 3DSTATE_PS: the kernel start pointer, the dispatch enable of the kernel's width (added to the
// template's) and the start register of its payload.
void SetPixelShaderKernel(std::uint32_t* pixelShader, const BlitKernelRecord& kernel, std::uint64_t address);

// The kernel's code where the caller reserved room for it.
void CopyKernelCode(const BlitArea& area, const BlitKernelRecord& kernel);

// 3DSTATE_VERTEX_BUFFERS of one buffer: memory-object control, address (canonical) and size; the
// pitch stays the template's.
void SetVertexBuffer(std::uint32_t* vertexBuffers, std::uint64_t address, std::uint32_t bytes,
                     std::uint32_t cachePolicy);

// 3DSTATE_BINDING_TABLE_POINTERS_PS: DW1 15:5 the table's offset in the surface-state heap.
void SetBindingTablePointer(std::uint32_t* bindingTablePointers, std::uint64_t tableOffset);

// 3DPRIMITIVE: the predicate enable (bit 8 of the header) from bit 0 of the record's predicate.
void SetDrawPredicate(std::uint32_t* primitive, std::uint32_t predicate);
void SetDrawVertexCount(std::uint32_t* primitive, std::uint32_t vertices);

// A resource's clear-colour record (32 bytes at `record`): the marker 0xFEEDCAFE and 0, then the
// surface state's DW0, 0 and the four colour words. The two MI_STORE_DATA_IMM that write it (two and
// six data dwords) and the MI_COPY_MEM_MEM that move its colour words into a surface state at
// `surface` (bytes 48 to 60), one packet each 5 dwords.
inline constexpr std::uint32_t kClearColorMarker = 0xFEEDCAFE;
void SetClearColorRecordStores(std::uint32_t* markerStore, std::uint32_t* recordStore, std::uint64_t record,
                               std::uint32_t surfaceDword0, const std::uint32_t (&colour)[4]);
inline constexpr unsigned kCopyMemMemDwords = 5;
void SetClearColorCopies(std::uint32_t* fourCopies, std::uint64_t record, std::uint64_t surface);

// One binding table of a draw: entry 0 the surface state at `surfaceStateOffset`, the rest 0.
inline constexpr std::uint32_t kClearBindingTableBytes = 32;
void WriteBindingTable(std::byte* table, std::uint64_t surfaceStateOffset);
// A draw that renders entry 0 and reads entry 1 (the resolve and the tile copy).
void WriteBindingTable(std::byte* table, std::uint64_t entry0Offset, std::uint64_t entry1Offset);

// Command piece 3 of the draw-based clears: vertex statistics on again.
inline constexpr std::uint32_t kStatisticsOn = 0x680B0001;
void WriteStatisticsOn(std::byte* piece);

}  // namespace VANTO

// DXGI formats to hardware surface formats: view, resource and vertex-element codes, capability
// masks, multisample support and depth-buffer codes. Every answer is guarded: formats outside the
// table get the answer of an unlisted format.
#pragma once

#include "resources/DxgiFormat.h"
#include "resources/views/SurfaceState.h"

#include <cstdint>

namespace VANTO {

// The capability mask of every format the table does not list.
constexpr std::uint32_t kUnlistedFormatCaps = 0x80000000u;

// The view code into dword 0 bits 26..18; a format without a view code (typeless, unknown) leaves
// the field as it is.
void EncodeSurfaceFormat(SurfaceState& state, DxgiFormat format);

// The resource code: typeless formats answer a member of their family; unknown formats 0.
std::uint32_t GetSurfaceFormatCode(DxgiFormat format);

// The view code into bits 24..16 of a vertex-element word, for formats vertex fetch can read; other
// formats leave the word as it is.
void EncodeVertexElementFormatField(std::uint32_t& word, DxgiFormat format);

// The format-support mask answered to the runtime.
std::uint32_t GetFormatCapsBits(DxgiFormat format);

// 1 when the format can have sampleCount samples, else 0. One sample suits every format.
std::uint32_t IsMultisampleFormat(DxgiFormat format, std::uint32_t sampleCount);

// The depth-buffer format: 3 for 24-bit depth with stencil, 5 for 16-bit depth, 1 (32-bit float)
// for every other format.
std::uint32_t GetDepthBufferFormatCode(DxgiFormat format);

// Dword 0 bit 9 for the block-compressed formats that need it, while the adapter switch is on.
void EncodeBlockCompressedBit(SurfaceState& state, DxgiFormat format, bool switchOn);

}  // namespace VANTO

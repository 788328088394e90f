// The runtime's argument records of the descriptor-heap, view and sampler DDIs, in the 32-bit layout
// (64-bit members 8-aligned, the dimension part of a view 8-aligned behind its common fields).
#pragma once

#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

// D3D12DDI_DESCRIPTOR_HEAP_TYPE.
namespace DescriptorHeapType {
inline constexpr std::uint32_t CbvSrvUav = 0;
inline constexpr std::uint32_t Sampler = 1;
inline constexpr std::uint32_t Rtv = 2;
inline constexpr std::uint32_t Dsv = 3;
}  // namespace DescriptorHeapType

// D3D12DDI_DESCRIPTOR_HEAP_FLAGS.
inline constexpr std::uint32_t kDescriptorHeapFlagCpuVisible = 0x1;
// The public D3D12 API uses 0x1 for its shader-visible flag, which here means CPU-visible, so API
// flag values cannot be passed through unchanged. D3D12 allows shader visibility only for the
// CbvSrvUav and Sampler types.
inline constexpr std::uint32_t kDescriptorHeapFlagShaderVisible = 0x2;

struct D3D12DDIARG_CREATE_DESCRIPTOR_HEAP {
    std::uint32_t Type;
    std::uint32_t NumDescriptors;
    std::uint32_t Flags;
    std::uint32_t NodeMask;
};
static_assert(sizeof(D3D12DDIARG_CREATE_DESCRIPTOR_HEAP) == 16);

// D3D12DDI_RESOURCE_DIMENSION as the view records use it.
namespace ViewDimension {
inline constexpr std::uint32_t Buffer = 1;
inline constexpr std::uint32_t Texture1D = 2;
inline constexpr std::uint32_t Texture2D = 3;
inline constexpr std::uint32_t Texture3D = 4;
inline constexpr std::uint32_t TextureCube = 5;
// Values 1 to 5 match ResourceType; this one exists only for views. There are no separate array
// values: a view selects array slices through its FirstArraySlice and ArraySize fields.
inline constexpr std::uint32_t AccelerationStructure = 6;
}  // namespace ViewDimension

// D3D12DDI_BUFFER_SRV_FLAGS / UAV flags: bit 0 raw.
inline constexpr std::uint32_t kBufferViewFlagRaw = 0x1;

struct D3D12DDIARG_BUFFER_SHADER_RESOURCE_VIEW {
    // Counted in elements, not bytes. For a structured buffer with stride 16, FirstElement 10
    // starts the view at byte 160.
    alignas(8) std::uint64_t FirstElement;
    std::uint32_t NumElements;
    std::uint32_t StructureByteStride;
    std::uint32_t Flags;
};
struct D3D12DDIARG_TEX1D_SHADER_RESOURCE_VIEW {
    std::uint32_t MostDetailedMip;
    std::uint32_t FirstArraySlice;
    std::uint32_t MipLevels;
    std::uint32_t ArraySize;
    float ResourceMinLODClamp;
};
// The largest member of the shader resource union with the buffer form, at 24 bytes. PlaneSlice
// sits before the clamp, so the clamp is one word later than in the 1D form: at 36 of the whole
// record instead of 32.
struct D3D12DDIARG_TEX2D_SHADER_RESOURCE_VIEW {
    std::uint32_t MostDetailedMip;
    std::uint32_t FirstArraySlice;
    std::uint32_t MipLevels;
    std::uint32_t ArraySize;
    std::uint32_t PlaneSlice;
    float ResourceMinLODClamp;
};
struct D3D12DDIARG_TEX3D_SHADER_RESOURCE_VIEW {
    std::uint32_t MostDetailedMip;
    std::uint32_t MipLevels;
    float ResourceMinLODClamp;
};
struct D3D12DDIARG_TEXCUBE_SHADER_RESOURCE_VIEW {
    std::uint32_t MostDetailedMip;
    std::uint32_t MipLevels;
    // Counted in faces, while NumCubes counts whole cubes of six. First face 6 with 2 cubes covers
    // array slices 6 to 17.
    std::uint32_t First2DArrayFace;
    std::uint32_t NumCubes;
    float ResourceMinLODClamp;
};
struct D3D12DDIARG_RAYTRACING_ACCELERATION_STRUCTURE_SRV {
    // A GPU virtual address. D3D12 creates this kind of view from the address alone, without a
    // resource.
    alignas(8) std::uint64_t Location;
};

struct D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW {
    D3D12DDI_HRESOURCE hDrvResource;
    std::uint32_t Format;
    std::uint32_t ResourceDimension;
    // Three bits per output component, red lowest, each choosing a source component or a constant
    // 0 or 1; bit 12 is set in valid mappings. The identity mapping is 0 + (1 << 3) + (2 << 6) +
    // (3 << 9) + (1 << 12) = 0x1688.
    std::uint32_t Shader4ComponentMapping;
    // ResourceDimension tells which member is valid; the others overlay the same bytes, so read it
    // first. The four common words end at 16, so no padding is needed before the union.
    union {
        D3D12DDIARG_BUFFER_SHADER_RESOURCE_VIEW Buffer;
        D3D12DDIARG_TEX1D_SHADER_RESOURCE_VIEW Tex1D;
        D3D12DDIARG_TEX2D_SHADER_RESOURCE_VIEW Tex2D;
        D3D12DDIARG_TEX3D_SHADER_RESOURCE_VIEW Tex3D;
        D3D12DDIARG_TEXCUBE_SHADER_RESOURCE_VIEW TexCube;
        D3D12DDIARG_RAYTRACING_ACCELERATION_STRUCTURE_SRV RaytracingAccelerationStructure;
    };
};
struct D3D12DDIARG_BUFFER_UNORDERED_ACCESS_VIEW {
    D3D12DDI_HRESOURCE hDrvCounterResource;
    alignas(8) std::uint64_t FirstElement;
    std::uint32_t NumElements;
    std::uint32_t StructureByteStride;
    // In bytes, unlike FirstElement, and relative to the counter resource rather than the viewed
    // one. The handle at the front of this record pushes FirstElement to 8, so this field falls at
    // 24, or 40 in the whole view record.
    alignas(8) std::uint64_t CounterOffsetInBytes;
    std::uint32_t Flags;
};
struct D3D12DDIARG_TEX1D_UNORDERED_ACCESS_VIEW {
    std::uint32_t MipSlice;
    std::uint32_t FirstArraySlice;
    std::uint32_t ArraySize;
};
struct D3D12DDIARG_TEX2D_UNORDERED_ACCESS_VIEW {
    std::uint32_t MipSlice;
    std::uint32_t FirstArraySlice;
    std::uint32_t ArraySize;
    std::uint32_t PlaneSlice;
};
struct D3D12DDIARG_TEX3D_UNORDERED_ACCESS_VIEW {
    std::uint32_t MipSlice;
    // W counts depth slices of the chosen mip, not array slices.
    std::uint32_t FirstWSlice;
    std::uint32_t WSize;
};

struct D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW {
    D3D12DDI_HRESOURCE hDrvResource;
    std::uint32_t Format;
    std::uint32_t ResourceDimension;
    // The common part is three words here, without a component mapping, so four bytes of padding
    // follow and the union starts at 16, as in the shader resource record.
    union alignas(8) {
        D3D12DDIARG_BUFFER_UNORDERED_ACCESS_VIEW Buffer;
        D3D12DDIARG_TEX1D_UNORDERED_ACCESS_VIEW Tex1D;
        D3D12DDIARG_TEX2D_UNORDERED_ACCESS_VIEW Tex2D;
        D3D12DDIARG_TEX3D_UNORDERED_ACCESS_VIEW Tex3D;
    };
};

// Carries no resource handle: the buffer is known only by its GPU address. The 12 bytes of fields
// round up to 16.
struct D3D12DDIARG_CREATE_CONSTANT_BUFFER_VIEW {
    alignas(8) std::uint64_t BufferLocation;
    std::uint32_t SizeInBytes;
};

struct D3D12DDIARG_BUFFER_RENDER_TARGET_VIEW {
    alignas(8) std::uint64_t FirstElement;
    std::uint32_t NumElements;
};
// One-dimensional and cube views use the first three fields.
struct D3D12DDIARG_TEX_RENDER_TARGET_VIEW {
    std::uint32_t MipSlice;
    std::uint32_t FirstArraySlice;
    std::uint32_t ArraySize;
    std::uint32_t PlaneSlice;
};
struct D3D12DDIARG_TEX3D_RENDER_TARGET_VIEW {
    std::uint32_t MipSlice;
    std::uint32_t FirstWSlice;
    std::uint32_t WSize;
};

struct D3D12DDIARG_CREATE_RENDER_TARGET_VIEW {
    D3D12DDI_HRESOURCE hDrvResource;
    std::uint32_t Format;
    std::uint32_t ResourceDimension;
    // Three common words again, so the union is padded from 12 to 16. The buffer form rounds up to
    // 16 bytes, the size of the four-word texture form, which gives 32 in total.
    union alignas(8) {
        D3D12DDIARG_BUFFER_RENDER_TARGET_VIEW Buffer;
        D3D12DDIARG_TEX_RENDER_TARGET_VIEW Tex1D;
        D3D12DDIARG_TEX_RENDER_TARGET_VIEW Tex2D;
        D3D12DDIARG_TEX_RENDER_TARGET_VIEW TexCube;
        D3D12DDIARG_TEX3D_RENDER_TARGET_VIEW Tex3D;
    };
};

// D3D12DDI_DSV_FLAGS.
inline constexpr std::uint32_t kDepthStencilViewReadOnlyDepth = 0x1;
// Independent of the depth bit, so 0x3 makes both planes read-only.
inline constexpr std::uint32_t kDepthStencilViewReadOnlyStencil = 0x2;

struct D3D12DDIARG_TEX_DEPTH_STENCIL_VIEW {
    std::uint32_t MipSlice;
    std::uint32_t FirstArraySlice;
    std::uint32_t ArraySize;
};

struct D3D12DDIARG_CREATE_DEPTH_STENCIL_VIEW {
    D3D12DDI_HRESOURCE hDrvResource;
    std::uint32_t Format;
    std::uint32_t ResourceDimension;
    std::uint32_t Flags;
    // Every member here consists of 32-bit words, so the union gets its 8-byte alignment from this
    // alignas alone. Without it the offset would still be 16, but the record would be 28 bytes
    // instead of 32.
    union alignas(8) {
        D3D12DDIARG_TEX_DEPTH_STENCIL_VIEW Tex1D;
        D3D12DDIARG_TEX_DEPTH_STENCIL_VIEW Tex2D;
        D3D12DDIARG_TEX_DEPTH_STENCIL_VIEW TexCube;
    };
};

// Also 52 bytes, like D3D12DDI_STATIC_SAMPLER_DESC, but not interchangeable with it. The border is
// four floats here, so MinLOD is at 44; there it is one enumerated word and MinLOD is at 32. A
// size check cannot tell the two apart.
struct D3D12DDI_SAMPLER_DESC {
    std::uint32_t Filter;
    std::uint32_t AddressU;
    std::uint32_t AddressV;
    std::uint32_t AddressW;
    float MipLODBias;
    std::uint32_t MaxAnisotropy;
    std::uint32_t ComparisonFunc;
    float BorderColor[4];
    float MinLOD;
    float MaxLOD;
};

struct D3D12DDIARG_CREATE_SAMPLER {
    const D3D12DDI_SAMPLER_DESC* pSamplerDesc;
};

// These checks hold only with 4-byte pointers and handles, so a 64-bit build stops here instead of
// misreading the runtime's records.
static_assert(sizeof(D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW) == 40);
static_assert(offsetof(D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW, Buffer) == 16);
static_assert(offsetof(D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW, Buffer.NumElements) == 24);
static_assert(offsetof(D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW, Tex2D.ResourceMinLODClamp) == 36);
static_assert(sizeof(D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW) == 56);
static_assert(offsetof(D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW, Buffer) == 16);
static_assert(offsetof(D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW, Buffer.FirstElement) == 24);
static_assert(offsetof(D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW, Buffer.CounterOffsetInBytes) == 40);
static_assert(offsetof(D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW, Buffer.Flags) == 48);
static_assert(sizeof(D3D12DDIARG_CREATE_CONSTANT_BUFFER_VIEW) == 16);
static_assert(sizeof(D3D12DDIARG_CREATE_RENDER_TARGET_VIEW) == 32);
static_assert(offsetof(D3D12DDIARG_CREATE_RENDER_TARGET_VIEW, Tex2D.PlaneSlice) == 28);
static_assert(sizeof(D3D12DDIARG_CREATE_DEPTH_STENCIL_VIEW) == 32);
static_assert(offsetof(D3D12DDIARG_CREATE_DEPTH_STENCIL_VIEW, Tex2D) == 16);
static_assert(sizeof(D3D12DDI_SAMPLER_DESC) == 52);
static_assert(offsetof(D3D12DDI_SAMPLER_DESC, BorderColor) == 28);
static_assert(sizeof(D3D12DDIARG_CREATE_SAMPLER) == 4);

}  // namespace platform::ddi

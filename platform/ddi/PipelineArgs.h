// The runtime's argument records of the pipeline-state and command-signature DDIs in the 32-bit
// layout: the pipeline-state create record (by word position) and the command-signature description.
// The root-signature descriptions are in RootSignatureArgs.h.
#pragma once

#include "platform/ddi/DdiHandles.h"
#include "platform/ddi/RootSignatureArgs.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

// The pipeline-state create record: the fields the create body reads, by word position. Interface
// 0xC0046 on adds words 32 and 33; the older bodies do not read them.
struct D3D12DDIARG_CREATE_PIPELINE_STATE {
    D3D12DDI_HSHADER hComputeShader;             // 0
    D3D12DDI_HSHADER hVertexShader;              // 1
    D3D12DDI_HSHADER hPixelShader;               // 2
    D3D12DDI_HSHADER hDomainShader;              // 3
    D3D12DDI_HSHADER hHullShader;                // 4
    D3D12DDI_HSHADER hGeometryShader;            // 5
    D3D12DDI_HROOTSIGNATURE hRootSignature;      // 6
    D3D12DDI_HBLENDSTATE hBlendState;            // 7
    std::uint32_t Word8;
    D3D12DDI_HRASTERIZERSTATE hRasterizerState;  // 9
    D3D12DDI_HDEPTHSTENCILSTATE hDepthStencilState;  // 10
    D3D12DDI_HELEMENTLAYOUT hElementLayout;      // 11
    std::uint32_t Words12[12];
    std::uint32_t SampleCount;                   // 24
    std::uint32_t Words25[2];
    D3D12DDI_HPIPELINELIBRARY hPipelineLibrary;  // 27
    std::uint32_t LibraryIndex;                  // 28
    std::uint32_t Words29[3];                    // a u64 and a word for the graphics constructor
    D3D12DDI_HSHADER hShader32;
    D3D12DDI_HSHADER hShader33;
};
static_assert(sizeof(D3D12DDIARG_CREATE_PIPELINE_STATE) == 34 * 4);
static_assert(offsetof(D3D12DDIARG_CREATE_PIPELINE_STATE, hRootSignature) == 6 * 4);
static_assert(offsetof(D3D12DDIARG_CREATE_PIPELINE_STATE, SampleCount) == 24 * 4);
static_assert(offsetof(D3D12DDIARG_CREATE_PIPELINE_STATE, hPipelineLibrary) == 27 * 4);
static_assert(offsetof(D3D12DDIARG_CREATE_PIPELINE_STATE, hShader32) == 32 * 4);

// The oldest create record (0xC0002): the handle memory, then the fields above one word further on,
// up to the view-instancing word (fields 32 and 33 do not exist there).
inline constexpr unsigned kCreatePipelineStateWords0002 = 33;
// The fields up to 0xC003C end before fields 32 and 33.
inline constexpr unsigned kCreatePipelineStateWords001E = 32;

// Interface 0xC0002's create from a cached blob (its description has no other given fields).
struct D3D12DDIARG_CREATE_PIPELINE_STATE_FROM_BLOB_0002 {
    D3D12DDI_HDEVICE hDevice;
    const void* pBlob;
    std::uint32_t BlobSize;
};
static_assert(sizeof(D3D12DDIARG_CREATE_PIPELINE_STATE_FROM_BLOB_0002) == 12);
// The only description version slots 59 and 60 of that interface take.
inline constexpr std::uint32_t kPipelineStateFromBlobVersion = 21;

// D3D12DDI_INDIRECT_ARGUMENT_TYPE of the dispatch.
namespace IndirectArgumentType {
inline constexpr std::uint32_t Draw = 0;
inline constexpr std::uint32_t DrawIndexed = 1;
inline constexpr std::uint32_t Dispatch = 2;
}  // namespace IndirectArgumentType

struct D3D12DDI_INDIRECT_ARGUMENT_DESC {
    std::uint32_t Type;
    std::uint32_t Words[3];
};
static_assert(sizeof(D3D12DDI_INDIRECT_ARGUMENT_DESC) == 16);

struct D3D12DDIARG_CREATE_COMMAND_SIGNATURE {
    std::uint32_t ByteStride;
    std::uint32_t NumArgumentDescs;
    const D3D12DDI_INDIRECT_ARGUMENT_DESC* pArgumentDescs;
    D3D12DDI_HROOTSIGNATURE hRootSignature;
};
static_assert(sizeof(D3D12DDIARG_CREATE_COMMAND_SIGNATURE) == 16);

}  // namespace platform::ddi

// The runtime's argument records of the root-signature, pipeline-state and command-signature DDIs in
// the 32-bit layout: the version 1.1 root-signature description with its parameters, ranges and static
// samplers, the pipeline-state create record (by word position) and the command-signature description.
#pragma once

#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

// D3D12DDI_DESCRIPTOR_RANGE_TYPE.
namespace DescriptorRangeType {
inline constexpr std::uint32_t Srv = 0;
inline constexpr std::uint32_t Uav = 1;
inline constexpr std::uint32_t Cbv = 2;
inline constexpr std::uint32_t Sampler = 3;
}  // namespace DescriptorRangeType

// D3D12DDI_ROOT_PARAMETER_TYPE.
namespace RootParameterType {
inline constexpr std::uint32_t DescriptorTable = 0;
inline constexpr std::uint32_t Constants = 1;
inline constexpr std::uint32_t Cbv = 2;
inline constexpr std::uint32_t Srv = 3;
inline constexpr std::uint32_t Uav = 4;
}  // namespace RootParameterType

// A range's offset that appends it behind the table's previous range.
inline constexpr std::uint32_t kDescriptorRangeAppend = 0xFFFFFFFF;

struct D3D12DDI_DESCRIPTOR_RANGE_1_1 {
    std::uint32_t RangeType;
    std::uint32_t NumDescriptors;
    std::uint32_t BaseShaderRegister;
    std::uint32_t RegisterSpace;
    std::uint32_t Flags;
    std::uint32_t OffsetInDescriptorsFromTableStart;
};
static_assert(sizeof(D3D12DDI_DESCRIPTOR_RANGE_1_1) == 24);

struct D3D12DDI_ROOT_DESCRIPTOR_TABLE_1_1 {
    std::uint32_t NumDescriptorRanges;
    const D3D12DDI_DESCRIPTOR_RANGE_1_1* pDescriptorRanges;
    std::uint32_t Unused;
};

struct D3D12DDI_ROOT_CONSTANTS {
    std::uint32_t ShaderRegister;
    std::uint32_t RegisterSpace;
    std::uint32_t Num32BitValues;
};

struct D3D12DDI_ROOT_DESCRIPTOR_1_1 {
    std::uint32_t ShaderRegister;
    std::uint32_t RegisterSpace;
    std::uint32_t Flags;
};

// Type, three words of type-dependent data, the shader visibility (0: all stages).
struct D3D12DDI_ROOT_PARAMETER_1_1 {
    std::uint32_t ParameterType;
    union {
        D3D12DDI_ROOT_DESCRIPTOR_TABLE_1_1 DescriptorTable;
        D3D12DDI_ROOT_CONSTANTS Constants;
        D3D12DDI_ROOT_DESCRIPTOR_1_1 Descriptor;
    };
    std::uint32_t ShaderVisibility;
};
static_assert(sizeof(D3D12DDI_ROOT_PARAMETER_1_1) == 20);

struct D3D12DDI_STATIC_SAMPLER_DESC {
    std::uint32_t Filter;
    std::uint32_t AddressU;
    std::uint32_t AddressV;
    std::uint32_t AddressW;
    float MipLODBias;
    std::uint32_t MaxAnisotropy;
    std::uint32_t ComparisonFunc;
    std::uint32_t BorderColor;
    float MinLOD;
    float MaxLOD;
    std::uint32_t ShaderRegister;
    std::uint32_t RegisterSpace;
    std::uint32_t ShaderVisibility;
};
static_assert(sizeof(D3D12DDI_STATIC_SAMPLER_DESC) == 52);

struct D3D12DDI_ROOT_SIGNATURE_DESC_1_1 {
    std::uint32_t NumParameters;
    const D3D12DDI_ROOT_PARAMETER_1_1* pParameters;
    std::uint32_t NumStaticSamplers;
    const D3D12DDI_STATIC_SAMPLER_DESC* pStaticSamplers;
    std::uint32_t Flags;
};
static_assert(sizeof(D3D12DDI_ROOT_SIGNATURE_DESC_1_1) == 20);

// The root-signature create of the newer layouts: a version and the description.
inline constexpr std::uint32_t kRootSignatureVersion1_1 = 2;
struct D3D12DDIARG_CREATE_ROOT_SIGNATURE {
    std::uint32_t Version;
    const void* pRootSignature;
};
static_assert(sizeof(D3D12DDIARG_CREATE_ROOT_SIGNATURE) == 8);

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

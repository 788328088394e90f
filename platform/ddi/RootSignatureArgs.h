// The root-signature descriptions of the create DDIs in the 32-bit layout: version 1.1 (the newer
// interfaces) and version 1.0 (interface 0xC0002), and the newer create's argument record.
#pragma once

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

struct D3D12DDI_DESCRIPTOR_RANGE_1_0 {
    std::uint32_t RangeType;
    std::uint32_t NumDescriptors;
    std::uint32_t BaseShaderRegister;
    std::uint32_t RegisterSpace;
    std::uint32_t OffsetInDescriptorsFromTableStart;
};
static_assert(sizeof(D3D12DDI_DESCRIPTOR_RANGE_1_0) == 20);

template <typename Range>
struct D3D12DDI_ROOT_DESCRIPTOR_TABLE {
    std::uint32_t NumDescriptorRanges;
    const Range* pDescriptorRanges;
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

struct D3D12DDI_ROOT_DESCRIPTOR_1_0 {
    std::uint32_t ShaderRegister;
    std::uint32_t RegisterSpace;
};

// Both versions: the type, three words of type-dependent data, the shader visibility.
template <typename Range, typename RootDescriptor>
struct D3D12DDI_ROOT_PARAMETER {
    std::uint32_t ParameterType;
    union {
        D3D12DDI_ROOT_DESCRIPTOR_TABLE<Range> DescriptorTable;
        D3D12DDI_ROOT_CONSTANTS Constants;
        RootDescriptor Descriptor;
        std::uint32_t Words[3];
    };
    std::uint32_t ShaderVisibility;
};
using D3D12DDI_ROOT_PARAMETER_1_1 = D3D12DDI_ROOT_PARAMETER<D3D12DDI_DESCRIPTOR_RANGE_1_1, D3D12DDI_ROOT_DESCRIPTOR_1_1>;
using D3D12DDI_ROOT_PARAMETER_1_0 = D3D12DDI_ROOT_PARAMETER<D3D12DDI_DESCRIPTOR_RANGE_1_0, D3D12DDI_ROOT_DESCRIPTOR_1_0>;
static_assert(sizeof(D3D12DDI_ROOT_PARAMETER_1_1) == 20 && offsetof(D3D12DDI_ROOT_PARAMETER_1_1, ShaderVisibility) == 16);
static_assert(sizeof(D3D12DDI_ROOT_PARAMETER_1_0) == 20 && offsetof(D3D12DDI_ROOT_PARAMETER_1_0, ShaderVisibility) == 16);

// 13 words in both versions.
struct D3D12DDI_STATIC_SAMPLER_DESC {
    std::uint32_t Filter;
    std::uint32_t AddressU;
    std::uint32_t AddressV;
    std::uint32_t AddressW;
    float MipLODBias;
    std::uint32_t MaxAnisotropy;
    std::uint32_t ComparisonFunc;
    std::uint32_t BorderColor;            // 0 transparent black, 1 opaque black, 2 opaque white
    float MinLOD;
    float MaxLOD;
    std::uint32_t ShaderRegister;
    std::uint32_t RegisterSpace;
    std::uint32_t ShaderVisibility;
};
static_assert(sizeof(D3D12DDI_STATIC_SAMPLER_DESC) == 52);

template <typename Parameter>
struct D3D12DDI_ROOT_SIGNATURE_DESC {
    std::uint32_t NumParameters;
    const Parameter* pParameters;
    std::uint32_t NumStaticSamplers;
    const D3D12DDI_STATIC_SAMPLER_DESC* pStaticSamplers;
    std::uint32_t Flags;
};
using D3D12DDI_ROOT_SIGNATURE_DESC_1_1 = D3D12DDI_ROOT_SIGNATURE_DESC<D3D12DDI_ROOT_PARAMETER_1_1>;
using D3D12DDI_ROOT_SIGNATURE_DESC_1_0 = D3D12DDI_ROOT_SIGNATURE_DESC<D3D12DDI_ROOT_PARAMETER_1_0>;
static_assert(sizeof(D3D12DDI_ROOT_SIGNATURE_DESC_1_1) == 20 && sizeof(D3D12DDI_ROOT_SIGNATURE_DESC_1_0) == 20);

// The newer interfaces' create: the description's version, which the driver does not read (the
// runtime gives 1.1), then the 1.1 description. 0xC0002 passes the 1.0 description itself.
inline constexpr std::uint32_t kRootSignatureVersion1_1 = 2;
struct D3D12DDIARG_CREATE_ROOT_SIGNATURE {
    std::uint32_t Version;
    const D3D12DDI_ROOT_SIGNATURE_DESC_1_1* pRootSignature;
};
static_assert(sizeof(D3D12DDIARG_CREATE_ROOT_SIGNATURE) == 8);

}  // namespace platform::ddi

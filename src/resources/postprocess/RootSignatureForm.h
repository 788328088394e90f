// The compact form in which the passes describe their root signatures, and its conversion into the
// DDI's version 1.1 description: one descriptor table of ranges, optionally one 32-bit root constant,
// and static samplers.
#pragma once

#include "platform/ddi/PipelineArgs.h"

#include <cstdint>
#include <span>
#include <vector>

namespace VANTO::postprocess {

// 12 bytes: range kind (0 SRV, 1 UAV), descriptor count, base register.
struct CompactRange {
    std::uint32_t kind;
    std::uint32_t count;
    std::uint32_t baseRegister;
};
static_assert(sizeof(CompactRange) == 12);

// 32 bytes: filter index, three address-mode indices, maximum anisotropy, the LOD range (float bits),
// shader register.
struct CompactSampler {
    std::uint32_t filter;
    std::uint32_t address[3];
    std::uint32_t maxAnisotropy;
    std::uint32_t minLod;
    std::uint32_t maxLod;
    std::uint32_t shaderRegister;
};
static_assert(sizeof(CompactSampler) == 32);

struct CompactRootSignature {
    std::span<const CompactRange> ranges;   // parameter 0, a descriptor table
    bool rootConstant;                       // parameter 1: one 32-bit constant at b0, space 0
    std::span<const CompactSampler> samplers;
};

// The one static sampler of both passes: point, clamp in all directions, anisotropy 1, the whole LOD
// range, s0.
inline constexpr CompactSampler kPassSampler{0, {2, 2, 2}, 1, 0xFF7FFFFF, 0x7F7FFFFF, 0};

// The converted description and the arrays it points into. Neither copied nor moved: the description
// holds pointers to its own members.
class RootSignatureDescription {
public:
    explicit RootSignatureDescription(const CompactRootSignature& compact);
    RootSignatureDescription(const RootSignatureDescription&) = delete;
    RootSignatureDescription& operator=(const RootSignatureDescription&) = delete;

    const platform::ddi::D3D12DDI_ROOT_SIGNATURE_DESC_1_1& Desc() const { return desc_; }
    // The create's arguments: version 1.1 and the description.
    const platform::ddi::D3D12DDIARG_CREATE_ROOT_SIGNATURE& CreateArgs() const { return create_; }

private:
    std::vector<platform::ddi::D3D12DDI_DESCRIPTOR_RANGE_1_1> ranges_;
    std::vector<platform::ddi::D3D12DDI_ROOT_PARAMETER_1_1> parameters_;
    std::vector<platform::ddi::D3D12DDI_STATIC_SAMPLER_DESC> samplers_;
    platform::ddi::D3D12DDI_ROOT_SIGNATURE_DESC_1_1 desc_{};
    platform::ddi::D3D12DDIARG_CREATE_ROOT_SIGNATURE create_{};
};

}  // namespace VANTO::postprocess

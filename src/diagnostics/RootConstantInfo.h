// One root constant a stage's shader reads, as pipeline-state creation describes it: where the value
// lives, the value, and what the shader does with it. The tracker copies and prints these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VANTO {

// Root parameter types in the DDI's numbering.
namespace root_constant_type {
inline constexpr std::uint32_t kDescriptorTable = 0;   // a constant buffer view reached through a table
inline constexpr std::uint32_t k32BitConstants = 1;
inline constexpr std::uint32_t kConstantBufferView = 2;
}  // namespace root_constant_type

#pragma pack(push, 1)
struct RootConstantInfo {
    std::uint32_t type;
    std::uint32_t RootSignatureBufferOffsetInBytes;
    std::uint32_t ConstantBufferOffsetInBytes;
    std::uint32_t TableOffsetInBytes;
    std::uint8_t AnyValue;
    std::uint32_t raw;
    std::uint16_t InstrCount;
    std::uint16_t BranchCount;
    std::uint16_t LoopCount;
    std::uint16_t SamplerCount;
    std::uint16_t BufferAccessCount;
    std::uint16_t ExtendedMath;
    std::uint16_t SelectCount;
    std::uint32_t Weight;
};
#pragma pack(pop)
static_assert(sizeof(RootConstantInfo) == 39);
static_assert(offsetof(RootConstantInfo, AnyValue) == 16 && offsetof(RootConstantInfo, raw) == 17 &&
              offsetof(RootConstantInfo, Weight) == 35);

}  // namespace VANTO

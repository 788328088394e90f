/*
 * Turns the passes' compact root-signature records into the description that the DDI's create call
 * takes. The constructor does all the work: it translates small indices through lookup tables and
 * fills the arrays of ranges, parameters and samplers. It stores an array's pointer only once that
 * array is complete, because growth could move the elements.
 */
#include "resources/postprocess/RootSignatureForm.h"

#include "core/Exception.h"

#include <array>
#include <bit>

namespace VANTO::postprocess {

namespace {

namespace pd = platform::ddi;

constexpr std::array<std::uint32_t, 2> kRangeKinds = {pd::DescriptorRangeType::Srv, pd::DescriptorRangeType::Uav};
// Point, the linear mixes, anisotropic.
constexpr std::array<std::uint32_t, 9> kFilters = {0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15, 0x55};
// Wrap, mirror, clamp, border, mirror once.
constexpr std::array<std::uint32_t, 5> kAddressModes = {1, 2, 3, 4, 5};
constexpr std::uint32_t kComparisonNever = 1;

template <std::size_t N>
std::uint32_t Mapped(const std::array<std::uint32_t, N>& table, std::uint32_t index)
{
    // Valid indices run from 0 to N - 1: with two range kinds, kind 2 is refused.
    RequireArgument(index < N);
    return table[index];
}

}  // namespace

RootSignatureDescription::RootSignatureDescription(const CompactRootSignature& compact)
{
    for (const CompactRange& range : compact.ranges) {
        ranges_.push_back({Mapped(kRangeKinds, range.kind), range.count, range.baseRegister, 0, 0,
                           pd::kDescriptorRangeAppend});
    }
    pd::D3D12DDI_ROOT_PARAMETER_1_1 table{};
    table.ParameterType = pd::RootParameterType::DescriptorTable;
    // Parameter 0 is always this table, even when the compact form lists no ranges.
    table.DescriptorTable = {static_cast<std::uint32_t>(ranges_.size()), ranges_.data(), 0};
    parameters_.push_back(table);
    if (compact.rootConstant) {
        pd::D3D12DDI_ROOT_PARAMETER_1_1 constant{};
        constant.ParameterType = pd::RootParameterType::Constants;
        constant.Constants = {0, 0, 1};
        parameters_.push_back(constant);
    }
    for (const CompactSampler& s : compact.samplers) {
        // For kPassSampler, filter 0 becomes 0x00 and address index 2 becomes 3, clamp. The LOD
        // words are reinterpreted, not converted, so 0x7F7FFFFF becomes the largest finite float.
        samplers_.push_back({Mapped(kFilters, s.filter), Mapped(kAddressModes, s.address[0]),
                             Mapped(kAddressModes, s.address[1]), Mapped(kAddressModes, s.address[2]), 0.0f,
                             s.maxAnisotropy, kComparisonNever, 0, std::bit_cast<float>(s.minLod),
                             std::bit_cast<float>(s.maxLod), s.shaderRegister, 0, 0});
    }
    desc_ = {static_cast<std::uint32_t>(parameters_.size()), parameters_.data(),
             static_cast<std::uint32_t>(samplers_.size()), samplers_.data(), 0};
    create_ = {pd::kRootSignatureVersion1_1, &desc_};
}

}  // namespace VANTO::postprocess

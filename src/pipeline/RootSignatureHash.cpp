/*
 * Flattens a root signature description into a stream of 32-bit words and hashes the stream. The
 * description hash and the layout hash walk the parameters in order and then append the static
 * samplers, sharing the same helpers, but differ in which words they keep. Changing the order or
 * content of a stream changes the resulting hashes.
 */
#include "pipeline/RootSignatureHash.h"

#include "shadercache/CityHash.h"
#include "shadercache/HashDwords64.h"

#include <cstring>
#include <type_traits>
#include <vector>

namespace VANTO {

namespace {

namespace pd = platform::ddi;

using Words = std::vector<std::uint32_t>;

// The size must be a multiple of 4: room is made for whole words, yet every byte is copied. A
// 24-byte range adds six words.
void Append(Words& words, const void* data, std::size_t bytes)
{
    const std::size_t at = words.size();
    words.resize(at + bytes / 4);
    std::memcpy(words.data() + at, data, bytes);
}

void AppendSamplers(Words& words, const pd::D3D12DDI_STATIC_SAMPLER_DESC* samplers, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        Append(words, &samplers[i], sizeof samplers[i]);
    }
}

// Relies on the three root descriptor types having consecutive values, Cbv lowest and Uav highest.
bool IsRootDescriptor(std::uint32_t type) { return type >= pd::RootParameterType::Cbv && type <= pd::RootParameterType::Uav; }

// The description stream of either version: the words of each range and root descriptor as that
// version has them.
template <typename Description>
std::uint64_t DescriptionHash(const Description& d)
{
    using Range = std::remove_pointer_t<decltype(d.pParameters->DescriptorTable.pDescriptorRanges)>;
    Words words;
    for (std::uint32_t i = 0; i < d.NumParameters; ++i) {
        const auto& p = d.pParameters[i];
        words.push_back(p.ParameterType);
        words.push_back(p.ShaderVisibility);
        if (p.ParameterType == pd::RootParameterType::DescriptorTable) {
            const std::uint32_t ranges = p.DescriptorTable.NumDescriptorRanges;
            // An empty table adds just its type and visibility. One with two ranges adds 2 + 1 +
            // 12 = 15 words in the 1.1 form and 2 + 1 + 10 = 13 in the 1.0 form.
            if (ranges != 0) {
                words.push_back(ranges);
                for (std::uint32_t r = 0; r < ranges; ++r) {
                    Append(words, &p.DescriptorTable.pDescriptorRanges[r], sizeof(Range));
                }
            }
        } else if (p.ParameterType == pd::RootParameterType::Constants) {
            Append(words, &p.Constants, sizeof p.Constants);
        } else if (IsRootDescriptor(p.ParameterType)) {
            Append(words, &p.Descriptor, sizeof p.Descriptor);
        }
    }
    AppendSamplers(words, d.pStaticSamplers, d.NumStaticSamplers);
    if (words.empty()) {
        return 0;
    }
    return CityHash64(words.data(), static_cast<std::uint32_t>(words.size() * 4));
}

}  // namespace

std::uint64_t HashRootSignatureDesc(const pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_1& description)
{
    return DescriptionHash(description);
}

std::uint64_t HashRootSignatureDesc(const pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_0& description)
{
    return DescriptionHash(description);
}

std::uint64_t HashRootSignatureLayout(const pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_1& d)
{
    Words words;
    for (std::uint32_t i = 0; i < d.NumParameters; ++i) {
        const pd::D3D12DDI_ROOT_PARAMETER_1_1& p = d.pParameters[i];
        if (p.ParameterType == pd::RootParameterType::Constants) {
            Append(words, &p.Constants, sizeof p.Constants);
        } else if (IsRootDescriptor(p.ParameterType)) {
            // The 0 takes the place of the descriptor's flags, so signatures differing only there
            // share a layout hash.
            words.insert(words.end(), {p.Descriptor.ShaderRegister, p.Descriptor.RegisterSpace, 0});
        } else if (p.ParameterType == pd::RootParameterType::DescriptorTable) {
            for (std::uint32_t r = 0; r < p.DescriptorTable.NumDescriptorRanges; ++r) {
                // Works on a copy, since the flags are cleared for the hash and the description
                // must stay unchanged.
                pd::D3D12DDI_DESCRIPTOR_RANGE_1_1 range = p.DescriptorTable.pDescriptorRanges[r];
                range.Flags = 0;
                Append(words, &range, sizeof range);
            }
        }
    }
    AppendSamplers(words, d.pStaticSamplers, d.NumStaticSamplers);
    // Added even when 0, so this stream is never empty. The length below is in words, whereas
    // CityHash64 takes bytes.
    words.push_back(d.Flags);
    return HashDwords64Seeded(words.data(), static_cast<std::uint32_t>(words.size()), 0);
}

}  // namespace VANTO

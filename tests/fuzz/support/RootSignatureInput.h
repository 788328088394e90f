// Root-signature descriptions decoded from a fuzz input, for the targets of versions 1.0 and 1.1: the
// description's arrays are the caller's memory, so the input chooses every count and field but the
// arrays always hold what their counts say.
//
// Input: u32 flags; a parameter count (byte, modulo 9) and a sampler count (byte, modulo 4); each
// parameter a type byte (modulo 6: 5 takes the next word as it stands), a visibility byte (modulo 8)
// and its data: a table a range count (byte, modulo 5) and its ranges (type byte modulo 5, then the
// words of the range), a root view the words of its descriptor, other types three words; each sampler
// 13 words.
#pragma once

#include "FuzzInput.h"

#include "platform/ddi/RootSignatureArgs.h"

#include <deque>
#include <vector>

namespace fuzz {

template <typename Range, typename RootDescriptor>
struct RootSignatureInput {
    using Parameter = platform::ddi::D3D12DDI_ROOT_PARAMETER<Range, RootDescriptor>;
    static constexpr bool kHasFlags = sizeof(Range) == sizeof(platform::ddi::D3D12DDI_DESCRIPTOR_RANGE_1_1);

    explicit RootSignatureInput(FuzzInput& input)
    {
        const std::uint32_t flags = input.Word();
        const std::uint32_t parameterCount = input.Byte() % 9;
        const std::uint32_t samplerCount = input.Byte() % 4;
        parameters.resize(parameterCount);
        for (Parameter& p : parameters) {
            const std::uint8_t type = input.Byte() % 6;
            p.ParameterType = type == 5 ? input.Word() : type;
            p.ShaderVisibility = input.Byte() % 8;
            switch (p.ParameterType) {
            case platform::ddi::RootParameterType::DescriptorTable: {
                std::vector<Range>& table = ranges.emplace_back(input.Byte() % 5);
                for (Range& r : table) {
                    r.RangeType = input.Byte() % 5;
                    r.NumDescriptors = input.Word();
                    r.BaseShaderRegister = input.Word();
                    r.RegisterSpace = input.Word();
                    if constexpr (kHasFlags) {
                        r.Flags = input.Word();
                    }
                    r.OffsetInDescriptorsFromTableStart = input.Word();
                }
                p.DescriptorTable = {static_cast<std::uint32_t>(table.size()), table.empty() ? nullptr : table.data(), 0};
                break;
            }
            default: {
                const bool view = p.ParameterType >= platform::ddi::RootParameterType::Cbv &&
                                  p.ParameterType <= platform::ddi::RootParameterType::Uav;
                const std::size_t words = view ? sizeof(RootDescriptor) / 4 : 3;
                for (std::size_t i = 0; i < words; ++i) {
                    p.Words[i] = input.Word();
                }
                break;
            }
            }
        }
        samplers.resize(samplerCount);
        for (platform::ddi::D3D12DDI_STATIC_SAMPLER_DESC& s : samplers) {
            s = input.Take<platform::ddi::D3D12DDI_STATIC_SAMPLER_DESC>();
        }
        description = {parameterCount, parameters.empty() ? nullptr : parameters.data(), samplerCount,
                       samplers.empty() ? nullptr : samplers.data(), flags};
    }

    std::vector<Parameter> parameters;
    std::deque<std::vector<Range>> ranges;
    std::vector<platform::ddi::D3D12DDI_STATIC_SAMPLER_DESC> samplers;
    platform::ddi::D3D12DDI_ROOT_SIGNATURE_DESC<Parameter> description{};
};

// Descriptions as applications give them, in the input's form: a descriptor table of a range of each
// type, root constants, the three root views and a static sampler.
template <typename Range>
std::vector<std::uint8_t> RootSignatureSeed(bool withSampler)
{
    constexpr bool kHasFlags = sizeof(Range) == sizeof(platform::ddi::D3D12DDI_DESCRIPTOR_RANGE_1_1);
    std::vector<std::uint8_t> bytes;
    auto word = [&](std::uint32_t w) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
        }
    };
    word(1);  // flags: the input assembler's layout is allowed
    bytes.push_back(5);
    bytes.push_back(withSampler ? 1 : 0);
    bytes.insert(bytes.end(), {0, 0, 4});  // a table visible to every stage, four ranges
    for (std::uint8_t type = 0; type < 4; ++type) {
        bytes.push_back(type);
        word(type == 3 ? 2 : 4);  // descriptors
        word(type);               // base register
        word(0);                  // space
        if (kHasFlags) {
            word(0);
        }
        word(platform::ddi::kDescriptorRangeAppend);
    }
    bytes.insert(bytes.end(), {1, 0});  // constants
    word(1);
    word(0);
    word(4);
    for (std::uint8_t view : {2, 3, 4}) {
        bytes.insert(bytes.end(), {view, 1});
        word(view);
        word(0);
        if (kHasFlags) {
            word(0);
        }
    }
    if (withSampler) {
        for (std::uint32_t w : {0x15u, 1u, 1u, 1u, 0u, 16u, 1u, 0u, 0u, 0x41600000u, 0u, 0u, 0u}) {
            word(w);
        }
    }
    return bytes;
}

}  // namespace fuzz

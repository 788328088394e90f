// The 184 bytes the kernel-mode driver receives with every submission of a queue: 46 little-endian
// words, all 0 but dword 0 (the submission kind), dword 2 (flags) and dword 7.
#pragma once

#include <array>
#include <cstdint>

namespace VANTO {

struct SubmissionPrivateData {
    static constexpr std::uint32_t kKind = 0x70850;
    // The first list of a chain whose lists carry the chain-start flag: bits 16 and 19 cleared, 17 and
    // 18 set.
    static constexpr std::uint32_t kChainStartKind = 0x60850;
    static constexpr std::uint32_t kDword7 = 0x2000;
    static constexpr std::uint32_t kFlagDefault = 1u << 2;
    static constexpr std::uint32_t kFlagMarked = 1u << 11;   // the queue's submission-flag selector is 255
    static constexpr std::uint32_t kMarkingSelector = 255;

    std::array<std::uint32_t, 46> words{};

    // The adapter whose platform value is 19 and revision at most 24 runs mode-1 work without flag bit 2.
    static SubmissionPrivateData Make(bool flagDefault)
    {
        SubmissionPrivateData data;
        data.words[0] = kKind;
        data.words[2] = flagDefault ? kFlagDefault : 0;
        data.words[7] = kDword7;
        return data;
    }
};

static_assert(sizeof(SubmissionPrivateData) == 184);

}  // namespace VANTO

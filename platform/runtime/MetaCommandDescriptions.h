// A metacommand's creation parameters as the runtime passes them for an application's call.
#pragma once

#include "platform/ddi/DdiHandles.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::runtime {

inline constexpr ddi::GUID kGemmMetaCommand{0x1E52EBAB, 0x25BA, 0x463A,
                                            {0xA2, 0x85, 0x0A, 0x78, 0x8E, 0xEF, 0x5D, 0x01}};

// A GEMM metacommand's creation block (the kind's creation parameters, packed): fp32 A [1, 1, 4, 8],
// managed, so initialization copies it into the persistent resource; B [1, 1, 8, 5]; no C; alpha 1.
inline std::vector<std::uint8_t> GemmCreationBlock()
{
    std::vector<std::uint8_t> block(712, 0);
    const auto put64 = [&](std::size_t at, std::uint64_t v) { std::memcpy(block.data() + at, &v, 8); };
    const auto tensor = [&](std::size_t at, std::uint64_t flags, std::array<std::uint64_t, 4> size) {
        put64(at + 8, flags);
        put64(at + 16, 4);
        for (std::size_t i = 0; i < 5; ++i) {
            put64(at + 104 + 8 * i, 1);   // stride alignment
        }
        std::uint64_t stride = 1;
        for (int i = 3; i >= 0; --i) {
            put64(at + 24 + 8 * i, size[i]);
            put64(at + 64 + 8 * i, stride);
            stride *= size[i];
        }
    };
    tensor(0, 2, {1, 1, 4, 8});
    tensor(160, 0, {1, 1, 8, 5});
    put64(480, 1);   // C absent
    tensor(488, 0, {1, 1, 4, 5});
    const float alpha = 1.0f;
    std::memcpy(block.data() + 672, &alpha, 4);
    put64(696, 1);   // no activation
    return block;
}

}  // namespace platform::runtime

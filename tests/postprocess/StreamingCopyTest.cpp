// The copy into mapped memory: every head alignment and length lands exactly, nothing around it moves.
#include "resources/postprocess/MappedCopy.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

// Copies each length to each of the sixteen head offsets in a fresh buffer, then checks the whole
// buffer byte by byte.
TEST(StreamingCopy, EveryAlignmentAndLengthLandsExactly)
{
    constexpr std::size_t kGuard = 32;
    constexpr std::size_t kLengths[] = {0, 1, 2, 15, 16, 17, 31, 32, 33, 64, 100};
    std::array<std::uint8_t, 256> source{};
    // Seven is odd, so the 256 bytes all differ and one taken from the wrong place shows.
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t length : kLengths) {
            // The guard is a multiple of 16, so with this alignment the offset is exactly the
            // head's misalignment.
            alignas(16) std::array<std::uint8_t, 256> destination;
            destination.fill(0xCC);
            VANTO::postprocess::StreamingCopy(destination.data() + kGuard + offset, source.data() + 3, length);
            for (std::size_t i = 0; i < destination.size(); ++i) {
                const bool inside = i >= kGuard + offset && i < kGuard + offset + length;
                // At offset 5 and length 2, bytes 37 and 38 expect source[3] and source[4].
                const std::uint8_t expected = inside ? source[3 + i - kGuard - offset] : 0xCC;
                ASSERT_EQ(destination[i], expected) << "offset " << offset << " length " << length << " byte " << i;
            }
        }
    }
}

}  // namespace

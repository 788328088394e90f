// The binding block of a metacommand kernel in the list's dynamic-state buffer: the shifted
// surface-state offsets at the slot positions, the extra values, the prepared data behind the table.
#include "CommandListTables.h"

#include "commands/MetaCommandBindingTable.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

using namespace VANTO;

class BindingTables : public test::CommandListTables {
protected:
    std::vector<std::uint32_t> Words(const ReservedSpace& at, std::uint32_t bytes)
    {
        std::vector<std::uint32_t> words(bytes / 4);
        std::memcpy(words.data(), at.cpuAddress, bytes);
        return words;
    }
};

TEST_F(BindingTables, OffsetsExtraValuesAndPreparedDataLandWhereTheKernelSays)
{
    CommandListRyl9& list = Create();
    const std::array<std::uint32_t, 4> positions = {0, 8, 4, 12};
    std::array<std::byte, 64> prepared;
    prepared.fill(std::byte{0xEE});
    const BindingTableKernel kernel{96, positions, prepared};
    const std::array<std::uint32_t, 2> offsets = {0x10, 0x20};
    const std::uint32_t extra[2] = {0xA, 0xB};
    const BindingTableFormat format{32, 6, 1};
    ReservedSpace out;
    BuildBindingTable(format, list, kernel, {1, offsets, extra}, 2, out);
    ASSERT_NE(out.cpuAddress, nullptr);
    EXPECT_EQ(out.gpuAddress % 64, 0u);
    const auto words = Words(out, 96);
    EXPECT_EQ(words[2], 0x10u << 6);   // slot 1 at byte 8
    EXPECT_EQ(words[1], 0x20u << 6);   // slot 2 at byte 4
    EXPECT_EQ(words[3], 0xAu);         // the extra values at slot 3
    EXPECT_EQ(words[4], 0xBu);
    EXPECT_EQ(words[0], 0u);
    for (unsigned i = 8; i < 24; ++i) {
        EXPECT_EQ(words[i], 0xEEEEEEEEu) << i;
    }
}

TEST_F(BindingTables, MissingExtraValuesAndPreparedDataAreZerosAndBadSlotsFail)
{
    CommandListRyl9& list = Create();
    const std::array<std::uint32_t, 3> positions = {0, 4, 60};
    const BindingTableKernel kernel{64, positions, {}};
    const std::array<std::uint32_t, 1> offsets = {3};
    ReservedSpace out;
    BuildBindingTable({8, 0, 1}, list, kernel, {0, offsets, nullptr}, 1, out);
    const auto words = Words(out, 64);
    EXPECT_EQ(words[0], 3u);
    for (unsigned i = 1; i < 16; ++i) {
        EXPECT_EQ(words[i], 0u) << i;
    }
    // Two extra values at byte 60 would pass the block's end; slot 3 has no position.
    EXPECT_THROW(BuildBindingTable({8, 0, 0}, list, kernel, {1, offsets, nullptr}, 2, out), Exception);
    EXPECT_THROW(BuildBindingTable({8, 0, 0}, list, kernel, {3, offsets, nullptr}, 0, out), Exception);
}

}  // namespace

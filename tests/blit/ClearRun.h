// One clear run as a command list runs it: the calculator, the areas reserved as its block asks,
// and the encoder into them, with the decoded draws of command piece 2.
#pragma once

#include "BlitDoubles.h"
#include "ClearSurfaces.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

namespace test {

struct ClearRun {
    platform::runtime::FakeKernelDriver kmd;
    BlitLayoutClient client;
    VANTO::CopySpaceBlock block{};
    std::unique_ptr<BlitAreas> areas;
    std::uint32_t sized = 0;
    std::uint32_t encoded = 0;

    // Sizes with `size(block)`, reserves (unless the block stayed empty) and encodes with
    // `encode(memory, client)`.
    template <typename Size, typename Encode>
    void Run(Size size, Encode encode, std::uint32_t dispatchWidth = 2)
    {
        block = {};
        block.dispatchWidth = dispatchWidth;
        sized = size(block);
        areas = std::make_unique<BlitAreas>(kmd, block);
        encoded = encode(areas->Memory(), client);
    }

    // The packets of piece 2, one group per draw of `packetsPerDraw` packets.
    std::vector<std::vector<platform::runtime::DecodedPacket>> Draws(std::size_t packetsPerDraw) const
    {
        const auto packets = areas->PiecePackets(2);
        EXPECT_EQ(packets.size() % packetsPerDraw, 0u);
        std::vector<std::vector<platform::runtime::DecodedPacket>> draws;
        for (std::size_t i = 0; i + packetsPerDraw <= packets.size(); i += packetsPerDraw) {
            draws.emplace_back(packets.begin() + i, packets.begin() + i + packetsPerDraw);
        }
        return draws;
    }

    std::uint64_t SurfaceStateOffset(std::uint32_t i) const { return areas->Memory().surfaceStates.address + 64 * i; }
    std::uint64_t BindingTableOffset(std::uint32_t i) const { return areas->Memory().bindingTables.address + 32 * i; }
};

// Field value of a packet dword.
inline std::uint32_t Bits(std::uint32_t word, unsigned high, unsigned low)
{
    return (word >> low) & ((high - low == 31) ? 0xFFFFFFFFu : ((1u << (high - low + 1)) - 1));
}

}  // namespace test

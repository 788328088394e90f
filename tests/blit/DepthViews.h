// Depth-stencil views as the view encoders leave them (their three prebuilt packets in the
// descriptor record), and one run of a depth operation as a command list runs it: the calculator,
// the areas its block asks for and the encoder into them.
#pragma once

#include "BlitDoubles.h"
#include "ClearSurfaces.h"

#include "blit/Blit.h"
#include "resources/views/ViewDescriptors.h"
#include "resources/views/ViewEncoders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace test {

struct DepthViewShape {
    std::uint32_t width = 100;    // level 0
    std::uint32_t height = 60;
    std::uint32_t mip = 0;
    std::uint32_t firstSlice = 0;
    std::uint32_t slices = 1;
    bool hierarchicalDepth = true;
    bool stencil = true;           // the stencil packet is enabled
    std::uint32_t samples = 1;
    std::uint64_t base = 0x0000100000000000ull;
};

inline VANTO::DepthStencilDescriptor DepthView(const DepthViewShape& v)
{
    VANTO::DepthStencilDescriptor record;
    VANTO::InitDepthStencilPackets(record);
    std::uint32_t* depth = record.depthBuffer;
    depth[1] = 1u << 29 | 1u << 28 | (v.hierarchicalDepth ? 1u << 22 : 0) | 1u << 18 | (4 * v.width - 1);
    depth[2] = static_cast<std::uint32_t>(v.base);
    depth[3] = static_cast<std::uint32_t>(v.base >> 32);
    depth[4] = (v.height - 1) << 18 | (v.width - 1) << 4 | v.mip;
    depth[5] = (v.slices - 1) << 21 | v.firstSlice << 10 | 0x15;
    depth[6] = 0x12345678;
    depth[7] = (v.slices - 1) << 21 | 0x40;
    record.stencilBuffer[1] = (v.stencil ? 1u << 31 : 0) | (v.width - 1);
    record.stencilBuffer[2] = static_cast<std::uint32_t>(v.base) + 0x100000;
    record.stencilBuffer[4] = 0x20;
    record.hierarchicalDepth[1] = 0x2Au << 25 | 0x3F;
    record.hierarchicalDepth[2] = static_cast<std::uint32_t>(v.base) + 0x200000;
    record.hierarchicalDepth[4] = 0x10;
    record.sampleCount = v.samples;
    return record;
}

// One run of a depth operation: `Block` is the operation's space block, `memoryOf(areas)` the
// memory record its encoder takes.
template <typename Block>
struct DepthRun {
    platform::runtime::FakeKernelDriver kmd;
    BlitLayoutClient client;
    Block block{};
    std::unique_ptr<BlitAreas> areas;
    std::uint32_t sized = 0;
    std::uint32_t encoded = 0;

    template <typename Size, typename Encode>
    void Run(Size size, Encode encode)
    {
        block = {};
        sized = size(block);
        areas = std::make_unique<BlitAreas>(kmd, block);
        encoded = encode(*areas, client);
    }

    // Piece 2's packets in groups that each open with a packet of `name`.
    std::vector<std::vector<platform::runtime::DecodedPacket>> Groups(std::string_view name) const
    {
        std::vector<std::vector<platform::runtime::DecodedPacket>> groups;
        for (const auto& p : areas->PiecePackets(2)) {
            if (p.Name() == name || groups.empty()) {
                groups.emplace_back();
            }
            groups.back().push_back(p);
        }
        return groups;
    }
};

// Every byte of every area still as the fixture filled it.
inline bool NothingWritten(const BlitAreas& areas)
{
    for (unsigned a = 0; a < BlitAreas::AreaCount; ++a) {
        const auto area = static_cast<BlitAreas::Area>(a);
        if (areas.Bytes(area) == 0) {
            continue;
        }
        const auto bytes = areas.Read(area);
        const std::size_t written = a == BlitAreas::CommandPieces ? bytes.size() - 4 : bytes.size();
        for (std::size_t i = 0; i < written; ++i) {
            if (bytes[i] != BlitAreas::kFill) {
                return false;
            }
        }
    }
    return true;
}

// A 48-bit address of two dwords whose high one is sign-extended from bit 47.
inline std::uint64_t CanonicalDwords(std::uint32_t low, std::uint32_t high, std::uint32_t lowMask = ~0u)
{
    return std::uint64_t{high} << 32 | (low & lowMask);
}

}  // namespace test

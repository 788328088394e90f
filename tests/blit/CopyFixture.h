// What the copy tests share: format descriptors by their parts, and a copy recorded into reserved
// areas with what the GPU would read of each piece.
#pragma once

#include "BlitAreas.h"
#include "BlitDoubles.h"

#include "blit/Blit.h"
#include "resources/views/SurfaceState.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace test {

struct FormatParts {
    std::uint32_t code = 0;
    std::uint32_t bits = 32;
    bool blockCompressed = false;
    bool packed = false;
    std::uint32_t blockWidth = 1;
    std::uint32_t blockHeight = 1;
    std::uint32_t blockDepth = 1;
    std::uint32_t planes = 0;
    bool keepFormat = false;
};

inline VANTO::FormatDescriptor Format(const FormatParts& p)
{
    std::uint32_t flags = p.planes << 3 | p.bits << 5 | (p.blockCompressed ? 1u : 0u) << 14 |
                          (p.packed ? 1u : 0u) << 15 | p.blockWidth << 18 | p.blockHeight << 22 | p.blockDepth << 26;
    if (p.keepFormat) {
        flags |= VANTO::FormatDescriptor::kKeepFormat;
    }
    return {p.code, flags};
}

// The surface states, vertex records, binding tables and draw groups the GPU reads for piece k.
class RecordedCopy {
public:
    RecordedCopy(platform::runtime::FakeKernelDriver& kmd, const VANTO::CopySpaceBlock& block) : areas(kmd, block) {}

    VANTO::SurfaceState Destination(unsigned k) const { return State(k, 0); }
    VANTO::SurfaceState Source(unsigned k) const { return State(k, 1); }
    // Vertex v of piece k: x, y, 1, 1 and the second attribute.
    std::vector<float> Vertex(unsigned k, unsigned v) const
    {
        const auto dw = areas.ReadDwords(BlitAreas::VertexData);
        std::vector<float> out;
        for (unsigned i = 0; i < 8; ++i) {
            out.push_back(std::bit_cast<float>(dw[24 * k + 8 * v + i]));
        }
        return out;
    }
    std::uint32_t VertexDword(unsigned k, unsigned v, unsigned i) const
    {
        return areas.ReadDwords(BlitAreas::VertexData)[24 * k + 8 * v + i];
    }
    std::uint32_t BindingEntry(unsigned k, unsigned entry) const
    {
        return areas.ReadDwords(BlitAreas::BindingTables)[8 * k + entry];
    }
    // The decoded packets of the draw groups, the pixel stage and the pipeline block.
    std::vector<platform::runtime::DecodedPacket> Draws() const { return areas.PiecePackets(2); }

    BlitAreas areas;

private:
    VANTO::SurfaceState State(unsigned k, unsigned side) const
    {
        const auto dw = areas.ReadDwords(BlitAreas::SurfaceStates);
        VANTO::SurfaceState s{};
        for (unsigned i = 0; i < 16; ++i) {
            s.dw[i] = dw[32 * k + 16 * side + i];
        }
        return s;
    }
};

inline std::uint32_t Field(const VANTO::SurfaceState& s, VANTO::SurfaceField f) { return VANTO::GetSurfaceField(s, f); }

// The draw groups of piece 2, of packetsPerDraw packets each.
inline std::vector<std::vector<platform::runtime::DecodedPacket>> DrawGroups(const RecordedCopy& copy,
                                                                              std::size_t packetsPerDraw)
{
    const auto packets = copy.Draws();
    std::vector<std::vector<platform::runtime::DecodedPacket>> draws;
    for (std::size_t i = 0; i + packetsPerDraw <= packets.size(); i += packetsPerDraw) {
        draws.emplace_back(packets.begin() + i, packets.begin() + i + packetsPerDraw);
    }
    EXPECT_EQ(draws.size() * packetsPerDraw, packets.size());
    return draws;
}

// The areas without which a kernel draw records nothing, each left out in turn.
struct MissingArea {
    const char* what;
    void (*drop)(VANTO::BlitMemory&);
};

inline constexpr MissingArea kMissingKernelDrawAreas[] = {
    {"pixel stage", [](VANTO::BlitMemory& m) { m.commandPieces[1] = nullptr; }},
    {"draws", [](VANTO::BlitMemory& m) { m.commandPieces[2] = nullptr; }},
    {"surface states", [](VANTO::BlitMemory& m) { m.surfaceStates.cpu = nullptr; }},
    {"vertex data", [](VANTO::BlitMemory& m) { m.vertexData.cpu = nullptr; }},
    {"kernel id 362", [](VANTO::BlitMemory& m) { m.kernelId = VANTO::kBlitKernelCount; }},
};

}  // namespace test

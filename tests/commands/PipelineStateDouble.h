// A graphics pipeline state whose pre-encoded packets are recognisable in a decoded stream: every block
// packet of three dwords or more is a register write whose registers are numbered after the packet
// (padded with no-op dwords to the packet's size), every two-dword packet a compute-state flush carrying
// the number. Until the pipeline code builds real states, this is what binds to lists.
#pragma once

#include "commands/ChunkSource.h"
#include "commands/PipelineSelectBlock.h"
#include "pipeline/PipelineState.h"

#include <cstdint>
#include <memory>

namespace test {

// Register numbers of the blocks' packets: kBlockRegister + 0x100 x packet.
inline constexpr std::uint32_t kBlockRegister = 0x4000;
inline constexpr std::uint32_t kTableRegister = 0xB000;
inline constexpr std::uint32_t kPairRegister = 0xC000;

// Fills n dwords with the packet numbered `number`; answers the first register (0 for a short packet).
template <std::size_t N>
std::uint32_t FillPacket(std::uint32_t (&dw)[N], std::uint32_t number)
{
    const std::uint32_t reg = kBlockRegister + 0x100 * number;
    if constexpr (N == 2) {
        dw[0] = 0x70040000;
        dw[1] = reg;
    } else if constexpr (N >= 3) {
        const std::uint32_t pairs = (N - 1) / 2;
        dw[0] = 0x11000000 | (2 * pairs - 1);
        for (std::uint32_t p = 0; p < pairs; ++p) {
            dw[1 + 2 * p] = reg + 4 * p;
            dw[2 + 2 * p] = number;
        }
    }
    return N >= 3 ? reg : 0;
}

inline std::unique_ptr<VANTO::PipelineState> MakeGraphicsPipeline(const VANTO::ChunkSource& source,
                                                                  VANTO::Device& device)
{
    auto state = std::make_unique<VANTO::PipelineState>(VANTO::PipelineState::Kind::Graphics);
    VANTO::BuildPipelineSelectBlock(state->selectBlock, VANTO::HardwarePipeline::ThreeD, device);
    state->stateBuffer.Attach(source);

    for (std::uint32_t k = 0; k < 3; ++k) {
        state->registerWrites.entries.push_back({0x11000001, kTableRegister + 4 * k, k});
    }
    state->registerWrites.trailer[0] = 0x70040000;
    state->registerWrites.trailer[1] = kTableRegister + 0xFC;

    VANTO::GraphicsStateBlock& g = state->graphicsBlock;
    std::uint32_t n = 0;
    FillPacket(g.a.p36, n++);
    FillPacket(g.a.p8, n++);
    FillPacket(g.a.p20, n++);
    n++;   // the 4-byte packet stays a no-op
    FillPacket(g.p36, n++);
    FillPacket(g.p16, n++);
    FillPacket(g.domain, n++);
    FillPacket(g.b.geometry, n++);
    FillPacket(g.b.p20, n++);
    g.b.p20[1] |= 1u << 31;   // the register pairs belong to the state
    FillPacket(g.c.pixel, n++);
    FillPacket(g.c.p, n++);
    FillPacket(g.c.q, n++);
    FillPacket(g.c.run24, n++);
    FillPacket(g.c.p44, n++);
    for (auto& packet : g.tail) {
        FillPacket(packet, n++);
    }
    FillPacket(state->blockD.p16a, n++);
    FillPacket(state->blockD.p20, n++);
    FillPacket(state->blockD.p16b, n++);
    FillPacket(state->blockD.p8a, n++);
    FillPacket(state->blockD.p36, n++);
    FillPacket(state->blockD.p8b, n++);
    FillPacket(state->blockE.p8, n++);

    // Block B's count word k: a register write of k + 1 pairs.
    g.b.pairCount = 2;
    g.b.registerPairs = {0x11000005, kPairRegister, 1, kPairRegister + 4, 2, kPairRegister + 8, 3};

    state->depthStencil[0] = 0x784E0002;
    state->depthStencil[1] = 1u << 2;   // stencil writes
    state->depthStencil[3] = 0x00000101;
    for (std::size_t i = 0; i < state->blendRecord.size(); ++i) {
        state->blendRecord[i] = static_cast<std::uint8_t>(i);
    }
    return state;
}

}  // namespace test

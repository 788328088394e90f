// The recorders that copy a graphics pipeline state's pre-encoded packets into a state buffer, one
// skip bit per packet (a set bit leaves the packet out). A list's first bind of the state records
// everything once (GraphicsStateReplay.h); the pipeline code records transitions between two states
// with skip bits from comparing them.
#pragma once

#include "commands/StateBuffer.h"
#include "pipeline/PipelineState.h"

#include <cstdint>

namespace VANTO {

class Adapter;

// Bit k+1 skips register-write entry k, bit 33 the trailer; bits 0 and 34 name no packet. Only the
// first 34 entries are ever recorded. False when the 35-bit mask leaves everything out.
inline constexpr std::uint64_t kAllRegisterWritesSkipped = 0x7FFFFFFFFull;
bool EmitRegisterWritesByMask(const RegisterWriteTable& table, StateBuffer& buffer, std::uint64_t mask);

// Each answers whether its mask left anything in (B and E: whether it wrote anything).
bool RecordStateBlockA(const StateBlockA& block, StateBuffer& buffer, std::uint32_t skip);
bool RecordStateBlockB(const StateBlockB& block, std::uint32_t geometryMaxVertices, StateBuffer& buffer,
                       std::uint32_t skip, const Adapter& adapter);
bool RecordStateBlockC(const StateBlockC& block, StateBuffer& buffer, std::uint32_t skip, const Adapter& adapter);
bool RecordStateBlockD(const StateBlockD& block, StateBuffer& buffer, std::uint32_t skip);
bool RecordStateBlockE(const StateBlockE& block, StateBuffer& buffer, std::uint32_t skip);

// The skip words of RecordGraphicsStateBlock, in the order it reads them.
struct GraphicsSkipWords {
    std::uint32_t a = 0;        // block A's; 15 also leaves out the four closing 8-byte packets
    std::uint32_t second = 0;   // bit 0: the 36-byte packet
    std::uint32_t third = 0;    // bit 1: the 16-byte packet
    std::uint32_t fourth = 0;   // bit 0: the domain-stage packet
    std::uint32_t b = 0;
    std::uint32_t c = 0;
};

// Block A, the three packets, blocks B and C, then the four 8-byte packets; true when anything was
// written.
bool RecordGraphicsStateBlock(const PipelineState& state, StateBuffer& buffer, const GraphicsSkipWords& skip,
                              const Adapter& adapter);

}  // namespace VANTO

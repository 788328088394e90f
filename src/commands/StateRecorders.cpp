/*
 * Turns a pipeline state's stored packets into recorded ones by copying them one after another
 * into a state buffer, leaving out those whose skip bit is set. RecordGraphicsStateBlock drives
 * the recorders of blocks A, B and C and places its own packets between and after them; the
 * register writes and blocks D and E are recorded by separate calls. The stored packets are never
 * changed: the few adjustments that depend on adapter settings are made in the fresh copy. The
 * answers tell the caller whether there is something to use.
 */
#include "commands/StateRecorders.h"

#include "commands/Packet.h"
#include "entry/Adapter.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

constexpr std::uint32_t kRecordedFlush = 0x00101021;
constexpr std::uint32_t kGeometryFlushBelowVertices = 8;

// Copies a pre-encoded packet into the buffer (its size plus the buffer's 24 bytes of room demanded);
// answers the copy for the adjustments some packets take.
template <std::size_t N>
std::uint32_t* Copy(StateBuffer& buffer, const std::uint32_t (&packet)[N])
{
    const ReservedSpace space = buffer.Reserve(4 * N);
    std::memcpy(space.cpuAddress, packet, 4 * N);
    return space.Dwords();
}

bool Skipped(std::uint64_t mask, unsigned bit) { return (mask >> bit) & 1u; }

// Copies the packets in order, packet i unless bit i of the skip word is set.
template <typename... Packets>
void CopyUnskipped(StateBuffer& buffer, std::uint32_t skip, const Packets&... packets)
{
    // The comma fold runs left to right and counts the bit up for skipped packets too, so argument
    // order is bit order.
    unsigned bit = 0;
    ((Skipped(skip, bit++) ? void() : void(Copy(buffer, packets))), ...);
}

}  // namespace

bool EmitRegisterWritesByMask(const RegisterWriteTable& table, StateBuffer& buffer, std::uint64_t mask)
{
    const std::size_t count = std::min<std::size_t>(table.entries.size(), RegisterWriteTable::kMaxEntries);
    for (std::size_t k = 0; k < count; ++k) {
        if (!Skipped(mask, unsigned(k) + 1)) {
            const ReservedSpace space = buffer.Reserve(12);
            std::memcpy(space.cpuAddress, table.entries[k].data(), 12);
        }
    }
    if (!Skipped(mask, 33)) {
        Copy(buffer, table.trailer);
    }
    // Bits above 34 are masked off first, so a mask of all ones also answers false.
    return (mask & kAllRegisterWritesSkipped) != kAllRegisterWritesSkipped;
}

bool RecordStateBlockA(const StateBlockA& block, StateBuffer& buffer, std::uint32_t skip)
{
    CopyUnskipped(buffer, skip, block.p36, block.p8, block.p20, block.p4);
    return skip != 15;
}

bool RecordStateBlockB(const StateBlockB& block, std::uint32_t geometryMaxVertices, StateBuffer& buffer,
                       std::uint32_t skip, const Adapter& adapter)
{
    bool written = false;
    if (!Skipped(skip, 0)) {
        // Short geometry output needs the pipeline drained before the stage changes (settings 26.17).
        if (adapter.Setting(26, 17) && geometryMaxVertices < kGeometryFlushBelowVertices) {
            // The flush goes ahead of the geometry packet and only together with it: a maximum of
            // 7 vertices gets one, 8 does not.
            WritePacket(buffer.Reserve(PacketBytes(Packet::Flush)).cpuAddress, Packet::Flush)[1] = kRecordedFlush;
        }
        Copy(buffer, block.geometry);
        written = true;
    }
    if (!Skipped(skip, 1)) {
        Copy(buffer, block.p20);
        written = true;
    }
    // A 12-byte head plus 8 bytes per pair, so 2 pairs take 28 bytes. The sum is 64-bit so that a
    // large count cannot wrap past the size check below; a run longer than its storage is left
    // out.
    const std::uint64_t pairBytes = 8ull * block.pairCount + 12;
    // Bit 31 is read from the stored packet, so the pairs can be recorded even when p20 itself is
    // skipped.
    if (!Skipped(skip, 2) && (block.p20[1] >> 31) != 0 && pairBytes <= 4ull * block.registerPairs.size()) {
        const ReservedSpace space = buffer.Reserve(static_cast<std::uint32_t>(pairBytes));
        std::memcpy(space.cpuAddress, block.registerPairs.data(), pairBytes);
        written = true;
    }
    return written;
}

bool RecordStateBlockC(const StateBlockC& block, StateBuffer& buffer, std::uint32_t skip, const Adapter& adapter)
{
    if (!Skipped(skip, 0)) {
        std::uint32_t* pixel = Copy(buffer, block.pixel);
        const std::uint32_t p = block.p[1];
        // The condition looks at the stored p packet, whether or not this call records it, and the
        // bit is set in the copy alone.
        if (adapter.Setting(41, 3) && (p >> 31) != 0 && (p & (1u << 8)) == 0) {
            pixel[6] |= 1u << 11;
        }
    }
    // Bit 0 belonged to the pixel packet; the shift lines bits 1 to 4 up with these four.
    CopyUnskipped(buffer, skip >> 1, block.q, block.p, block.run24, block.p44);
    return skip != 31;
}

bool RecordStateBlockD(const StateBlockD& block, StateBuffer& buffer, std::uint32_t skip)
{
    CopyUnskipped(buffer, skip, block.p16a, block.p20, block.p16b, block.p8a, block.p36, block.p8b);
    return skip != 63;
}

bool RecordStateBlockE(const StateBlockE& block, StateBuffer& buffer, std::uint32_t skip)
{
    if (Skipped(skip, 1)) {
        return false;
    }
    Copy(buffer, block.p8);
    return true;
}

bool RecordGraphicsStateBlock(const PipelineState& state, StateBuffer& buffer, const GraphicsSkipWords& skip,
                              const Adapter& adapter)
{
    const GraphicsStateBlock& block = state.graphicsBlock;
    RecordStateBlockA(block.a, buffer, skip.a);
    // Taken from the four bits that name packets, because the recorder's own answer compares the
    // whole word.
    bool written = (skip.a & 15u) != 15u;
    if (!Skipped(skip.second, 0)) {
        Copy(buffer, block.p36);
        written = true;
    }
    if (!Skipped(skip.third, 1)) {
        Copy(buffer, block.p16);
        written = true;
    }
    if (!Skipped(skip.fourth, 0)) {
        std::uint32_t* domain = Copy(buffer, block.domain);
        if (adapter.Setting(13, 6)) {
            domain[7] |= 1u << 1;
        }
        written = true;
    }
    written |= RecordStateBlockB(block.b, state.geometryMaxVertices, buffer, skip.b, adapter);
    RecordStateBlockC(block.c, buffer, skip.c, adapter);
    written |= (skip.c & 31u) != 31u;
    // The closing packets have no bits of their own: they go together whenever block A is not
    // skipped entirely, so a skip word of 14 records one packet of A and all of these.
    if (skip.a != 15) {
        for (const auto& packet : block.tail) {
            Copy(buffer, packet);
        }
        written = true;
    }
    return written;
}

}  // namespace VANTO

// Writing one packet into bytes already reserved for it: the header and length come from its row.
#pragma once

#include "commands/PacketAddress.h"
#include "commands/PacketTable.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

constexpr std::uint32_t PacketBytes(Packet packet) { return 4u * PacketOf(packet).dwords; }

// The packet's header followed by zero dwords; returns its dwords for the fields.
inline std::uint32_t* WritePacket(std::byte* at, Packet packet)
{
    const PacketInfo& info = PacketOf(packet);
    auto* dw = reinterpret_cast<std::uint32_t*>(at);
    dw[0] = info.header;
    for (std::uint32_t i = 1; i < info.dwords; ++i) {
        dw[i] = 0;
    }
    return dw;
}

// A packet of a row with a length field written at another length than the row's: the header carries
// dwords - 2 in its length field.
inline std::uint32_t* WritePacket(std::byte* at, Packet packet, std::uint32_t dwords)
{
    const PacketInfo& info = PacketOf(packet);
    auto* dw = reinterpret_cast<std::uint32_t*>(at);
    dw[0] = (info.header & ~LengthMask(info)) | ((dwords - 2u) & LengthMask(info));
    for (std::uint32_t i = 1; i < dwords; ++i) {
        dw[i] = 0;
    }
    return dw;
}

// A batch-start packet that continues at target (the chain from one chunk to the next).
inline void WriteBatchStart(std::byte* at, std::uint64_t target, Packet packet = Packet::BatchStart)
{
    SetBatchStartAddress(WritePacket(at, packet), target);
}

}  // namespace VANTO

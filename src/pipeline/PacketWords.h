// Packets kept as arrays of words in a pipeline's pre-encoded state: written from their packet-table
// rows, or copied from the image the compiler left in a stage record.
#pragma once

#include "commands/Packet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace VANTO {

// The row's header, the rest zero; returns the words for the fields.
template <std::size_t N>
std::uint32_t* WritePacketWords(std::array<std::uint32_t, N>& words, Packet packet)
{
    static_assert(N >= 1);
    return WritePacket(reinterpret_cast<std::byte*>(words.data()), packet);
}

// The same at another length than the row's.
template <std::size_t N>
std::uint32_t* WritePacketWords(std::array<std::uint32_t, N>& words, Packet packet, std::uint32_t dwords)
{
    return WritePacket(reinterpret_cast<std::byte*>(words.data()), packet, dwords);
}

// Whether the dword opens a packet of the row at the row's own length: the image a stored record or blob
// hands over is copied whole into command buffers, so a header the table does not give that row, or a
// length other than the image's, would make the GPU read the words behind it as commands.
inline bool OpensPacket(std::uint32_t header, Packet packet)
{
    const PacketInfo& row = PacketOf(packet);
    return FindPacket(header) == &row && PacketDwords(row, header) == row.dwords;
}

// The same at a given length (a row whose packets vary in length).
inline bool OpensPacket(std::uint32_t header, Packet packet, std::uint32_t dwords)
{
    const PacketInfo& row = PacketOf(packet);
    return FindPacket(header) == &row && PacketDwords(row, header) == dwords;
}

// The packet image at offset in a compiler record.
template <std::size_t N>
void CopyPacketImage(std::array<std::uint32_t, N>& words, const std::uint8_t* record, std::uint32_t offset)
{
    std::memcpy(words.data(), record + offset, sizeof words);
}

}  // namespace VANTO

// Packet writers: each reserves its packet in a buffer, or in a run of packets in one (CommandRun), and
// writes it into the bytes it got, with header and length from the packet table.
#pragma once

#include "commands/CommandBuffer.h"
#include "commands/Packet.h"

#include <cstdint>

namespace VANTO {

inline constexpr std::uint32_t kRegisterLoadChained = 1u << 21;

// Reserves the packet, writes its header and zeroes the rest; returns its dwords.
template <typename Buffer>
std::uint32_t* EmitPacket(Buffer& buffer, Packet packet)
{
    return WritePacket(buffer.Reserve(PacketBytes(packet)).cpuAddress, packet);
}

// Flag words whose post-sync operation (bits 15:14) makes the GPU store a value, a sample count or a
// timestamp at the packet's address.
constexpr bool FlushWritesMemory(std::uint32_t flags) { return (flags & 0xC000) != 0; }

// A flush packet: 24 bytes with room for 48. The address (canonical, bits 1:0 clear) and the 64-bit
// value are written only for the flag words that store something.
template <typename Buffer>
ReservedSpace EmitFlush(Buffer& buffer, std::uint32_t flags, std::uint64_t address = 0, std::uint64_t value = 0)
{
    const ReservedSpace space = buffer.ReservePipeControl();
    std::uint32_t* dw = WritePacket(space.cpuAddress, Packet::Flush);
    dw[1] = flags;
    if (FlushWritesMemory(flags)) {
        SetAddressField(dw, 2, 0x3, AddressForm::Canonical, address);
        dw[4] = static_cast<std::uint32_t>(value);
        dw[5] = static_cast<std::uint32_t>(value >> 32);
    }
    return space;
}

// A 12-byte packet of two field dwords: the register write (register, value) and the register copy
// (source, destination).
template <typename Buffer>
ReservedSpace EmitTwoFieldPacket(Buffer& buffer, Packet packet, std::uint32_t first, std::uint32_t second)
{
    const ReservedSpace space = buffer.Reserve12();
    std::uint32_t* dw = WritePacket(space.cpuAddress, packet);
    dw[1] = first;
    dw[2] = second;
    return space;
}

template <typename Buffer>
ReservedSpace EmitRegisterWrite(Buffer& buffer, std::uint32_t reg, std::uint32_t value)
{
    return EmitTwoFieldPacket(buffer, Packet::RegisterWrite, reg, value);
}

// A single-dword packet whose fields live in the dword itself; the bits its row fixes come from the row.
template <typename Buffer>
ReservedSpace EmitDword(Buffer& buffer, Packet packet, std::uint32_t dword)
{
    const PacketInfo& info = PacketOf(packet);
    const ReservedSpace space = buffer.Reserve(4);
    *space.Dwords() = (info.header & info.match) | (dword & ~info.match);
    return space;
}

// A register-load packet (the register takes the dword at the address) or a register-store packet (the
// register's value goes to the address): 16 bytes.
template <typename Buffer>
ReservedSpace EmitRegisterMemory(Buffer& buffer, Packet packet, std::uint32_t reg, std::uint64_t address)
{
    const ReservedSpace space = buffer.Reserve16();
    std::uint32_t* dw = WritePacket(space.cpuAddress, packet);
    dw[1] = reg;
    SetRegisterMemAddress(dw, address);
    return space;
}
template <typename Buffer>
ReservedSpace EmitRegisterLoad(Buffer& buffer, std::uint32_t reg, std::uint64_t address)
{
    return EmitRegisterMemory(buffer, Packet::RegisterLoad, reg, address);
}
// The load with bit 21 set when chained: the loads of one command but its last. The register takes
// bits 22:2.
template <typename Buffer>
ReservedSpace EmitRegisterLoad(Buffer& buffer, std::uint32_t reg, std::uint64_t address, bool chained)
{
    const ReservedSpace space = EmitRegisterMemory(buffer, Packet::RegisterLoad, reg & 0x7FFFFCu, address);
    space.Dwords()[0] |= chained ? kRegisterLoadChained : 0u;
    return space;
}
template <typename Buffer>
ReservedSpace EmitRegisterStore(Buffer& buffer, std::uint32_t reg, std::uint64_t address)
{
    return EmitRegisterMemory(buffer, Packet::RegisterStore, reg, address);
}

template <typename Buffer>
ReservedSpace EmitRegisterCopy(Buffer& buffer, std::uint32_t source, std::uint32_t destination)
{
    return EmitTwoFieldPacket(buffer, Packet::RegisterCopy, source, destination);
}

// Makes the GPU store one dword at the address (bits 1:0 clear): a memory-write packet in 20 reserved
// bytes, the fifth dword a no-op.
template <typename Buffer>
ReservedSpace EmitMemoryDwordWrite(Buffer& buffer, std::uint64_t address, std::uint32_t value)
{
    const ReservedSpace space = buffer.Reserve20();
    std::uint32_t* dw = WritePacket(space.cpuAddress, Packet::MemoryWrite);
    SetBatchStartAddress(dw, address);
    dw[PacketOf(Packet::MemoryWrite).dwords - 1] = value;
    dw[PacketOf(Packet::MemoryWrite).dwords] = 0;
    return space;
}

// Makes the GPU store 0 into the first dword of a resource's clear-colour buffer. Discards and
// auxiliary-surface operations pass the list's blit-mode buffer.
template <typename Buffer>
void ZeroClearColorBufferWord(Buffer& buffer, std::uint64_t clearColorAddress)
{
    EmitMemoryDwordWrite(buffer, clearColorAddress, 0);
}

}  // namespace VANTO

// The setters of the packets' 48-bit GPU address fields. An address field is two dwords: the low one
// carries address bits 31:2 (or 31:12) and keeps the packet's own bits below them, the high one carries
// bits 47:32, either whole and sign-extended from bit 47 (canonical form) or in its low 16 bits only.
#pragma once

#include "commands/PacketTable.h"

#include <cstdint>

namespace VANTO {

enum class AddressForm : std::uint8_t {
    Canonical,  // the whole high dword, bits 31:16 repeating address bit 47
    Low16,      // only bits 15:0 of the high dword; its upper bits keep what the packet holds
};

// The address sign-extended from bit 47, as the GPU's canonical addresses are.
constexpr std::uint64_t CanonicalAddress(std::uint64_t address)
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(address << 16) >> 16);
}

// Writes `address` into packet dwords `low` and `low + 1`, keeping the low dword's bits in `keepMask`.
constexpr void SetAddressField(std::uint32_t* packet, unsigned low, std::uint32_t keepMask, AddressForm form,
                               std::uint64_t address)
{
    const std::uint64_t a = form == AddressForm::Canonical ? CanonicalAddress(address) : address;
    packet[low] = (packet[low] & keepMask) | (static_cast<std::uint32_t>(a) & ~keepMask);
    const std::uint32_t high = static_cast<std::uint32_t>(a >> 32);
    packet[low + 1] = form == AddressForm::Canonical ? high : (packet[low + 1] & 0xFFFF0000u) | (high & 0xFFFFu);
}

// Batch-start and memory-write packets: DW1-2, 16-bit form, no sign extension.
constexpr void SetBatchStartAddress(std::uint32_t* packet, std::uint64_t address)
{
    SetAddressField(packet, 1, 0x3, AddressForm::Low16, address);
}

constexpr void SetMiAtomicAddress(std::uint32_t* packet, std::uint64_t address)
{
    SetAddressField(packet, 1, 0x3, AddressForm::Low16, address);
}

constexpr void SetCopyMemMemDestination(std::uint32_t* packet, std::uint64_t address)
{
    SetAddressField(packet, 1, 0x3, AddressForm::Canonical, address);
}

constexpr void SetCopyMemMemSource(std::uint32_t* packet, std::uint64_t address)
{
    SetAddressField(packet, 3, 0x3, AddressForm::Canonical, address);
}

// Register-load and register-store packets: DW2-3.
constexpr void SetRegisterMemAddress(std::uint32_t* packet, std::uint64_t address)
{
    SetAddressField(packet, 2, 0x3, AddressForm::Canonical, address);
}

constexpr void SetRegisterMemAddressFrom(std::uint32_t* packet, const std::uint64_t* address)
{
    SetRegisterMemAddress(packet, *address);
}

// State-base-address packet: DW16-17; DW16 keeps its bits 11:0.
constexpr void SetStateBaseDword16Address(std::uint32_t* packet, std::uint64_t address)
{
    SetAddressField(packet, 16, 0xFFF, AddressForm::Canonical, address);
}

// The 11-dword atomic packet with every operand zero; the writer then sets the operation bits.
constexpr void InitMiAtomicPacket(std::uint32_t* packet)
{
    packet[0] = PacketOf(Packet::Atomic).header;
    for (unsigned i = 1; i < PacketOf(Packet::Atomic).dwords; ++i) {
        packet[i] = 0;
    }
}

}  // namespace VANTO

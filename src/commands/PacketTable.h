// The GPU command packets, each described once: the driver's packet writers take header and length
// from these rows, and the command-stream reader of the runtime stand-in identifies and sizes packets
// with the same rows.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace VANTO {

struct PacketRow {
    std::string_view name;
    std::uint32_t header;     // the header dword as the writers store it
    std::uint32_t matchMask;  // header bits that identify the packet
    std::uint32_t lengthMask; // bits of the header that hold the dword count minus 2; 0: a fixed count
    std::uint32_t fixedDwords;// the dword count of a packet without a length field

    constexpr bool Matches(std::uint32_t dword) const { return (dword & matchMask) == (header & matchMask); }
    // The dword count of a packet whose first dword is `dword`.
    constexpr std::uint32_t DwordsOf(std::uint32_t dword) const
    {
        return lengthMask != 0 ? (dword & lengthMask) + 2 : fixedDwords;
    }
    // The dword count of the packet as the writers emit it.
    constexpr std::uint32_t Dwords() const { return DwordsOf(header); }
    constexpr std::uint32_t Bytes() const { return Dwords() * 4; }
};

namespace Packets {

// A zero dword executes as a no-op; zeroed chunk tails rely on it.
inline constexpr PacketRow kNoop{"noop", 0x00000000, 0xFFFFFFFF, 0, 1};
// Continue at the address in DW1-2. Bit 22 marks the second-level form: when the batch it starts
// ends, the GPU continues behind the packet.
inline constexpr PacketRow kBatchStart{"batch-start", 0x18800101, 0xFFFFFF00, 0xFF, 0};
inline constexpr PacketRow kBatchStartSecondLevel{"batch-start-second-level", 0x18C00101, 0xFFFFFF00, 0xFF, 0};
inline constexpr PacketRow kBatchEnd{"batch-end", 0x05000000, 0xFFFFFFFF, 0, 1};
inline constexpr PacketRow kFlush{"flush", 0x7A000004, 0xFFFF0000, 0xFF, 0};
inline constexpr PacketRow kRegisterWrite{"register-write", 0x11000001, 0xFFFFFF00, 0xFF, 0};
inline constexpr PacketRow kRegisterLoad{"register-load", 0x14800002, 0xFFFFFF00, 0xFF, 0};
inline constexpr PacketRow kRegisterStore{"register-store", 0x12000002, 0xFFFFFF00, 0xFF, 0};
inline constexpr PacketRow kRegisterCopy{"register-copy", 0x15000001, 0xFFFFFF00, 0xFF, 0};
inline constexpr PacketRow kMemoryWrite{"memory-write", 0x10000002, 0xFFFFFF00, 0xFF, 0};
inline constexpr PacketRow kMemoryCopy{"memory-copy", 0x17000003, 0xFFFFFF00, 0xFF, 0};
// Bits 21:8 carry the operation and its options; the 3-dword form (length 1) has no operands.
inline constexpr PacketRow kAtomic{"atomic", 0x17840009, 0xFFC00000, 0xFF, 0};
// Single dwords written whole; the two forms differ in bit 6.
inline constexpr PacketRow kPredicate{"predicate", 0x06000082, 0xFFFFFFBF, 0, 1};
inline constexpr PacketRow kMath{"math", 0x0D000003, 0xFFFFFF00, 0xFF, 0};
inline constexpr PacketRow kComputeStateFlush{"compute-state-flush", 0x70040000, 0xFFFF0000, 0xFF, 0};
inline constexpr PacketRow kComputeFrontEndState{"compute-front-end-state", 0x70000007, 0xFFFF0000, 0xFF, 0};
// 19 dwords; the shortened form stores 14 in the length byte (16 dwords).
inline constexpr PacketRow kStateBaseAddress{"state-base-address", 0x61010011, 0xFFFF0000, 0xFF, 0};

inline constexpr std::array kAll{
    &kNoop, &kBatchStart, &kBatchStartSecondLevel, &kBatchEnd, &kFlush, &kRegisterWrite, &kRegisterLoad,
    &kRegisterStore, &kRegisterCopy, &kMemoryWrite, &kMemoryCopy, &kAtomic, &kPredicate, &kMath,
    &kComputeStateFlush, &kComputeFrontEndState, &kStateBaseAddress,
};

// The row that identifies `dword`, or null for an unknown header.
constexpr const PacketRow* Find(std::uint32_t dword)
{
    for (const PacketRow* row : kAll) {
        if (row->Matches(dword)) {
            return row;
        }
    }
    return nullptr;
}

}  // namespace Packets

// The rows must not overlap: a header names exactly one packet.
consteval bool PacketRowsAreDistinct()
{
    for (std::size_t i = 0; i < Packets::kAll.size(); ++i) {
        for (std::size_t j = 0; j < Packets::kAll.size(); ++j) {
            if (i != j && Packets::kAll[j]->Matches(Packets::kAll[i]->header)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(PacketRowsAreDistinct());
static_assert(Packets::kBatchStart.Bytes() == 12 && Packets::kFlush.Dwords() == 6);
static_assert(Packets::kAtomic.Dwords() == 11 && Packets::kAtomic.DwordsOf(0x17800001) == 3);
static_assert(Packets::kComputeStateFlush.Dwords() == 2 && Packets::kComputeFrontEndState.Dwords() == 9);
static_assert(Packets::kStateBaseAddress.Dwords() == 19 && Packets::kStateBaseAddress.DwordsOf(0x6101000E) == 16);
static_assert(Packets::kMemoryWrite.Dwords() == 4 && Packets::kMemoryCopy.Dwords() == 5 && Packets::kMath.Dwords() == 5);

}  // namespace VANTO

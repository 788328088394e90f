// Executable buffers: a command list's command buffers and the device's and queues' batches. Every
// reservation demands its size plus 4120 bytes of headroom, which leaves room for the chain packet and
// for the small packets writers emit without a check of their own; a short chunk is chained to the next,
// larger one with a batch-start packet, so the GPU runs through all chunks as one batch.
#pragma once

#include "commands/ChunkChain.h"
#include "commands/CommandSegment.h"

#include <cstdint>
#include <cstring>

namespace VANTO {

// The reservations of executable buffers, by the size of what the writers emit; each demands its size
// (a flush packet 48 bytes) plus the headroom. Shared by a command buffer and a run of reservations in
// one, so that a writer is written once for both.
template <typename Target>
class ExecutableReservations {
public:
    ReservedSpace Reserve(std::uint32_t bytes) { return Self().Reserve(bytes, bytes); }
    ReservedSpace Reserve4() { return Reserve(4); }
    ReservedSpace Reserve8() { return Reserve(8); }
    ReservedSpace Reserve12() { return Reserve(12); }
    ReservedSpace Reserve16() { return Reserve(16); }
    ReservedSpace Reserve20() { return Reserve(20); }
    ReservedSpace Reserve44() { return Reserve(44); }
    ReservedSpace Reserve76() { return Reserve(76); }   // the state-base-address packet
    // A flush packet: 24 bytes, demanding room for 48.
    ReservedSpace ReservePipeControl() { return Self().Reserve(24, 48); }
    ReservedSpace ReserveAndCopy(const void* source, std::uint32_t bytes)
    {
        const ReservedSpace space = Reserve(bytes);
        std::memcpy(space.cpuAddress, source, bytes);
        return space;
    }
    ReservedSpace ReserveAndCopy8(const void* source) { return ReserveAndCopy(source, 8); }

private:
    Target& Self() { return static_cast<Target&>(*this); }
};

class CommandBuffer : public ChunkChain, public ExecutableReservations<CommandBuffer> {
public:
    static constexpr std::uint32_t kHeadroom = GrowthRules::kExecutableHeadroom;

    CommandBuffer() : ChunkChain(GrowthRules::kCommandBuffer) {}

    // With count 0 as Attach; otherwise `count` chunks at once (indexes 1 to count), the first of
    // max(2 x initialSize, 8192) bytes and each further one twice its predecessor within 8192..131072;
    // the first is current.
    void AttachPrealloc(const ChunkSource& source, std::uint32_t initialSize, std::uint32_t count,
                        std::uint32_t attributes = 0, std::uint8_t attributeFlag = 0);

    // The one reservation: `bytes` at the write offset once `room` bytes plus the headroom fit.
    using ExecutableReservations::Reserve;
    ReservedSpace Reserve(std::uint32_t bytes, std::uint32_t room) { return ReserveIn(bytes, room, kHeadroom); }
    // 16 bytes for the caller's packet; with reloadRegister (settings word 45 bit 21) a register-load of
    // register 0x2650 from `address` follows them. Room for 32 is demanded either way.
    ReservedSpace ReserveWithRegisterReload(std::uint64_t address, bool reloadRegister);
    // k records of 20 bytes.
    ReservedSpace ReserveRecords20(std::uint32_t count);

    // Makes room for n bytes plus the headroom, chaining to the chunk it moves to.
    void Grow(std::uint32_t n) { MoveToNext(n); }

    // Copies the bytes of a closed segment of any buffer, node by node and whole chunk tails included
    // (their zero dwords execute as no-ops), each node's bytes in one reservation.
    void AppendSegment(const CommandSegment& segment);

    // The batch-end packet in a chunk buffer held outside any command buffer (device-level holders).
    using ChunkChain::EmitBatchBufferEnd;
    static void EmitBatchBufferEnd(ChunkBuffer& chunk);
};

// The device's and the command queues' own batches grow and chain exactly as command buffers do.
using BatchBuffer = CommandBuffer;

// A run of packets written one after the other into a command buffer, through the same reservations
// as the buffer's own: the write position stays in registers across the run and goes back to the
// buffer when the run ends. Nothing else may use the buffer while the run lasts.
class CommandRun : public ExecutableReservations<CommandRun> {
public:
    explicit CommandRun(CommandBuffer& buffer) : run_(buffer, CommandBuffer::kHeadroom) {}

    using ExecutableReservations::Reserve;
    ReservedSpace Reserve(std::uint32_t bytes, std::uint32_t room) { return run_.Reserve(bytes, room); }

private:
    ReservationRun run_;
};

}  // namespace VANTO

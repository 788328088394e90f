// The chunk list every command, state, batch and surface-state buffer is made of: nodes in a circular
// list with a sentinel, the current node being written, and the one routine that moves the buffer on
// to the next chunk under the buffer's growth rule.
#pragma once

#include "commands/ChunkSource.h"
#include "commands/GrowthRule.h"
#include "commands/ReservedSpace.h"

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <mutex>

namespace VANTO {

struct CommandSegment;

// value rounded up to a multiple of alignment, a power of two.
constexpr std::uint64_t AlignUp(std::uint64_t value, std::uint32_t alignment)
{
    return (value + alignment - 1) & ~std::uint64_t{alignment - 1};
}

struct CommandBufferNode {
    CommandBufferNode* prev = nullptr;
    CommandBufferNode* next = nullptr;
    std::uint32_t index = 0;      // position in the buffer: the first node 0, each new node its predecessor's + 1
    ChunkBuffer buffer;           // the chunk, its size, CPU address and write offset; caller word = attributes
    std::uint8_t attributeFlag = 0;
    // Surface-state buffers split their chunk: binding tables below lowerSize (written at the chunk
    // buffer's write offset), surface states in the upperSize bytes above it.
    std::uint32_t lowerSize = 0;
    std::uint32_t upperSize = 0;
    std::uint32_t upperWriteOffset = 0;

    std::uint32_t Size() const { return buffer.Capacity(); }
    std::byte* Cpu() const { return buffer.Cpu(); }
    bool HasMemory() const { return buffer.CpuAddress() != 0; }
    std::uint64_t GpuAddress() const { return buffer.Chunk().gpuAddress; }
    ReservedSpace SpaceAt(std::uint32_t offset) const
    {
        return {HasMemory() ? Cpu() + offset : nullptr, GpuAddress() + offset, offset, index};
    }
};

class ChunkChain {
public:
    explicit ChunkChain(const GrowthRule& rule);
    ~ChunkChain();
    ChunkChain(const ChunkChain&) = delete;
    ChunkChain& operator=(const ChunkChain&) = delete;

    // Returns the chunks held so far, binds the buffer to its source and links the first node, which
    // holds no memory: the first reservation always grows. The first node is the buffer's own, so an
    // attach allocates nothing.
    void Attach(const ChunkSource& source, std::uint32_t attributes = 0, std::uint8_t attributeFlag = 0);
    // Every chunk goes back to its pool's returned list (reusable after the pool's next rewind) and every
    // node is freed; the buffer must be attached again before it is written. A buffer that holds no
    // chunk has nothing to guard and takes no lock.
    void ReturnChunks();
    // Where the nodes behind the first come from (the heap unless told); only while the buffer holds
    // no node. Command lists give their buffers a pool that outlives the list, so a list recorded again
    // takes its nodes from there.
    void UseNodeMemory(std::pmr::memory_resource& memory);
    // ReturnChunks, and the buffer forgets its source: the pools are going, nothing grows from them.
    void Detach();
    // Reuses every chunk from its start: under the buffer's mutex each write offset becomes 0 and the
    // first chunk with memory becomes current (the leading empty entry holds nothing to release).
    void ResetForReuse();
    // Drops an empty segment: its first node with memory becomes current again at the segment's start
    // and the nodes behind it up to the old current one are emptied. A segment holding bytes is kept.
    void RewindToMark(const CommandSegment& segment);
    // A node's write offset. While a node is current the buffer keeps it in its cursor, so it is read
    // and moved only through the buffer.
    std::uint32_t WriteOffset(const CommandBufferNode& node) const
    {
        return &node == current_ && base_ != nullptr ? static_cast<std::uint32_t>(cursor_ - base_)
                                                     : node.buffer.WriteOffset();
    }
    void SetWriteOffset(CommandBufferNode& node, std::uint32_t offset);
    // The batch-end packet at the node's write offset: one dword written, 12 bytes taken, so close can
    // overwrite all 12 with a batch-start. The node must have memory (E_FAIL otherwise).
    void EmitBatchBufferEnd(CommandBufferNode& node);

    const GrowthRule& Rule() const { return rule_; }
    const ChunkSource& Source() const { return source_; }
    std::uint32_t Attributes() const { return attributes_; }
    std::uint32_t Count() const { return count_; }
    CommandBufferNode* Current() const { return count_ != 0 ? current_ : nullptr; }
    CommandBufferNode* First() const { return count_ != 0 ? sentinel_.next : nullptr; }
    CommandBufferNode* Next(const CommandBufferNode* node) const
    {
        return node->next != &sentinel_ ? node->next : nullptr;
    }
    template <typename Fn>
    void ForEachNode(Fn&& fn) const
    {
        for (CommandBufferNode* node = First(); node != nullptr; node = Next(node)) {
            fn(*node);
        }
    }

protected:
    friend class ReservationRun;

    // Reserves `bytes` at the current write offset once `room` bytes plus the headroom fit, moving to
    // the next chunk first when they do not: a run of one reservation.
    ReservedSpace ReserveIn(std::uint32_t bytes, std::uint32_t room, std::uint32_t headroom);

    // Where a run continues after its buffer moved on: the current node and its cursor.
    struct Position {
        const CommandBufferNode* node;
        std::byte* base;
        std::byte* cursor;
        std::byte* end;
    };
    // Takes the cursor of a run, moves on until `room` bytes plus the headroom fit and gives the run its
    // new position. Out of line and by value, so that the run's position never has to live in memory.
    [[gnu::noinline]] Position MoveOn(std::byte* cursor, std::uint32_t room, std::uint32_t headroom);

    // Moves current to the next node: reused when it holds n bytes plus the rule's headroom, else replaced
    // (or appended) by a new chunk of the rule's size. The rule's step is applied to the node left and
    // the node reached. Returns the new current node; created tells whether its chunk is new.
    CommandBufferNode* MoveToNext(std::uint32_t n, bool* created = nullptr);
    // A node with a chunk of `size` bytes from the source (none for size 0); E_OUTOFMEMORY on failure.
    CommandBufferNode* NewNode(std::uint32_t size, std::uint32_t index);
    void LinkAfter(CommandBufferNode* position, CommandBufferNode* node);

    // The cursor holds the current node's CPU address, write position and end; all null for a node
    // without memory, which therefore never takes a reservation. Load after current or its write
    // offset changed; store before the node's own write offset is read or the buffer moves on.
    void LoadCursor();
    void StoreCursor();

    const GrowthRule& rule_;
    ChunkSource source_;
    CommandBufferNode sentinel_;       // empty: with no nodes, current points here and every reservation grows
    CommandBufferNode first_;          // the memory-less first node of an attached buffer
    std::pmr::memory_resource* nodeMemory_ = std::pmr::new_delete_resource();
    CommandBufferNode* current_ = &sentinel_;
    std::byte* base_ = nullptr;
    std::byte* cursor_ = nullptr;
    std::byte* end_ = nullptr;
    std::uint32_t count_ = 0;
    std::uint32_t attributes_ = 0;
    std::uint8_t attributeFlag_ = 0;
    std::mutex mutex_;                 // held while the chunks go back

private:
    CommandBufferNode* MoveUntilRoom(std::uint32_t room, std::uint32_t headroom);
    void LeaveNode(CommandBufferNode& node, const CommandBufferNode& next);
    void ArriveAtNode(CommandBufferNode& node, bool created);
    void FreeNodes(bool returnChunks);
    void FreeNode(CommandBufferNode* node);
    bool HoldsNoChunk() const;
};

// A run of reservations in one buffer, the one way anything reserves in it: the run holds the write
// position, the end of the current chunk and its node, so that while the writers of a run of packets
// inline, the position stays in registers; it goes back to the buffer when the run ends, or moves on to
// the next chunk. While a run lasts nothing else reads or moves its buffer's position: runs are local
// to one writer and never nest on one buffer.
class ReservationRun {
public:
    ReservationRun(ChunkChain& chain, std::uint32_t headroom)
        : chain_(chain),
          node_(chain.current_),
          base_(chain.base_),
          cursor_(chain.cursor_),
          end_(chain.end_),
          headroom_(headroom)
    {
    }
    // A run whose buffer failed to move on holds no position of its own (the buffer keeps the one it
    // reached); nor does a run that reserved nothing on a node without memory.
    ~ReservationRun()
    {
        if (cursor_ != nullptr) {
            chain_.cursor_ = cursor_;
        }
    }
    ReservationRun(const ReservationRun&) = delete;
    ReservationRun& operator=(const ReservationRun&) = delete;

    // `bytes` at the write position once `room` bytes plus the headroom fit, moving on first when they
    // do not. The fast path is a compare and an add.
    ReservedSpace Reserve(std::uint32_t bytes, std::uint32_t room)
    {
        std::byte* at = cursor_;
        if (std::uint64_t{room} + headroom_ > static_cast<std::uint32_t>(end_ - at)) [[unlikely]] {
            cursor_ = nullptr;   // the buffer holds the position while it moves on
            const ChunkChain::Position next = chain_.MoveOn(at, room, headroom_);
            node_ = next.node;
            base_ = next.base;
            end_ = next.end;
            at = next.cursor;
        }
        cursor_ = at + bytes;
        const auto offset = static_cast<std::uint32_t>(at - base_);
        return {at, node_->GpuAddress() + offset, offset, node_->index};
    }

private:
    ChunkChain& chain_;
    const CommandBufferNode* node_;
    std::byte* base_;
    std::byte* cursor_;
    std::byte* end_;
    std::uint32_t headroom_;
};

inline ReservedSpace ChunkChain::ReserveIn(std::uint32_t bytes, std::uint32_t room, std::uint32_t headroom)
{
    return ReservationRun(*this, headroom).Reserve(bytes, room);
}

}  // namespace VANTO

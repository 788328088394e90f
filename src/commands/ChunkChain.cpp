/*
 * Keeps a buffer's nodes in a ring around a sentinel and moves writing from chunk to chunk. A
 * reservation that doesn't fit enters through MoveOn, and MoveToNext then reuses, replaces or
 * appends a node, prepares it in ArriveAtNode, finishes the old one in LeaveNode and switches the
 * cursor over. ResetForReuse and RewindToMark keep the chunks and only move offsets back, whereas
 * ReturnChunks and destruction empty the ring.
 */
#include "commands/ChunkChain.h"

#include "commands/CommandSegment.h"
#include "commands/Packet.h"
#include "commands/SurfaceStateBuffer.h"
#include "core/Exception.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace VANTO {

// The rule is held by reference and must outlive the buffer. A sentinel linked to itself is the
// empty ring, so linking needs no null checks.
ChunkChain::ChunkChain(const GrowthRule& rule) : rule_(rule)
{
    sentinel_.prev = &sentinel_;
    sentinel_.next = &sentinel_;
}

ChunkChain::~ChunkChain() { FreeNodes(false); }

void ChunkChain::Attach(const ChunkSource& source, std::uint32_t attributes, std::uint8_t attributeFlag)
{
    // Has to come before the linking below: first_ may still be in the ring from an earlier
    // attach, and linking it twice would corrupt the ring.
    ReturnChunks();
    source_ = source;
    attributes_ = attributes;
    attributeFlag_ = attributeFlag;
    first_.attributeFlag = attributeFlag_;   // unlinked, it is as new (FreeNode)
    LinkAfter(&sentinel_, &first_);
    current_ = &first_;
    LoadCursor();
}

void ChunkChain::UseNodeMemory(std::pmr::memory_resource& memory)
{
    // Nodes are deallocated through whatever nodeMemory_ points at, so a switch with nodes linked
    // would hand them to the wrong resource.
    if (count_ != 0) {
        Throw(E_FAIL);
    }
    nodeMemory_ = &memory;
}

void ChunkChain::LoadCursor()
{
    CommandBufferNode& node = *current_;
    if (node.HasMemory()) {
        base_ = node.Cpu();
        cursor_ = base_ + node.buffer.WriteOffset();
        end_ = base_ + node.Size();
    } else {
        base_ = cursor_ = end_ = nullptr;
    }
}

void ChunkChain::StoreCursor()
{
    if (base_ != nullptr) {
        current_->buffer.SetWriteOffset(static_cast<std::uint32_t>(cursor_ - base_));
    }
}

void ChunkChain::SetWriteOffset(CommandBufferNode& node, std::uint32_t offset)
{
    node.buffer.SetWriteOffset(std::min(offset, node.Size()));
    // Without the reload, the next StoreCursor would put the old position back over the new
    // offset.
    if (&node == current_) {
        LoadCursor();
    }
}

void ChunkChain::EmitBatchBufferEnd(CommandBufferNode& node)
{
    constexpr std::uint32_t kTaken = 12;
    const std::uint32_t offset = WriteOffset(node);
    // The sum is 64-bit so that it can't wrap. In a 4096-byte chunk, offset 4084 still fits
    // exactly and 4088 throws.
    if (!node.HasMemory() || std::uint64_t{offset} + kTaken > node.Size()) {
        Throw(E_FAIL);
    }
    WritePacket(node.Cpu() + offset, Packet::BatchEnd);
    SetWriteOffset(node, offset + kTaken);
}

bool ChunkChain::HoldsNoChunk() const
{
    for (const CommandBufferNode* node = sentinel_.next; node != &sentinel_; node = node->next) {
        if (!node->buffer.Chunk().Empty()) {
            return false;
        }
    }
    return true;
}

void ChunkChain::ReturnChunks()
{
    if (count_ == 0) {
        return;
    }
    if (HoldsNoChunk()) {
        FreeNodes(false);
        return;
    }
    std::lock_guard lock(mutex_);
    FreeNodes(true);
}

void ChunkChain::Detach()
{
    ReturnChunks();
    source_ = {};
}

// Chunks go back to the pool (returnChunks) or are released for good (destruction).
void ChunkChain::FreeNodes(bool returnChunks)
{
    CommandBufferNode* node = sentinel_.next;
    while (node != &sentinel_) {
        // Read before FreeNode, which destroys the node or, for first_, clears its links.
        CommandBufferNode* next = node->next;
        if (!node->buffer.Chunk().Empty()) {
            if (returnChunks) {
                node->buffer.Retire();
            } else {
                node->buffer.Release();
            }
        }
        FreeNode(node);
        node = next;
    }
    sentinel_.prev = &sentinel_;
    sentinel_.next = &sentinel_;
    current_ = &sentinel_;
    count_ = 0;
    // The sentinel has no memory, so this nulls the cursor and no pointer into a chunk just given
    // up remains.
    LoadCursor();
}

CommandBufferNode* ChunkChain::NewNode(std::uint32_t size, std::uint32_t index)
{
    try {
        void* memory = nodeMemory_->allocate(sizeof(CommandBufferNode), alignof(CommandBufferNode));
        auto* node = new (memory) CommandBufferNode();
        node->index = index;
        node->attributeFlag = attributeFlag_;
        if (size != 0) {
            try {
                node->buffer = source_.Take(size, attributes_);
            } catch (...) {
                // Nothing links the node yet, so it must be freed here when no chunk can be had. A
                // bad_alloc then leaves as E_OUTOFMEMORY, other exceptions unchanged.
                FreeNode(node);
                throw;
            }
        }
        return node;
    } catch (const std::bad_alloc&) {
        Throw(E_OUTOFMEMORY);
    }
}

// first_ is a member and is reset, not deallocated. Neighbours' links and count_ are left to the
// caller.
void ChunkChain::FreeNode(CommandBufferNode* node)
{
    if (node == &first_) {
        first_ = {};
        return;
    }
    node->~CommandBufferNode();
    nodeMemory_->deallocate(node, sizeof(CommandBufferNode), alignof(CommandBufferNode));
}

void ChunkChain::LinkAfter(CommandBufferNode* position, CommandBufferNode* node)
{
    node->prev = position;
    node->next = position->next;
    // Must precede the next line, which overwrites the only path to the old successor.
    position->next->prev = node;
    position->next = node;
    ++count_;
}

CommandBufferNode* ChunkChain::MoveToNext(std::uint32_t n, bool* created)
{
    if (count_ == 0 || !source_.Attached()) {
        Throw(E_FAIL);   // written before it was attached: nothing to grow from
    }
    // The overrun check and LeaveNode read the node's own offset, which is stale while the cursor
    // is live.
    StoreCursor();
    CommandBufferNode* current = current_;
    // The chain packet must fit behind the last packet; the headroom guarantees it unless a writer
    // overran it, which would otherwise corrupt the next chunk's neighbour.
    if (rule_.step == GrowthStep::Chain && current->HasMemory() &&
        current->buffer.WriteOffset() + PacketBytes(Packet::BatchStart) > current->Size()) {
        Throw(E_FAIL);
    }
    const std::uint64_t need = std::uint64_t{n} + rule_.headroom;
    CommandBufferNode* next = current->next;
    CommandBufferNode* target = next;
    bool fresh = false;
    // Compares the whole chunk, not what is left of it. With n 100 and headroom 16, a next chunk
    // of 116 bytes is reused and one of 112 is replaced.
    if (next == &sentinel_ || next->Size() < need) {
        const bool replace = next != &sentinel_;
        const std::uint32_t size = rule_.NewSize(n, replace ? next->Size() : current->Size());
        if (size == 0) {
            Throw(E_OUTOFMEMORY);   // no chunk under the rule's cap holds the request
        }
        // Allocated before the old node is unlinked, so a failure leaves the ring intact. A
        // replacement gets its predecessor's index plus one.
        target = NewNode(size, current->index + 1);
        if (replace) {
            current->next = next->next;
            next->next->prev = current;
            --count_;
            if (!next->buffer.Chunk().Empty()) {
                next->buffer.Release();
            }
            FreeNode(next);
        }
        LinkAfter(current, target);
        fresh = true;
    }
    ArriveAtNode(*target, fresh);
    // The first node has no memory, so there is no chunk to chain from or to zero.
    if (current->HasMemory()) {
        LeaveNode(*current, *target);
    }
    current_ = target;
    LoadCursor();
    if (created != nullptr) {
        *created = fresh;
    }
    return target;
}

ChunkChain::Position ChunkChain::MoveOn(std::byte* cursor, std::uint32_t room, std::uint32_t headroom)
{
    // Takes back the run's position first, because MoveToNext stores cursor_ into the node being
    // left.
    cursor_ = cursor;
    MoveUntilRoom(room, headroom);
    return {current_, base_, cursor_, end_};
}

// A reused chunk can be large enough yet partly written: at offset 4000 of 4096, a request for 200
// bytes moves on again. A new chunk that still lacks room ends the search with an error, so the
// loop can't allocate endlessly.
CommandBufferNode* ChunkChain::MoveUntilRoom(std::uint32_t room, std::uint32_t headroom)
{
    for (;;) {
        bool created = false;
        CommandBufferNode* node = MoveToNext(room, &created);
        if (std::uint64_t{WriteOffset(*node)} + room + headroom <= node->Size()) {
            return node;
        }
        if (created) {
            Throw(E_OUTOFMEMORY);
        }
    }
}

void ChunkChain::LeaveNode(CommandBufferNode& node, const CommandBufferNode& next)
{
    switch (rule_.step) {
    case GrowthStep::Chain:
        // The jump goes to the next chunk's first byte, whatever its write offset is.
        WriteBatchStart(node.Cpu() + node.buffer.WriteOffset(), next.GpuAddress());
        node.buffer.SetWriteOffset(node.buffer.WriteOffset() + PacketBytes(Packet::BatchStart));
        break;
    case GrowthStep::ZeroTail:
        if (node.buffer.WriteOffset() < node.Size()) {
            // Clears bytes left from earlier use of the chunk behind the last write; a full chunk
            // has no tail.
            std::memset(node.Cpu() + node.buffer.WriteOffset(), 0, node.Size() - node.buffer.WriteOffset());
        }
        break;
    case GrowthStep::None:
    case GrowthStep::SurfaceSplit:
    case GrowthStep::SlotHeader:
        break;
    }
}

void ChunkChain::ArriveAtNode(CommandBufferNode& node, bool created)
{
    if (!node.HasMemory()) {
        return;
    }
    switch (rule_.step) {
    case GrowthStep::SurfaceSplit:
        if (created) {
            node.lowerSize = std::min(node.Size() / 2, SurfaceStateBuffer::kMaxLowerSize);
            // Computed from what the lower part leaves: when the lower cap applies, the upper part
            // can exceed half the chunk, up to its own cap.
            node.upperSize = std::min(node.Size() - node.lowerSize, SurfaceStateBuffer::kMaxUpperSize);
            node.upperWriteOffset = 0;
        }
        WritePlaceholderSurfaceStates(node);
        break;
    case GrowthStep::SlotHeader:
        // A chunk reached empty (new, or rewound) starts counting its slots afresh.
        if (node.buffer.WriteOffset() == 0 && node.Size() >= kSlotHeaderBytes) {
            std::memset(node.Cpu(), 0, kSlotHeaderBytes);
            node.buffer.SetWriteOffset(kSlotHeaderBytes);
        }
        break;
    case GrowthStep::None:
    case GrowthStep::Chain:
    case GrowthStep::ZeroTail:
        break;
    }
}

void ChunkChain::ResetForReuse()
{
    std::lock_guard lock(mutex_);
    if (count_ == 0) {
        return;
    }
    StoreCursor();
    CommandBufferNode* first = sentinel_.next;
    for (CommandBufferNode* node = first; node != &sentinel_; node = node->next) {
        node->buffer.SetWriteOffset(0);
    }
    // When the memory-less node stands alone it stays current, and the next reservation grows from
    // it.
    if (!first->HasMemory() && first->next != &sentinel_) {
        first = first->next;
    }
    current_ = first;
    LoadCursor();
}

void ChunkChain::RewindToMark(const CommandSegment& segment)
{
    if (!segment.Empty() || count_ == 0 || !current_->HasMemory() || segment.startNode == nullptr) {
        return;
    }
    CommandBufferNode* node = segment.startNode;
    // The segment was opened before the buffer had a chunk, so its bytes would begin in the
    // following node.
    if (!node->HasMemory()) {
        node = Next(node);
        if (node == nullptr) {
            return;
        }
    }
    CommandBufferNode* oldCurrent = current_;
    node->buffer.SetWriteOffset(segment.startOffset);
    current_ = node;
    // Advances before clearing, so the start node keeps startOffset. From A with C current, B and
    // C become 0; if the start node is already current, nothing more is cleared.
    for (CommandBufferNode* n = node; n != oldCurrent;) {
        n = n->next;
        if (n == &sentinel_) {
            break;
        }
        n->buffer.SetWriteOffset(0);
    }
    LoadCursor();
}

}  // namespace VANTO

/*
 * Adds to the chunk chain what executable buffers need: chunks allocated ahead, reservations with
 * a packet or an overflow check of their own, and the copying of another buffer's segment. Space
 * is taken through Reserve, which may move to another chunk, so a writer uses the address it
 * returns. Only the static EmitBatchBufferEnd works on a bare chunk that cannot grow.
 */
#include "commands/CommandBuffer.h"

#include "commands/Packet.h"
#include "core/Exception.h"

#include <algorithm>

namespace VANTO {

namespace {

constexpr std::uint32_t kMinChunk = 8192;
constexpr std::uint32_t kMaxChunk = 131072;
constexpr std::uint32_t kReloadedRegister = 0x2650;

}  // namespace

void CommandBuffer::AttachPrealloc(const ChunkSource& source, std::uint32_t initialSize, std::uint32_t count,
                                   std::uint32_t attributes, std::uint8_t attributeFlag)
{
    if (count == 0) {
        Attach(source, attributes, attributeFlag);
        return;
    }
    // Comes before source_ is replaced, while the chain still names the source its old chunks were
    // taken from.
    ReturnChunks();
    source_ = source;
    attributes_ = attributes;
    attributeFlag_ = attributeFlag;
    // Computed in 64 bits so doubling cannot wrap. An initialSize of 3000 gives chunks of 8192,
    // 16384 and 32768; 100000 gives 200000 first, then 131072, as the cap applies only to later
    // chunks.
    std::uint64_t size = std::max<std::uint64_t>(2 * std::uint64_t{initialSize}, kMinChunk);
    for (std::uint32_t index = 1; index <= count; ++index) {
        if (size > 0xFFFFFFFFu) {
            Throw(E_OUTOFMEMORY);
        }
        CommandBufferNode* node = NewNode(static_cast<std::uint32_t>(size), index);
        LinkAfter(sentinel_.prev, node);
        size = std::clamp<std::uint64_t>(2 * size, kMinChunk, kMaxChunk);
    }
    current_ = sentinel_.next;
    LoadCursor();
}

ReservedSpace CommandBuffer::ReserveWithRegisterReload(std::uint64_t address, bool reloadRegister)
{
    const ReservedSpace space = Reserve(reloadRegister ? 32 : 16, 32);
    if (reloadRegister) {
        std::uint32_t* load = WritePacket(space.cpuAddress + 16, Packet::RegisterLoad);
        load[1] = kReloadedRegister;
        SetRegisterMemAddress(load, address);
    }
    return space;
}

ReservedSpace CommandBuffer::ReserveRecords20(std::uint32_t count)
{
    // 214748364 records make 4294967280 bytes; one more would wrap to a reservation of 4.
    if (count > 0xFFFFFFFFu / 20) {
        Throw(E_OUTOFMEMORY);
    }
    return Reserve(20 * count);
}

void CommandBuffer::AppendSegment(const CommandSegment& segment)
{
    if (segment.buffer == nullptr || segment.startNode == nullptr) {
        return;
    }
    for (CommandBufferNode* node = segment.startNode; node != nullptr; node = segment.buffer->Next(node)) {
        const bool last = node == segment.endNode;
        if (node->HasMemory()) {
            // A segment from offset 64 of one node to 256 of the next copies 64 to the first
            // node's size, then 0 to 256; within a single node it copies 64 to 256.
            const std::uint32_t from = node == segment.startNode ? segment.startOffset : 0;
            const std::uint32_t to = last ? segment.endOffset : node->Size();
            if (to > from) {
                ReserveAndCopy(node->Cpu() + from, to - from);
            }
        }
        if (last) {
            break;
        }
    }
}

void CommandBuffer::EmitBatchBufferEnd(ChunkBuffer& chunk)
{
    // The end packet takes 12 bytes but writes one dword: close may turn it into a batch-start.
    constexpr std::uint32_t kTaken = 12;
    // A lone chunk has no successor to chain to, so lack of room is an error.
    if (chunk.CpuAddress() == 0 || std::uint64_t{chunk.WriteOffset()} + kTaken > chunk.Capacity()) {
        Throw(E_FAIL);
    }
    WritePacket(chunk.Cpu() + chunk.WriteOffset(), Packet::BatchEnd);
    chunk.SetWriteOffset(chunk.WriteOffset() + kTaken);
}

}  // namespace VANTO

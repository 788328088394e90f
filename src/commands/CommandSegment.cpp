/*
 * Marks where a stretch of work starts and ends in a chained command buffer, and rewrites its last
 * 12 bytes as a link to another segment or as a batch end. Close with a batch end must come first,
 * because the rewrites patch the bytes just before endOffset.
 */
#include "commands/CommandSegment.h"

#include "commands/ChunkChain.h"
#include "commands/Packet.h"
#include "core/Exception.h"

#include <cstring>

namespace VANTO {

CommandSegment::CommandSegment(ChunkChain& buffer, std::uint32_t value, std::uint8_t flag)
    : buffer(&buffer), startNode(buffer.Current()), endNode(buffer.Current()), flag(flag), value(value)
{
    if (startNode != nullptr && startNode->HasMemory()) {
        startOffset = endOffset = buffer.WriteOffset(*startNode);
    }
}

void CommandSegment::Close(bool batchEnd)
{
    endNode = buffer->Current();
    if (endNode == nullptr || !endNode->HasMemory()) {
        return;
    }
    // A segment opened on a node without memory has its work in the following node, so the start
    // moves there, at offset 0.
    if (startNode != nullptr && !startNode->HasMemory()) {
        startNode = buffer->Next(startNode);
        startOffset = 0;
    }
    if (batchEnd) {
        buffer->EmitBatchBufferEnd(*endNode);
    }
    // Read after the batch end is written, so the end offset includes it.
    endOffset = buffer->WriteOffset(*endNode);
}

namespace {

constexpr std::uint32_t kEndBytes = 12;

std::byte* EndBytes(const CommandSegment& segment)
{
    if (segment.endNode == nullptr || !segment.endNode->HasMemory() || segment.endOffset < kEndBytes) {
        Throw(E_FAIL);
    }
    // With endOffset 64 this is byte 52, the first of the last 12.
    return segment.endNode->Cpu() + segment.endOffset - kEndBytes;
}

std::uint64_t StartAddress(const CommandSegment& segment)
{
    if (segment.startNode == nullptr || !segment.startNode->HasMemory()) {
        Throw(E_FAIL);
    }
    return segment.startNode->GpuAddress() + segment.startOffset;
}

}  // namespace

void CommandSegment::LinkTo(const CommandSegment& next) const
{
    std::byte* end = EndBytes(*this);
    WriteBatchStart(end, StartAddress(next));
}

// Builds the expected link and compares all 12 bytes, so a link to any other address gives false.
bool CommandSegment::LinksTo(const CommandSegment& next) const
{
    alignas(4) std::byte link[kEndBytes];
    WriteBatchStart(link, StartAddress(next));
    return std::memcmp(EndBytes(*this), link, kEndBytes) == 0;
}

bool CommandSegment::EndsBatch() const
{
    // The two dwords behind a batch end are never run.
    std::uint32_t header;
    std::memcpy(&header, EndBytes(*this), sizeof header);
    return header == PacketOf(Packet::BatchEnd).header;
}

void CommandSegment::RestoreBatchEnd() const
{
    std::byte* end = EndBytes(*this);
    // Clears the old link's address, since the batch end fills only the first dword.
    std::memset(end, 0, kEndBytes);
    WritePacket(end, Packet::BatchEnd);
}

std::uint32_t CommandSegment::FirstNodeBytes() const
{
    if (startNode == nullptr) {
        return 0;
    }
    // When the segment runs on into later nodes, everything written in the first node after
    // startOffset counts.
    const std::uint32_t end = startNode == endNode ? endOffset : buffer->WriteOffset(*startNode);
    return end > startOffset ? end - startOffset : 0;
}

}  // namespace VANTO

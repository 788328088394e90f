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
    if (startNode != nullptr && !startNode->HasMemory()) {
        startNode = buffer->Next(startNode);
        startOffset = 0;
    }
    if (batchEnd) {
        buffer->EmitBatchBufferEnd(*endNode);
    }
    endOffset = buffer->WriteOffset(*endNode);
}

namespace {

constexpr std::uint32_t kEndBytes = 12;

std::byte* EndBytes(const CommandSegment& segment)
{
    if (segment.endNode == nullptr || !segment.endNode->HasMemory() || segment.endOffset < kEndBytes) {
        Throw(E_FAIL);
    }
    return segment.endNode->Cpu() + segment.endOffset - kEndBytes;
}

}  // namespace

void CommandSegment::LinkTo(const CommandSegment& next) const
{
    std::byte* end = EndBytes(*this);
    if (next.startNode == nullptr || !next.startNode->HasMemory()) {
        Throw(E_FAIL);
    }
    WriteBatchStart(end, next.startNode->GpuAddress() + next.startOffset);
}

void CommandSegment::RestoreBatchEnd() const
{
    std::byte* end = EndBytes(*this);
    std::memset(end, 0, kEndBytes);
    WritePacket(end, Packet::BatchEnd);
}

std::uint32_t CommandSegment::FirstNodeBytes() const
{
    if (startNode == nullptr) {
        return 0;
    }
    const std::uint32_t end = startNode == endNode ? endOffset : buffer->WriteOffset(*startNode);
    return end > startOffset ? end - startOffset : 0;
}

}  // namespace VANTO

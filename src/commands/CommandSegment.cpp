#include "commands/CommandSegment.h"

#include "commands/CommandBuffer.h"

namespace VANTO {

CommandSegment::CommandSegment(ChunkChain& buffer, std::uint32_t value, std::uint8_t flag)
    : buffer(&buffer), startNode(buffer.Current()), endNode(buffer.Current()), flag(flag), value(value)
{
    if (startNode != nullptr && startNode->HasMemory()) {
        startOffset = endOffset = startNode->WriteOffset();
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
        CommandBuffer::EmitBatchBufferEnd(*endNode);
    }
    endOffset = endNode->WriteOffset();
}

}  // namespace VANTO

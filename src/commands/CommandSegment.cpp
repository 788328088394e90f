#include "commands/CommandSegment.h"

#include "commands/ChunkChain.h"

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

}  // namespace VANTO

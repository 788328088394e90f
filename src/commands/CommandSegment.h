// A stretch of one buffer from a start position to an end position. Command lists keep their recording
// as an ordered list of segments; pipeline states keep recordings that command buffers copy.
#pragma once

#include <cstdint>

namespace VANTO {

class ChunkChain;
struct CommandBufferNode;

struct CommandSegment {
    ChunkChain* buffer = nullptr;
    CommandBufferNode* startNode = nullptr;
    CommandBufferNode* endNode = nullptr;
    std::uint32_t startOffset = 0;   // write offset in startNode when the segment began (0 without memory)
    std::uint32_t endOffset = 0;     // write offset in endNode when the segment was closed
    std::uint8_t flag = 0;           // the caller's (segment chaining merges it)
    std::uint32_t value = 0;         // the caller's: the pipeline mode or the recording key

    CommandSegment() = default;
    // Begins at the buffer's current position.
    CommandSegment(ChunkChain& buffer, std::uint32_t value, std::uint8_t flag);

    // Ends the segment at the buffer's current position; with batchEnd a batch-end packet closes it
    // there first (the mode switch and close do, recordings do not).
    void Close(bool batchEnd);
    bool Empty() const { return startNode == endNode && startOffset == endOffset; }

    // A segment closed with a batch end ends in the 12 bytes that end took: linking turns them into a
    // batch start to the start of `next`, and ending them again restores the batch end (the other two
    // dwords become no-ops). E_FAIL for a segment that has no such end or a next one without memory.
    void LinkTo(const CommandSegment& next) const;
    void RestoreBatchEnd() const;
    // Whether the end already says so (then nothing needs rewriting).
    bool LinksTo(const CommandSegment& next) const;
    bool EndsBatch() const;
    // Bytes from the start offset to the end of what the segment holds in its first node (the chunk's
    // chain packet included when the segment goes on in further nodes).
    std::uint32_t FirstNodeBytes() const;
};

}  // namespace VANTO

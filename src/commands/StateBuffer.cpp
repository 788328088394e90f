#include "commands/StateBuffer.h"

#include "core/Exception.h"

namespace VANTO {

ReservedSpace StateBuffer::ReserveAligned(std::uint32_t bytes, std::uint32_t alignment)
{
    const std::uint32_t writeOffset = WriteOffset(*current_);
    const std::uint64_t offset = AlignUp(writeOffset, alignment);
    if (offset + bytes + rule_.headroom > current_->Size()) {
        // The buffer grows by the padding plus the request; a chunk reached starts aligned.
        const std::uint64_t room = offset - writeOffset + bytes;
        if (room > 0xFFFFFFFFu) {
            Throw(E_OUTOFMEMORY);
        }
        ReserveIn(0, static_cast<std::uint32_t>(room), rule_.headroom);
    }
    const std::uint32_t at = static_cast<std::uint32_t>(AlignUp(WriteOffset(*current_), alignment));
    SetWriteOffset(*current_, at + bytes);
    return current_->SpaceAt(at);
}

}  // namespace VANTO

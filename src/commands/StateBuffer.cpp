#include "commands/StateBuffer.h"

#include "core/Exception.h"

namespace VANTO {

ReservedSpace StateBuffer::ReserveAligned(std::uint32_t bytes, std::uint32_t alignment)
{
    const std::uint64_t offset = AlignUp(WriteOffset(*current_), alignment);
    if (offset + bytes + rule_.headroom > current_->Size()) {
        // Room for the worst padding, so the chunk reached holds the aligned request.
        const std::uint64_t room = std::uint64_t{bytes} + alignment - 1;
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

/*
 * Hands out binding tables from the lower part of a chunk and surface states from the upper part,
 * each part with its own write offset. Both reservations check the size limit, move along the
 * chunks until the request fits, then compute the aligned offset in the chunk they ended on and
 * advance that part's offset. GrowUntilFits makes the same moves without reserving, so that a
 * table and its surface states can then be taken from one chunk.
 */
#include "commands/SurfaceStateBuffer.h"

#include "core/Exception.h"
#include "resources/views/SurfaceState.h"

#include <cstring>

namespace VANTO {

namespace {

// Surface-state buffers never reserve through the cursor: the node's own write offset is current.
std::uint64_t BindingTableOffset(const CommandBufferNode& node) { return AlignUp(node.buffer.WriteOffset(), 32); }

// Offset in the chunk of the next surface state.
std::uint64_t SurfaceStateOffset(const CommandBufferNode& node)
{
    // upperWriteOffset counts from the start of the upper part, but alignment applies to the
    // offset in the chunk. With a lower part of 65536 bytes and 100 bytes used above it, the next
    // state lies at 65664.
    return AlignUp(std::uint64_t{node.lowerSize} + node.upperWriteOffset, 64);
}

bool BindingTableFits(const CommandBufferNode& node, std::uint32_t bytes)
{
    return node.HasMemory() &&
           BindingTableOffset(node) + bytes + SurfaceStateBuffer::kSpare <= node.lowerSize;
}

bool SurfaceStatesFit(const CommandBufferNode& node, std::uint32_t bytes)
{
    return node.HasMemory() &&
           SurfaceStateOffset(node) - node.lowerSize + bytes + SurfaceStateBuffer::kSpare <= node.upperSize;
}

}  // namespace

ReservedSpace CopySurfaceState(SurfaceStateBuffer& buffer, const void* source)
{
    const ReservedSpace space = buffer.ReserveSurfaceStates(kSurfaceStateBytes);
    SurfaceState state;
    if (source != nullptr) {
        std::memcpy(&state, source, sizeof state);
    } else {
        InitNullSurfaceState(state);
    }
    std::memcpy(space.cpuAddress, &state, sizeof state);
    return space;
}

void WritePlaceholderSurfaceStates(CommandBufferNode& node) { InitReservedNullDescriptors(node.buffer, false); }

bool SurfaceStateBuffer::Fits(std::uint32_t entries, std::uint32_t surfaceStateBytes) const
{
    // The entry limit comes first because 4 * entries could wrap: 0x40000000 entries would ask for
    // 0 bytes.
    return entries <= kMaxLowerSize / 4 && BindingTableFits(*current_, 4 * entries) &&
           SurfaceStatesFit(*current_, surfaceStateBytes);
}

template <typename FitsFn>
void SurfaceStateBuffer::MoveUntil(std::uint32_t n, FitsFn fits)
{
    // Chunks that already exist and are too full or too small are passed over. Only a newly
    // created one that still does not fit ends the search, which would otherwise keep creating
    // chunks.
    while (!fits(*current_)) {
        bool created = false;
        MoveToNext(n, &created);
        if (created && !fits(*current_)) {
            Throw(E_OUTOFMEMORY);   // larger than any chunk's part can hold
        }
    }
}

void SurfaceStateBuffer::GrowUntilFits(std::uint32_t n, std::uint32_t entries, std::uint32_t surfaceStateBytes)
{
    if (entries > kMaxLowerSize / 4 || surfaceStateBytes > kMaxUpperSize) {
        Throw(E_OUTOFMEMORY);
    }
    MoveUntil(n, [&](const CommandBufferNode& node) {
        return BindingTableFits(node, 4 * entries) && SurfaceStatesFit(node, surfaceStateBytes);
    });
}

ReservedSpace SurfaceStateBuffer::ReserveBindingTable(std::uint32_t entries)
{
    if (entries > kMaxLowerSize / 4) {
        Throw(E_OUTOFMEMORY);
    }
    const std::uint32_t bytes = 4 * entries;
    MoveUntil(bytes, [bytes](const CommandBufferNode& node) { return BindingTableFits(node, bytes); });
    const auto at = static_cast<std::uint32_t>(BindingTableOffset(*current_));
    SetWriteOffset(*current_, at + bytes);
    return current_->SpaceAt(at);
}

ReservedSpace SurfaceStateBuffer::ReserveSurfaceStates(std::uint32_t bytes)
{
    if (bytes > kMaxUpperSize) {
        Throw(E_OUTOFMEMORY);
    }
    MoveUntil(bytes, [bytes](const CommandBufferNode& node) { return SurfaceStatesFit(node, bytes); });
    const auto at = static_cast<std::uint32_t>(SurfaceStateOffset(*current_));
    // Back to an offset within the upper part, with the alignment padding counted as used: in the
    // example above, 64 bytes at 65664 leave it at 192.
    current_->upperWriteOffset = at - current_->lowerSize + bytes;
    return current_->SpaceAt(at);
}

}  // namespace VANTO

/*
 * Works out in the constructor how many row pieces and slice batches a box needs, and lets Next
 * step through them like two nested counters, row pieces innermost. Nothing is stored per piece:
 * each one is computed from the two counters and the original box.
 */
#include "commands/RegionCopyPlan.h"

#include <algorithm>

namespace VANTO {

namespace {

// 96-bit elements are copied as three dwords each once a row is wide enough.
constexpr std::uint32_t kTripledElementBits = 96;
constexpr std::uint64_t kTripledRowLimit = 16384;

}  // namespace

RegionCopyPlan::RegionCopyPlan(const CopyBox& box, std::uint32_t bitsPerElement, bool batchSlices) : box_(box)
{
    width_ = box.right > box.left ? box.right - box.left : 0;
    const bool tripled = bitsPerElement == kTripledElementBits && 3 * width_ > kTripledRowLimit;
    const std::uint64_t counted = tripled ? 3 * width_ : width_;
    // An empty row still counts as one piece, which keeps the division below from having a zero
    // divisor.
    pieces_ = counted <= kCopyRowElements ? 1 : (counted + kCopyRowElements - 1) / kCopyRowElements;
    const std::uint32_t depth = box.back > box.front ? box.back - box.front : 0;
    perBatch_ = batchSlices ? std::max<std::uint32_t>(static_cast<std::uint32_t>(kCopySlicesPerEncode / pieces_), 1)
                            : std::max<std::uint32_t>(depth, 1);
    // With 5000 slices and one row piece, a batch holds 2028 and there are three; Next gives
    // offsets 0, 2028 and 4056, the last clipped to 944 slices.
    batches_ = std::max<std::uint32_t>((depth + perBatch_ - 1) / perBatch_, 1);
}

bool RegionCopyPlan::Next(RegionCopyPiece& piece)
{
    if (batch_ == batches_) {
        return false;
    }
    const std::uint32_t offset = batch_ * perBatch_;
    const std::uint64_t done = piece_ * kCopyRowElements;
    piece.box = box_;
    piece.box.front = box_.front + offset;
    piece.box.back = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{piece.box.front} + perBatch_, std::max(box_.back, box_.front)));
    piece.box.right = static_cast<std::uint32_t>(
        box_.left + std::min<std::uint64_t>(done < width_ ? width_ - done : 0, kCopyRowElements));
    piece.advance = done;
    piece.dstZOffset = offset;
    if (++piece_ == pieces_) {
        piece_ = 0;
        ++batch_;
    }
    return true;
}

}  // namespace VANTO

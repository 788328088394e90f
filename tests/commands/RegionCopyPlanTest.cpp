// How a region copy is cut into encodes: row pieces with their address advance, slice batches with the
// destination Z they move to, the 96-bit counting rule and copies that are not batched.
#include "commands/RegionCopyPlan.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace VANTO;

// front, back, left, right, advance, destination Z offset
using Piece = std::vector<std::uint64_t>;

std::vector<Piece> Plan(const CopyBox& box, std::uint32_t bits, bool batchSlices = true)
{
    RegionCopyPlan plan(box, bits, batchSlices);
    std::vector<Piece> pieces;
    RegionCopyPiece piece;
    while (plan.Next(piece)) {
        pieces.push_back({piece.box.front, piece.box.back, piece.box.left, piece.box.right, piece.advance,
                          piece.dstZOffset});
        if (pieces.size() > 16) {
            break;
        }
    }
    return pieces;
}

struct PlanCase {
    const char* what;
    CopyBox box;
    std::uint32_t bits;
    bool batchSlices;
    std::vector<Piece> pieces;
};

TEST(RegionCopyPlan, CutsRowsIntoPiecesAndSlicesIntoBatches)
{
    constexpr std::uint64_t kRow = kCopyRowElements;
    // A 96-bit row counted three times needs two pieces; the first covers the whole row, the second
    // starts past its end and is empty.
    constexpr std::uint32_t kTripledWidth = kCopyRowElements / 3 + 6;
    const PlanCase cases[] = {
        {"one piece", {2, 0, 0, 66, 4, 1}, 32, true, {{0, 1, 2, 66, 0, 0}}},
        {"a wide row", {0, 0, 0, kCopyRowElements + 5, 1, 1}, 32, true,
         {{0, 1, 0, kRow, 0, 0}, {0, 1, 0, 5, kRow, 0}}},
        {"slices beyond one encode", {0, 0, 10, 16, 16, 3010}, 32, true,
         {{10, 2038, 0, 16, 0, 0}, {2038, 3010, 0, 16, 0, 2028}}},
        {"pieces share a batch's slices", {0, 0, 0, kCopyRowElements + 5, 1, 1020}, 32, true,
         {{0, 1014, 0, kRow, 0, 0}, {0, 1014, 0, 5, kRow, 0}, {1014, 1020, 0, kRow, 0, 1014},
          {1014, 1020, 0, 5, kRow, 1014}}},
        {"a tripled 96-bit row", {0, 0, 0, kTripledWidth, 1, 1}, 96, true,
         {{0, 1, 0, kTripledWidth, 0, 0}, {0, 1, 0, 0, kRow, 0}}},
        {"the same row of 32-bit elements", {0, 0, 0, kTripledWidth, 1, 1}, 32, true, {{0, 1, 0, kTripledWidth, 0, 0}}},
        {"no batching", {0, 0, 0, 16, 16, 3000}, 32, false, {{0, 3000, 0, 16, 0, 0}}},
        {"an inverted box", {8, 0, 5, 4, 1, 2}, 32, true, {{5, 5, 8, 8, 0, 0}}},
    };
    for (const PlanCase& c : cases) {
        EXPECT_EQ(Plan(c.box, c.bits, c.batchSlices), c.pieces) << c.what;
    }
}

}  // namespace

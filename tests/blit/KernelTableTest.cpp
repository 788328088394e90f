/*
 * Compares the built blit kernel table with an independent description of it. RecordIds and
 * kWithoutCode state which ids have a record and which records have no code, and the first test
 * walks the whole table against them. The others look up single ids, ids that must find nothing,
 * and the code bytes, which are generated again from the seed of the placeholder row and compared.
 */
#include "blit/BlitKernelTable.h"
#include "kernels/PlaceholderRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace VANTO;

// The ids with a record, as the kernel groups are laid out: 27 low ids, 45 groups of base, base + 1
// and base + 3 from 36 in steps of 4, nine ids from 222, and ten groups of three from 332.
std::vector<std::uint32_t> RecordIds()
{
    // The order matters: three neighbours in the list are the 8, 16 and 32 pixel builds of one
    // group, even where the ids have gaps, as in 3, 4, 6.
    std::vector<std::uint32_t> ids = {0,  1,  2,  3,  4,  6,  7,  8,  9,  10, 11, 13, 17, 18,
                                      20, 21, 22, 24, 25, 26, 28, 29, 30, 32, 33, 34, 35};
    for (std::uint32_t base = 36; base <= 212; base += 4) {
        ids.insert(ids.end(), {base, base + 1, base + 3});
    }
    ids.insert(ids.end(), {222, 223, 225, 226, 227, 229, 230, 231, 232});
    for (std::uint32_t id = 332; id <= 361; ++id) {
        ids.push_back(id);
    }
    return ids;
}

const std::set<std::uint32_t> kWithoutCode = {0, 2, 7, 9, 67, 83, 115, 131, 135, 139, 143, 147, 151, 155, 159, 163};

TEST(BlitKernelTable, HoldsTheKernelGroupsWithTheirCodeSizes)
{
    const std::vector<std::uint32_t> ids = RecordIds();
    // 27 + 45 * 3 + 9 + 10 * 3 = 201, a multiple of three, so the loop in steps of three below
    // stays in range.
    ASSERT_EQ(ids.size(), 201u);
    std::set<std::uint32_t> present;
    std::uint64_t totalCode = 0;
    for (std::uint32_t id = 0; id < kBlitKernelCount; ++id) {
        if (const BlitKernelRecord* record = BlitKernelTable()[id]) {
            present.insert(id);
            totalCode += record->codeSize;
            EXPECT_EQ(record->codeSize % 64, 0u) << id;
            EXPECT_LE(record->codeSize, 8192u) << id;
            // The pointer is null exactly for the listed ids. Id 32 is not among them: its size is
            // 0 but its pointer is set.
            EXPECT_EQ(record->code == nullptr, kWithoutCode.count(id) == 1) << id;
            if (kWithoutCode.count(id) == 1) {
                EXPECT_EQ(record->codeSize, 0u) << id;
                EXPECT_EQ(record->grfStart, 0u) << id;
            }
        }
    }
    EXPECT_EQ(present, std::set<std::uint32_t>(ids.begin(), ids.end()));
    EXPECT_EQ(totalCode, 268800u);

    // Every group is built for 8, 16 and 32 pixels, in that order.
    for (std::size_t i = 0; i < ids.size(); i += 3) {
        EXPECT_EQ(FindBlitKernel(ids[i])->dispatchWidth, BlitDispatch::Simd8) << ids[i];
        EXPECT_EQ(FindBlitKernel(ids[i + 1])->dispatchWidth, BlitDispatch::Simd16) << ids[i + 1];
        EXPECT_EQ(FindBlitKernel(ids[i + 2])->dispatchWidth, BlitDispatch::Simd32) << ids[i + 2];
    }
}

TEST(BlitKernelTable, RecordsTheOperationsUseAndThePatternBreaks)
{
    struct Case {
        std::uint32_t id, width, codeSize, grfStart;
    };
    using namespace BlitDispatch;
    const Case cases[] = {
        {1, Simd16, 64, 2},     {3, Simd8, 64, 4},      {4, Simd16, 128, 2},    {6, Simd32, 192, 11},
        {11, Simd16, 64, 6},    {18, Simd16, 1472, 6},  {22, Simd16, 320, 6},   {26, Simd16, 384, 11},
        {28, Simd32, 768, 6},   {30, Simd16, 64, 0},    {32, Simd32, 0, 6},     {213, Simd16, 128, 6},
        {227, Simd16, 192, 6},  {231, Simd16, 320, 11}, {232, Simd32, 896, 6},  {335, Simd8, 384, 8},
        {336, Simd16, 384, 14}, {337, Simd32, 768, 27}, {347, Simd8, 704, 2},   {352, Simd32, 2240, 3},
        {36, Simd8, 0, 4},      {37, Simd16, 0, 6},     {39, Simd32, 0, 11},
    };
    for (const Case& c : cases) {
        const BlitKernelRecord* record = FindBlitKernel(c.id);
        ASSERT_NE(record, nullptr) << c.id;
        EXPECT_EQ(record->dispatchWidth, c.width) << c.id;
        // A size of 0 in the list means it is not checked, as for 36, 37 and 39; for id 32 the 0
        // is the real size.
        if (c.codeSize != 0 || c.id == 32) {
            EXPECT_EQ(record->codeSize, c.codeSize) << c.id;
        }
        EXPECT_EQ(record->grfStart, c.grfStart) << c.id;
    }
    // Id 32 has code of no size.
    EXPECT_NE(FindBlitKernel(32)->code, nullptr);
}

TEST(BlitKernelTable, IdsWithoutARecordAndOutOfRangeFindNothing)
{
    // 5, 12, 38 and 214 lie in gaps between ids, 331 is just before the last groups and 362 just
    // past the end.
    for (const std::uint32_t id : {5u, 12u, 38u, 214u, 331u, 362u, 0xFFFFFFFFu}) {
        EXPECT_EQ(FindBlitKernel(id), nullptr) << id;
        EXPECT_EQ(BlitKernelCodeSize(id), 0u) << id;
    }
    EXPECT_EQ(BlitKernelCodeSize(18), 1472u);
}

// The code of every kernel is its placeholder row's bytes, as the build generated them.
TEST(BlitKernelTable, CodeIsThePlaceholderDataOfItsRow)
{
    std::size_t kernels = 0;
    for (const kernels::PlaceholderRow& row : kernels::kPlaceholderRows) {
        const std::string name = row.name;
        if (name.rfind("BlitKernel", 0) != 0) {
            continue;
        }
        // The prefix has 10 letters, so BlitKernel43 gives id 43.
        const BlitKernelRecord* record = FindBlitKernel(static_cast<std::uint32_t>(std::stoul(name.substr(10))));
        ASSERT_NE(record, nullptr) << name;
        // An ASSERT, because the comparison below reads row.bytes bytes from the record's code.
        ASSERT_EQ(record->codeSize, row.bytes) << name;
        kernels::PlaceholderBytes bytes(row.seed);
        std::vector<unsigned char> expected(row.bytes);
        for (unsigned char& b : expected) {
            b = bytes.Next();
        }
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), record->code)) << name;
        ++kernels;
    }
    // 201 records less the 16 without code.
    EXPECT_EQ(kernels, 185u);

    // Blobs of one table never share a seed, so no two hold the same bytes.
    std::set<std::uint32_t> seeds;
    // Rows of other kinds count too, not just those of the kernels.
    for (const kernels::PlaceholderRow& row : kernels::kPlaceholderRows) {
        EXPECT_TRUE(seeds.insert(row.seed).second) << row.name;
    }
}

}  // namespace

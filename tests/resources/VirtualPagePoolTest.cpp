#include "resources/memory/VirtualPagePool.h"

#include "core/Exception.h"
#include "platform/kernel/VirtualMemory.h"
#include "resources/memory/DeviceMemoryContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace VANTO;
using Block = VirtualPagePool::Block;

std::string Hex(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

std::vector<std::pair<std::uint32_t, bool>> Layout(VirtualPagePool& pool, unsigned kind)
{
    std::vector<std::pair<std::uint32_t, bool>> sizes;
    for (const Block& b : pool.Blocks(kind)) {
        sizes.emplace_back(b.size, b.free);
    }
    return sizes;
}

TEST(VirtualPagePool, ReservesOnceCommitsPerAllocationDecommitsPerReleaseAndReleasesAtDeletion)
{
    platform::ClearMemoryCallLog();
    {
        auto pool = VirtualPagePool::CreateTwoKinds();
        EXPECT_EQ(pool->Total(), 0x8000000u);
        EXPECT_EQ(pool->Capacity(0), 0x800000u);
        EXPECT_EQ(pool->Capacity(1), 0x7800000u);
        const std::uint32_t base = pool->Base();
        EXPECT_EQ(pool->Blocks(1).front().address, base + 0x800000);   // kind 1 directly behind kind 0

        const std::uint32_t a = pool->Allocate(1, 1);   // 1 byte takes a page
        const std::uint32_t b = pool->Allocate(0x2000, 0);
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        auto* bytes = reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(a));
        std::memset(bytes, 0xAA, 4096);   // committed pages are usable memory
        EXPECT_EQ(bytes[4095], 0xAA);
        EXPECT_EQ(platform::QueryMemoryState(bytes), platform::MemoryState::Committed);
        pool->Free(a);
        EXPECT_EQ(platform::QueryMemoryState(bytes), platform::MemoryState::Reserved);
        pool->Free(b);

        const std::vector<std::string> expected = {
            "reserve 0x8000000",
            "commit +" + Hex(a - base) + " 0x1000",
            "commit +" + Hex(b - base) + " 0x2000",
            "decommit +" + Hex(a - base) + " 0x1000",
            "decommit +" + Hex(b - base) + " 0x2000",
        };
        EXPECT_EQ(platform::MemoryCallLog(), expected);
    }
    EXPECT_EQ(platform::MemoryCallLog().back(), "release");
    EXPECT_EQ(platform::LiveReservations(), 0);
}

TEST(VirtualPagePool, CarvesUpwardFromTheBaseAndPrefersTheTopBlockOverAHole)
{
    auto pool = VirtualPagePool::CreateOneKind();
    const std::uint32_t base = pool->Base();
    const std::uint32_t a = pool->Allocate(0x1000);
    const std::uint32_t b = pool->Allocate(0x3000);
    const std::uint32_t c = pool->Allocate(0x1000);
    EXPECT_EQ(a, base);   // each carved from the low end of the free block above them
    EXPECT_EQ(b, base + 0x1000);
    EXPECT_EQ(c, base + 0x4000);

    pool->Free(b);   // a hole of 12 KB low in the range
    EXPECT_EQ(pool->Allocate(0x2000), base + 0x5000);   // fits both: taken from the top block
    EXPECT_EQ(pool->FreeSize(0), 0x8000000u - 0x4000);
    pool->Free(a);
    pool->Free(c);
    EXPECT_EQ(Layout(*pool, 0), (std::vector<std::pair<std::uint32_t, bool>>{{0x5000, true}, {0x2000, false},
                                                                              {0x8000000 - 0x7000, true}}));
    pool->Free(base + 0x5000);
    EXPECT_EQ(Layout(*pool, 0), (std::vector<std::pair<std::uint32_t, bool>>{{0x8000000, true}}));
}

TEST(VirtualPagePool, ReleasingTheMiddleBlockMergesBothFreeNeighbours)
{
    auto pool = VirtualPagePool::CreateOneKind();
    const std::uint32_t a = pool->Allocate(0x1000);
    const std::uint32_t b = pool->Allocate(0x1000);
    const std::uint32_t c = pool->Allocate(0x1000);
    const std::uint32_t d = pool->Allocate(0x1000);
    pool->Free(a);
    pool->Free(c);
    EXPECT_EQ(pool->Blocks(0).size(), 5u);
    pool->Free(b);
    const auto blocks = pool->Blocks(0);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].address, a);
    EXPECT_EQ(blocks[0].size, 0x3000u);
    EXPECT_TRUE(blocks[0].free);
    pool->Free(d);
    EXPECT_EQ(pool->Blocks(0).size(), 1u);
}

TEST(VirtualPagePool, ExactFitsKindsAndRefusals)
{
    auto pool = VirtualPagePool::CreateTwoKinds();
    // An allocation of exactly a free block's size marks it in use without a split.
    const std::uint32_t all = pool->Allocate(0x800000, 0);
    ASSERT_NE(all, 0u);
    EXPECT_EQ(pool->Blocks(0).size(), 1u);
    EXPECT_FALSE(pool->Blocks(0).front().free);
    // Kind 0 is full; kind 1 is never used for it, and kind 1 requests never get kind-0 pages.
    EXPECT_EQ(pool->Allocate(0x1000, 0), 0u);
    pool->Free(all);
    const std::uint32_t one = pool->Allocate(0x1000, 1);
    EXPECT_GE(one, pool->Base() + 0x800000);
    pool->Free(one);

    // Free size below the request fails at once; size 0 takes nothing.
    EXPECT_EQ(pool->Allocate(0x800001, 0), 0u);
    EXPECT_EQ(pool->Allocate(0, 0), 0u);
    EXPECT_EQ(pool->Allocate(0x1000, 2), 0u);

    // Unknown addresses, and a block given back twice, change nothing.
    const std::uint32_t x = pool->Allocate(0x1000, 0);
    pool->Free(0);
    pool->Free(x + 0x1000);
    pool->Free(pool->Base() - 0x1000);
    pool->Free(pool->Base() + VirtualPagePool::kTotal);
    EXPECT_EQ(pool->FreeSize(0), 0x800000u - 0x1000);
    pool->Free(x);
    pool->Free(x);
    EXPECT_EQ(pool->FreeSize(0), 0x800000u);
}

// Pages that cannot be committed are never handed out: the block is free again and the caller sees 0.
TEST(VirtualPagePool, AFailedCommitGivesTheBlockBack)
{
    auto pool = VirtualPagePool::CreateTwoKinds();
    const std::uint32_t kept = pool->Allocate(0x2000, 1);
    ASSERT_NE(kept, 0u);
    platform::InjectMemoryFailure(platform::MemoryOp::Commit, platform::ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(pool->Allocate(0x3000, 1), 0u);
    platform::ClearMemoryFailures();
    EXPECT_EQ(pool->FreeSize(1), 0x7800000u - 0x2000);
    EXPECT_EQ(Layout(*pool, 1), (std::vector<std::pair<std::uint32_t, bool>>{{0x2000, false}, {0x77FE000, true}}));
    // The same pages serve the next request.
    const std::uint32_t next = pool->Allocate(0x3000, 1);
    EXPECT_EQ(next, kept + 0x2000);
    EXPECT_EQ(platform::QueryMemoryState(reinterpret_cast<void*>(static_cast<std::uintptr_t>(next))),
              platform::MemoryState::Committed);
}

TEST(VirtualPagePool, SizesAreRoundedPerKind)
{
    auto pool = VirtualPagePool::CreateOneKind();
    EXPECT_EQ(pool->InitSizes({}), 0u);
    EXPECT_EQ(pool->InitSizes({1, 0x1001}), 0x3000u);
}

TEST(VirtualPagePool, FailedReservationIsOutOfMemory)
{
    platform::InjectMemoryFailure(platform::MemoryOp::Reserve, platform::ERROR_NOT_ENOUGH_MEMORY);
    DeviceMemoryContext device;
    try {
        device.CreatePagePools();
        FAIL() << "no throw";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Result(), E_OUTOFMEMORY);
    }
    platform::ClearMemoryFailures();
    EXPECT_EQ(device.oneKindPagePool, nullptr);
    EXPECT_EQ(platform::LiveReservations(), 0);

    device.CreatePagePools();
    VirtualPagePool* first = device.oneKindPagePool.get();
    device.CreatePagePools();   // an existing pool is replaced, then deleted
    EXPECT_NE(device.oneKindPagePool.get(), first);
    EXPECT_EQ(platform::LiveReservations(), 2);
    device.DeletePagePools();
    EXPECT_EQ(platform::LiveReservations(), 0);
}

}  // namespace

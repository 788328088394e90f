// The pool behind a command list's containers: blocks fit their request and come back for the next
// one, and a heap that refuses a chunk at any point leaves the pool as it was.
#include "commands/BlockPool.h"

#include "FailingAllocation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <vector>

namespace {

struct Taken {
    void* p;
    std::size_t bytes;
    std::size_t alignment;
};

// Requests of every class, a large one and an over-aligned one, several of each.
const std::vector<std::pair<std::size_t, std::size_t>> kRequests = {
    {1, 1}, {4, 4}, {8, 8}, {12, 4}, {16, 16}, {24, 8}, {44, 4}, {100, 4}, {256, 8}, {1000, 4},
    {4096, 16}, {5000, 4}, {64, 32}, {3, 1}, {2048, 8}, {12, 4}, {44, 4}, {44, 4}, {44, 4}, {44, 4},
};

std::vector<Taken> TakeAll(VANTO::BlockPool& pool)
{
    std::vector<Taken> taken;
    taken.reserve(20 * kRequests.size());
    for (int round = 0; round < 20; ++round) {
        for (const auto& [bytes, alignment] : kRequests) {
            void* p = pool.allocate(bytes, alignment);
            taken.push_back({p, bytes, alignment});
        }
    }
    return taken;
}

// Each block aligned as asked, writable in full and apart from every other.
void ExpectApart(const std::vector<Taken>& taken)
{
    std::set<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const auto at = reinterpret_cast<std::uintptr_t>(taken[i].p);
        EXPECT_EQ(at % taken[i].alignment, 0u) << taken[i].bytes << " bytes";
        std::memset(taken[i].p, static_cast<int>(i), taken[i].bytes);
        const auto [where, fresh] = ranges.insert({at, at + taken[i].bytes});
        ASSERT_TRUE(fresh);
        if (where != ranges.begin()) {
            EXPECT_LE(std::prev(where)->second, at) << "overlaps the block before";
        }
        if (std::next(where) != ranges.end()) {
            EXPECT_LE(at + taken[i].bytes, std::next(where)->first) << "overlaps the block after";
        }
    }
}

TEST(BlockPool, BlocksFitTheirRequestsAndComeBackForTheNextOnes)
{
    VANTO::BlockPool pool;
    std::vector<Taken> taken = TakeAll(pool);
    ExpectApart(taken);
    for (const Taken& t : taken) {
        pool.deallocate(t.p, t.bytes, t.alignment);
    }
    const std::size_t before = test::AllocationsOnThisThread();
    taken = TakeAll(pool);
    // The small requests come from the free lists; only the large and over-aligned ones go to the heap
    // (and the vector the test keeps them in).
    EXPECT_EQ(test::AllocationsOnThisThread() - before, 1u + 2u * 20u);
    ExpectApart(taken);
    for (const Taken& t : taken) {
        pool.deallocate(t.p, t.bytes, t.alignment);
    }
}

TEST(BlockPool, AHeapThatRefusesAChunkLeavesThePoolAsItWas)
{
    std::size_t failAt = 0;
    for (;; ++failAt) {
        SCOPED_TRACE("refused at allocation " + std::to_string(failAt));
        VANTO::BlockPool pool;
        std::vector<Taken> taken;
        taken.reserve(20 * kRequests.size() + 1);
        test::FailAllocationAfter(failAt);
        bool refused = false;
        for (int round = 0; round < 20 && !refused; ++round) {
            for (const auto& [bytes, alignment] : kRequests) {
                try {
                    taken.push_back({pool.allocate(bytes, alignment), bytes, alignment});
                } catch (const std::bad_alloc&) {
                    refused = true;
                    // The same request then succeeds, and so does the rest.
                    taken.push_back({pool.allocate(bytes, alignment), bytes, alignment});
                }
            }
        }
        const bool met = test::AllocationFailureTaken();
        test::ClearAllocationFailure();
        ExpectApart(taken);
        for (const Taken& t : taken) {
            pool.deallocate(t.p, t.bytes, t.alignment);
        }
        if (!met || HasFailure()) {
            break;
        }
    }
    EXPECT_GT(failAt, 20u) << "every chunk was refused once";
}

}  // namespace

// The pool's lists: best-fit reuse, retire, rewind, tracking, and host chunks (no runtime involved).
#include "resources/memory/ChunkBufferList.h"
#include "resources/memory/ChunkPool.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace VANTO;

constexpr std::uint32_t K = 1024;

BufferChunk Record(std::uint32_t size, std::uint64_t tag)
{
    BufferChunk chunk;
    chunk.size = size;
    chunk.gpuAddress = tag;
    return chunk;
}

// Puts records with the given sizes into the free list, tagged 0, 1, 2... by position.
void FillFree(MemoryPool& pool, const std::vector<std::uint32_t>& sizes)
{
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        BufferChunk chunk = Record(sizes[i], i);
        pool.Retire(chunk);
    }
    pool.Rewind();
}

std::vector<std::uint64_t> FreeTags(MemoryPool& pool)
{
    std::vector<std::uint64_t> tags;
    pool.ForEachFreeChunk([&](const BufferChunk& chunk) { tags.push_back(chunk.gpuAddress); });
    return tags;
}

TEST(ChunkPoolReuse, BestFitTakesAnExactSizeAtOnceElseTheSmallestLargerChunk)
{
    struct Case {
        std::vector<std::uint32_t> free;
        std::uint32_t request;
        int expected;   // tag of the chunk taken, -1 for none
    };
    const Case cases[] = {
        {{128 * K, 64 * K, 64 * K}, 64 * K, 1},
        {{256 * K, 128 * K, 128 * K}, 64 * K, 1},   // ties keep the earlier chunk
        {{64 * K, 32 * K, 16 * K, 32 * K}, 32 * K, 1},
        {{96 * K, 200 * K, 80 * K}, 64 * K, 2},
        {{32 * K, 16 * K}, 64 * K, -1},             // larger than every free chunk
        {{}, 4 * K, -1},
    };
    for (const Case& c : cases) {
        MemoryPool pool(nullptr, false, nullptr);
        FillFree(pool, c.free);
        BufferChunk out = Record(1, 99);
        const bool found = pool.TryReuse(c.request, out);
        EXPECT_EQ(found, c.expected >= 0);
        std::vector<std::uint64_t> remaining;
        for (std::size_t i = 0; i < c.free.size(); ++i) {
            if (static_cast<int>(i) != c.expected) {
                remaining.push_back(i);
            }
        }
        EXPECT_EQ(FreeTags(pool), remaining);
        if (found) {
            EXPECT_EQ(out.gpuAddress, static_cast<std::uint64_t>(c.expected));
            EXPECT_GE(out.size, c.request);
        } else {
            EXPECT_TRUE(out.Empty());   // the output is cleared on a miss
        }
        pool.Destroy();
    }
}

TEST(ChunkPoolReuse, RetiredChunksWaitForTheNextRewind)
{
    MemoryPool pool(nullptr, false, nullptr);
    BufferChunk chunk = Record(8 * K, 7);
    pool.Retire(chunk);
    EXPECT_TRUE(chunk.Empty());   // the holder's copy is zeroed
    BufferChunk out;
    EXPECT_FALSE(pool.TryReuse(8 * K, out));
    pool.Rewind();
    EXPECT_TRUE(pool.TryReuse(8 * K, out));
    EXPECT_EQ(out.gpuAddress, 7u);

    BufferChunk empty = Record(0, 8);
    pool.Retire(empty);   // a size-0 record adds nothing
    EXPECT_EQ(pool.RetiredCount(), 0u);
}

TEST(ChunkPoolRewind, SplicesTheRetiredListBehindTheFreeChunksInOrderAndRestartsTheScan)
{
    // A fresh pool's scan position is the free list's end; only a rewind makes its chunks findable.
    MemoryPool pool(nullptr, false, nullptr);
    FillFree(pool, {16 * K});
    for (std::uint64_t tag : {1, 2, 3}) {
        BufferChunk chunk = Record(static_cast<std::uint32_t>(64 * K * tag), tag);
        pool.Retire(chunk);
    }
    EXPECT_EQ(pool.RetiredCount(), 3u);
    pool.Rewind();
    EXPECT_EQ(pool.RetiredCount(), 0u);
    EXPECT_EQ(FreeTags(pool), (std::vector<std::uint64_t>{0, 1, 2, 3}));

    BufferChunk out;
    EXPECT_FALSE(pool.TryReuse(1024 * K, out));
    EXPECT_TRUE(pool.TryReuse(16 * K, out));   // the scan starts at the head again
    EXPECT_EQ(out.gpuAddress, 0u);

    pool.Rewind();   // nothing returned: the free list stays as it is
    EXPECT_EQ(FreeTags(pool), (std::vector<std::uint64_t>{1, 2, 3}));
    pool.Destroy();
    EXPECT_EQ(pool.FreeCount(), 0u);
}

TEST(ChunkPoolTracking, NonTrackingPoolNeverTakesTheTrackingMutex)
{
    for (bool tracking : {false, true}) {
        MemoryPool pool(nullptr, tracking, nullptr);
        BufferChunk host = pool.AcquireHostChunk(100);
        BufferChunk small = pool.Suballocate(10);
        pool.Retire(host);
        pool.Rewind();
        BufferChunk again = pool.AcquireHostChunk(4096);
        pool.ReleaseHostChunk(again);
        BufferChunk never = Record(4 * K, 5);
        pool.ReleaseBufferChunk(never, true);
        pool.Retire(small);
        pool.TrackedCount();
        pool.ReleaseAllHostChunks();
        if (tracking) {
            EXPECT_GT(pool.TrackingLockCount(), 0u);   // the seam does see the tracking paths
        } else {
            EXPECT_EQ(pool.TrackingLockCount(), 0u);
        }
    }
}

TEST(ChunkPoolTracking, ReleaseForgetsEqualEntriesOnly)
{
    MemoryPool pool(nullptr, true, nullptr);
    BufferChunk a = pool.AcquireHostChunk(4096);
    BufferChunk b = pool.AcquireHostChunk(4096);
    EXPECT_EQ(pool.TrackedCount(), 2u);

    BufferChunk stranger = Record(4 * K, 0x1234);   // never tracked: removes nothing, still released
    pool.ReleaseBufferChunk(stranger, true);
    EXPECT_TRUE(stranger.Empty());
    EXPECT_EQ(pool.TrackedCount(), 2u);

    pool.ReleaseHostChunk(a);
    EXPECT_TRUE(a.Empty());
    EXPECT_EQ(pool.TrackedCount(), 1u);
    BufferChunk empty;
    pool.ReleaseHostChunk(empty);   // size 0: nothing happens
    EXPECT_EQ(pool.TrackedCount(), 1u);

    // Chunks still held when the pool is emptied are forgotten, not freed: the holder frees them.
    pool.ReleaseAllHostChunks();
    EXPECT_EQ(pool.TrackedCount(), 0u);
    pool.ReleaseHostChunk(b);
}

TEST(ChunkPoolHost, HostChunksAreRoundedAlignedUsableMemory)
{
    struct Case {
        HostFlavour flavour;
        std::uint32_t request, size, alignment;
    };
    const Case cases[] = {
        {HostFlavour::HostChunk, 1, 4096, 4096},
        {HostFlavour::HostChunk, 4097, 8192, 4096},
        {HostFlavour::Suballocate, 33, 64, 32},
        {HostFlavour::Suballocate, 32, 32, 32},
    };
    MemoryPool pool(nullptr, false, nullptr);
    for (const Case& c : cases) {
        BufferChunk chunk = pool.AcquireHost(c.flavour, c.request);
        ASSERT_EQ(chunk.size, c.size);
        ASSERT_NE(chunk.Cpu(), nullptr);
        EXPECT_EQ(chunk.cpuAddress % c.alignment, 0u);
        EXPECT_EQ(chunk.gpuAddress,
                  static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(chunk.cpuAddress))));
        EXPECT_EQ(chunk.allocation, 0u);
        EXPECT_EQ(chunk.layout, nullptr);
        std::memset(chunk.Cpu(), 0x5A, chunk.size);
        EXPECT_EQ(chunk.Cpu()[chunk.size - 1], std::byte{0x5A});
        pool.Retire(chunk);
    }
    pool.Rewind();
    BufferChunk reused = pool.AcquireHostChunk(8192);   // an exact fit from the free list
    EXPECT_EQ(reused.size, 8192u);
    EXPECT_EQ(pool.FreeCount(), 3u);
    pool.ReleaseHostChunk(reused);
    pool.ReleaseAllHostChunks();

    EXPECT_TRUE(pool.AcquireHostChunk(0).Empty());
    try {
        pool.AcquireHostChunk(0xFFFFF001u);   // rounds past what a size can hold
        FAIL() << "no throw";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Result(), E_OUTOFMEMORY);
    }
}

// Lists shared by threads that take, give back and rewind at once stay whole: no chunk is lost or
// handed out twice.
TEST(ChunkPoolThreads, SharedPoolKeepsEveryChunkOnce)
{
    MemoryPool pool(nullptr, true, nullptr);
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    std::vector<std::thread> threads;
    std::vector<std::vector<std::uint32_t>> seen(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                BufferChunk chunk = pool.Suballocate(64 + 32 * (i % 3));
                *reinterpret_cast<int*>(chunk.Cpu()) = t;   // nobody else holds this memory now
                seen[t].push_back(chunk.cpuAddress);
                EXPECT_EQ(*reinterpret_cast<int*>(chunk.Cpu()), t);
                pool.Retire(chunk);
                if (i % 7 == 0) {
                    pool.Rewind();
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    pool.Rewind();
    std::vector<std::uint32_t> distinct;
    for (const auto& addresses : seen) {
        distinct.insert(distinct.end(), addresses.begin(), addresses.end());
    }
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(pool.FreeCount(), distinct.size());     // every chunk made is free again, once
    EXPECT_EQ(pool.TrackedCount(), distinct.size());
    pool.ReleaseAllHostChunks();
}

TEST(ChunkBufferList, RetireAllGivesEveryChunkBackAndEmptiesTheList)
{
    MemoryPool pool(nullptr, false, nullptr);
    ChunkBufferList list;
    for (std::uint32_t size : {4096u, 8192u}) {
        ChunkBuffer& buffer = list.Add(ChunkBuffer(pool, HostFlavour::HostChunk, size, 0x77));
        EXPECT_EQ(buffer.Capacity(), size);
        EXPECT_EQ(buffer.CallerWord(), 0x77u);
        EXPECT_EQ(buffer.Limit(), size);
        EXPECT_EQ(buffer.CpuAddress(), buffer.Chunk().cpuAddress);
    }
    list.Add(ChunkBuffer{});   // an empty holder gives nothing back
    list.RetireAll();
    EXPECT_EQ(list.Size(), 0u);
    EXPECT_EQ(pool.RetiredCount(), 2u);
    pool.ReleaseAllHostChunks();

    ChunkBufferList owned;
    owned.Add(ChunkBuffer(pool, HostFlavour::Suballocate, 100));
    owned.Clear();   // released for good, with the member of its flavour
    EXPECT_EQ(owned.Size(), 0u);
    EXPECT_EQ(pool.FreeCount() + pool.RetiredCount(), 0u);
}

TEST(ChunkBufferNullDescriptors, FiveNullStatesAtTheNext64ByteBoundary)
{
    MemoryPool pool(nullptr, false, nullptr);
    ChunkBuffer buffer(pool, HostFlavour::HostChunk, 4096);
    std::memset(buffer.Cpu(), 0x11, buffer.Capacity());
    buffer.SetWriteOffset(10);
    InitReservedNullDescriptors(buffer, true);
    EXPECT_EQ(buffer.WriteOffset(), 384u);
    for (std::uint32_t i = 0; i < 5; ++i) {
        std::uint32_t words[16];
        std::memcpy(words, buffer.Cpu() + 64 + 64 * i, sizeof(words));
        EXPECT_EQ(words[0], 0xE31D4000u);
        EXPECT_EQ(words[4], i << 3) << i;
        EXPECT_EQ(words[7], 0x09770000u);
        EXPECT_EQ(words[1] | words[2] | words[3] | words[5] | words[6] | words[8] | words[15], 0u);
    }
    EXPECT_EQ(buffer.Cpu()[10], std::byte{0x11});   // below the rounded offset: untouched
    for (std::uint32_t slot = 384; slot < 4096; slot += 64) {
        EXPECT_EQ(buffer.Cpu()[slot + 3], std::byte{0xE0}) << slot;
        EXPECT_EQ(buffer.Cpu()[slot + 4], std::byte{0x11});
    }
    buffer.Release();
    EXPECT_EQ(buffer.Capacity(), 0u);

    // States that would run past the chunk are refused rather than written.
    MemoryPool small(nullptr, false, nullptr);
    ChunkBuffer tight(small, HostFlavour::Suballocate, 320);
    tight.SetWriteOffset(1);
    try {
        InitReservedNullDescriptors(tight, false);
        FAIL() << "no throw";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Result(), E_OUTOFMEMORY);
    }
    EXPECT_EQ(tight.WriteOffset(), 1u);
    tight.Release();
}

}  // namespace

// The device's table of live descriptor heaps: which handles it holds, and that a reader never sees a
// range whose memory has gone while a writer puts ranges in and takes them out on another thread.
#include "entry/device/DescriptorHeapRanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using VANTO::DescriptorHeapRanges;

TEST(DescriptorHeapRanges, AHandleIsHeldOnlyOnABoundaryInsideALiveRangeOfItsType)
{
    DescriptorHeapRanges table;
    alignas(8) static std::byte rtv[4 * 78];
    alignas(8) static std::byte dsv[2 * 184];
    const auto r = reinterpret_cast<std::uintptr_t>(rtv);
    const auto d = reinterpret_cast<std::uintptr_t>(dsv);
    table.Insert(d, 2, 184, 3);
    table.Insert(r, 4, 78, 2);
    struct Case {
        const char* what;
        std::uintptr_t handle;
        std::uint32_t type;
        bool held;
    };
    const Case cases[] = {
        {"the first", r, 2, true},
        {"the last", r + 3 * 78, 2, true},
        {"past the end", r + 4 * 78, 2, false},
        {"off a boundary", r + 2, 2, false},
        {"before the start", r - 78, 2, false},
        {"the other type", r, 3, false},
        {"the other heap's last", d + 184, 3, true},
        {"0", 0, 2, false},
        {"the top of the address space", ~std::uintptr_t{0} - 77, 2, false},
    };
    {
        const DescriptorHeapRanges::Reading reading(table);
        for (const Case& c : cases) {
            EXPECT_EQ(reading.Holds(c.handle, c.type), c.held) << c.what;
        }
    }
    table.Remove(r);
    table.Remove(r);   // twice: nothing more happens
    const DescriptorHeapRanges::Reading reading(table);
    EXPECT_FALSE(reading.Holds(r, 2));
    EXPECT_TRUE(reading.Holds(d, 3));
}

// Every byte of a heap and past it, for each descriptor size: held exactly on the descriptors' starts.
TEST(DescriptorHeapRanges, EveryDescriptorStartOfEachSizeIsHeldAndNoOtherByte)
{
    constexpr std::uint32_t kCount = 40;
    alignas(8) static std::byte block[(kCount + 1) * 184];
    const auto b = reinterpret_cast<std::uintptr_t>(block);
    for (const std::uint32_t size : {16u, 64u, 78u, 184u}) {
        DescriptorHeapRanges table;
        table.Insert(b, kCount, size, 1);
        const DescriptorHeapRanges::Reading reading(table);
        for (std::uint32_t offset = 0; offset < (kCount + 1) * size; ++offset) {
            const bool held = offset % size == 0 && offset < kCount * size;
            ASSERT_EQ(reading.Holds(b + offset, 1), held) << size << " " << offset;
        }
    }
}

// Removed ranges go at the next insertion; one that comes back at the same address is live again.
TEST(DescriptorHeapRanges, ARangeTakenOutAndPutBackIsHeldAgain)
{
    DescriptorHeapRanges table;
    alignas(8) static std::byte block[8 * 64];
    const auto b = reinterpret_cast<std::uintptr_t>(block);
    for (int round = 0; round < 3; ++round) {
        table.Insert(b, 8, 64, 0);
        EXPECT_TRUE(DescriptorHeapRanges::Reading(table).Holds(b + 7 * 64, 0));
        table.Remove(b);
        EXPECT_FALSE(DescriptorHeapRanges::Reading(table).Holds(b, 0));
    }
}

// A writer puts heaps of its own memory in and takes them out, marking the memory dead after each
// removal and freeing it; readers on other threads read whatever they find live. A reader that ever
// found a range live after its memory was marked (or, under AddressSanitizer, freed) fails.
TEST(DescriptorHeapRanges, ReadersNeverFindMemoryThatAWriterTookAway)
{
    constexpr std::uint32_t kLive = 0xA5A5A5A5;
    constexpr unsigned kReaders = 4;
    constexpr unsigned kHeaps = 2000;
    DescriptorHeapRanges table;
    std::vector<std::uint32_t> stable(16, kLive);
    table.Insert(reinterpret_cast<std::uintptr_t>(stable.data()), 4, 16, 1);
    std::atomic<std::uintptr_t> newest{0};
    std::atomic<bool> stop{false};
    std::atomic<unsigned> found{0};
    std::atomic<unsigned> dead{0};
    std::vector<std::thread> readers;
    for (unsigned t = 0; t < kReaders; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::uintptr_t handle = newest.load();
                const DescriptorHeapRanges::Reading reading(table);
                std::uint32_t word = 0;
                if (reading.Holds(handle, 1)) {
                    std::memcpy(&word, reinterpret_cast<const void*>(handle), sizeof word);
                    found.fetch_add(1);
                    dead.fetch_add(word != kLive ? 1 : 0);
                }
                if (!reading.Holds(reinterpret_cast<std::uintptr_t>(stable.data()) + 16, 1)) {
                    dead.fetch_add(1);
                }
            }
        });
    }
    for (unsigned i = 0; i < kHeaps; ++i) {
        const std::uint32_t count = 1 + i % 5;
        auto memory = std::make_unique<std::uint32_t[]>(4 * count);
        std::fill_n(memory.get(), 4 * count, kLive);
        const auto begin = reinterpret_cast<std::uintptr_t>(memory.get());
        table.Insert(begin, count, 16, 1);
        newest.store(begin + 16 * (i % count));
        std::this_thread::yield();
        table.Remove(begin);
        std::fill_n(memory.get(), 4 * count, 0u);
    }
    stop.store(true);
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(dead.load(), 0u);
    EXPECT_GT(found.load(), 0u) << "no reader met a live heap";
}

}  // namespace

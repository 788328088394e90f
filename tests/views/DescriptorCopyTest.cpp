/*
 * Descriptor copies are run on plain byte buffers whose addresses serve as CPU handles, so no
 * device or heap is needed. The range copy pairs lists of destination and source ranges as two
 * continuous sequences, and returns whether it copied anything; the simple copy moves one run. The
 * range tests fill source slots with recognizable bytes, copy, and then read back which source
 * slot each destination slot holds. Bad arguments are expected to throw the library's exception
 * with E_INVALIDARG.
 */
#include "core/Exception.h"
#include "platform/ddi/ViewArgs.h"
#include "resources/views/DescriptorCopy.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <numeric>
#include <vector>

namespace {

namespace ddi = platform::ddi;
using Handle = ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE;

constexpr std::uint32_t kSampler = ddi::DescriptorHeapType::Sampler;   // 16-byte descriptors
constexpr std::size_t kSize = 16;

// Two heaps of sampler-sized slots; source slot i holds the byte value i + 1 throughout.
struct Slots {
    // Values start at 1 so that 0 in the destination means untouched. They are stored as bytes, so
    // more than 255 slots would no longer be told apart.
    explicit Slots(std::size_t count) : source(count * kSize), destination(count * kSize, 0)
    {
        for (std::size_t i = 0; i < count; ++i) {
            std::memset(&source[i * kSize], int(i + 1), kSize);
        }
    }
    // Handles are raw addresses into the vectors; resizing a vector would leave them dangling.
    Handle Src(std::size_t i) { return {reinterpret_cast<std::size_t>(&source[i * kSize])}; }
    Handle Dst(std::size_t i) { return {reinterpret_cast<std::size_t>(&destination[i * kSize])}; }
    // The source slot each destination slot holds (0 for untouched).
    std::vector<int> Held() const
    {
        std::vector<int> out;
        for (std::size_t i = 0; i < destination.size() / kSize; ++i) {
            out.push_back(destination[i * kSize]);
            // A slot's first byte stands for the whole slot only if the other 15 agree with it.
            for (std::size_t b = 1; b < kSize; ++b) {
                EXPECT_EQ(destination[i * kSize + b], destination[i * kSize]) << "slot " << i << " copied in part";
            }
        }
        return out;
    }

    std::vector<unsigned char> source;
    std::vector<unsigned char> destination;
};

void ExpectInvalid(const std::function<void()>& call)
{
    try {
        call();
        // Reached only when the call returns without throwing. An exception of another type is not
        // caught here and fails the test through the framework.
        ADD_FAILURE() << "accepted";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), VANTO::E_INVALIDARG);
    }
}

TEST(CopyDescriptors, DestinationRangesOfSizeZeroCopyNothing)
{
    Slots s(4);
    const Handle dst[] = {s.Dst(0), s.Dst(1)};
    const std::uint32_t zero[] = {0, 0};
    const Handle src[] = {s.Src(0)};
    EXPECT_FALSE(VANTO::CopyDescriptorRanges(2, dst, zero, 1, src, nullptr, kSampler));
    // Nothing to copy is settled before the start arrays are looked at.
    EXPECT_FALSE(VANTO::CopyDescriptorRanges(2, nullptr, zero, 1, nullptr, nullptr, kSampler));
    EXPECT_FALSE(VANTO::CopyDescriptorRanges(0, dst, nullptr, 1, src, nullptr, kSampler));
    // A null destination size array means one descriptor per range, so one is wanted here, but the
    // only source range is empty and nothing can be copied.
    EXPECT_FALSE(VANTO::CopyDescriptorRanges(1, dst, nullptr, 1, src, zero, kSampler));
    EXPECT_EQ(s.Held(), (std::vector<int>{0, 0, 0, 0}));
}

TEST(CopyDescriptors, ADestinationRangeOfThreeTakesThreeOneDescriptorSourceRanges)
{
    Slots s(4);
    const Handle dst[] = {s.Dst(1)};
    const std::uint32_t three[] = {3};
    const Handle src[] = {s.Src(3), s.Src(0), s.Src(2), s.Src(1)};
    // Without source sizes each start supplies one descriptor. Slots 1 to 3 take source slots 3, 0
    // and 2, seen as 4, 1 and 3; the fourth start is left over.
    EXPECT_TRUE(VANTO::CopyDescriptorRanges(1, dst, three, 4, src, nullptr, kSampler));
    EXPECT_EQ(s.Held(), (std::vector<int>{0, 4, 1, 3}));
}

TEST(CopyDescriptors, RangesOfBothSidesSplitEachOther)
{
    Slots s(8);
    const Handle dst[] = {s.Dst(0), s.Dst(5)};
    const std::uint32_t dstSizes[] = {3, 2};
    const Handle src[] = {s.Src(2), s.Src(0), s.Src(4)};
    const std::uint32_t srcSizes[] = {2, 0, 4};   // an empty range between two
    // The source sequence is slots 2, 3, then 4 to 7, and the destination sequence is slots 0 to
    // 2, then 5 and 6. The copy therefore breaks into runs of 2, 1 and 2, and the last source
    // descriptor stays unused.
    EXPECT_TRUE(VANTO::CopyDescriptorRanges(2, dst, dstSizes, 3, src, srcSizes, kSampler));
    EXPECT_EQ(s.Held(), (std::vector<int>{3, 4, 5, 0, 0, 6, 7, 0})) << "ends with the destination ranges";
}

TEST(CopyDescriptors, SourceRangesIntoOneDescriptorDestinations)
{
    Slots s(4);
    const Handle dst[] = {s.Dst(3), s.Dst(0), s.Dst(2)};
    const std::uint32_t srcSizes[] = {0, 3};   // a leading empty range is skipped
    const Handle srcStarts[] = {s.Src(3), s.Src(0)};
    // The three descriptors of the second source range scatter to slots 3, 0 and 2 in that order,
    // so slot 0 ends up with the value 2.
    EXPECT_TRUE(VANTO::CopyDescriptorRanges(3, dst, nullptr, 2, srcStarts, srcSizes, kSampler));
    EXPECT_EQ(s.Held(), (std::vector<int>{2, 0, 3, 1}));
}

TEST(CopyDescriptors, InvalidArguments)
{
    Slots s(2);
    const Handle dst[] = {s.Dst(0), Handle{0}};
    const Handle src[] = {s.Src(0), s.Src(1)};
    // A null start array is an error as soon as there is something to copy, unlike in the calls
    // with zero sizes.
    ExpectInvalid([&] { VANTO::CopyDescriptorRanges(1, nullptr, nullptr, 1, src, nullptr, kSampler); });
    ExpectInvalid([&] { VANTO::CopyDescriptorRanges(1, dst, nullptr, 1, nullptr, nullptr, kSampler); });
    ExpectInvalid([&] { VANTO::CopyDescriptorRanges(1, dst, nullptr, 1, src, nullptr, 4); });
    // A null start further on stops the copy there; what came before it is copied.
    ExpectInvalid([&] { VANTO::CopyDescriptorRanges(2, dst, nullptr, 2, src, nullptr, kSampler); });
    // A failed range copy is not undone, so a caller cannot assume that the destination is
    // unchanged after the exception.
    EXPECT_EQ(s.Held(), (std::vector<int>{1, 0}));
    // The single run checks its handles even for a count of 0, whereas the range copy returns
    // early when there is nothing to copy.
    ExpectInvalid([&] { VANTO::CopyDescriptorRun(0, Handle{0}, src[0], kSampler); });
    ExpectInvalid([&] { VANTO::CopyDescriptorRun(1, dst[0], src[0], 9); });
}

TEST(CopyDescriptorsSimple, CopiesCountDescriptorsOfTheTypesSize)
{
    for (std::uint32_t type : {0u, 1u, 2u, 3u}) {
        const std::size_t size = std::array<std::size_t, 4>{64, 16, 78, 184}[type];
        // The source has a fourth descriptor, so copying one too many would stay in bounds and
        // show up: its first byte is 193, 49, 235 or 41 for the four sizes, never the fill value
        // 0xEE (238).
        std::vector<unsigned char> from(4 * size), to(5 * size, 0xEE);
        std::iota(from.begin(), from.end(), 1);
        VANTO::CopyDescriptorRun(3, {reinterpret_cast<std::size_t>(to.data())},
                                 {reinterpret_cast<std::size_t>(from.data())}, type);
        EXPECT_EQ(std::memcmp(to.data(), from.data(), 3 * size), 0) << type;
        EXPECT_EQ(to[3 * size], 0xEE) << "nothing behind the run";
    }
}

TEST(CopyDescriptorsSimple, OverlappingRunsMove)
{
    // Slots 3 to 6 move by one slot, where most of the run overlaps, and by three, where one slot
    // does. The largest shift ends in slot 9, the last of the heap.
    for (int shift : {1, -1, 3, -3}) {
        std::vector<unsigned char> heap(10 * kSize);
        std::iota(heap.begin(), heap.end(), 0);
        // The move overwrites part of its own source, so the result has to be compared with a copy
        // taken beforehand.
        const std::vector<unsigned char> before = heap;
        const std::size_t from = 3 * kSize;
        const std::size_t to = from + shift * std::ptrdiff_t(kSize);
        VANTO::CopyDescriptorRun(4, {reinterpret_cast<std::size_t>(&heap[to])},
                                 {reinterpret_cast<std::size_t>(&heap[from])}, kSampler);
        EXPECT_EQ(std::memcmp(&heap[to], &before[from], 4 * kSize), 0) << shift;
    }
}

}  // namespace

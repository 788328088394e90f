#include "core/Exception.h"
#include "entry/device/ThreadRequests.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using VANTO::ApplicationInputElement;
using VANTO::ConvertInputElements;
using VANTO::kAppendAligned;
namespace Kind = VANTO::ThreadRequestKind;

// Any non-null pointer serves: the consumers only test the device for null.
const VANTO::Device* const kSomeDevice = reinterpret_cast<const VANTO::Device*>(16);

ApplicationInputElement Element(std::uint32_t format, std::uint32_t slot, std::uint32_t offset = kAppendAligned)
{
    return {0, 0, format, slot, offset, 0, 0};
}

struct LayoutCase {
    const char* name;
    std::vector<ApplicationInputElement> elements;
    std::vector<std::uint32_t> offsets;
};

// DXGI formats by element size: 2 = 16 bytes, 41 = 4, 16 = 8, 61 = 1, 54 = 2, 6 = 12, 0 = unknown.
TEST(ThreadRequest, ConvertedOffsetsFollowSizesAlignmentAndSlots)
{
    const LayoutCase cases[] = {
        {"16, 4, 8 appended", {Element(2, 0), Element(41, 0), Element(16, 0)}, {0, 16, 20}},
        {"2 bytes behind 1 byte", {Element(61, 0), Element(54, 0)}, {0, 2}},
        {"explicit 100, then 4 appended", {Element(41, 0, 100), Element(41, 0)}, {100, 104}},
        {"slots count apart", {Element(2, 0), Element(41, 1), Element(41, 0), Element(16, 1)}, {0, 0, 16, 4}},
        {"12 bytes, then 1 and 4", {Element(6, 3), Element(61, 3), Element(41, 3)}, {0, 12, 16}},
        {"an unknown format takes no room and resets the offset", {Element(41, 0), Element(0, 0), Element(41, 0)},
         {0, 0, 0}},
        {"slot 31 is the last", {Element(41, 31), Element(41, 31)}, {0, 4}},
    };
    for (const LayoutCase& c : cases) {
        const auto result = ConvertInputElements(c.elements.data(), std::uint32_t(c.elements.size()));
        ASSERT_EQ(result.count, c.elements.size()) << c.name;
        for (std::uint32_t i = 0; i < result.count; ++i) {
            EXPECT_EQ(result.elements[i].AlignedByteOffset, c.offsets[i]) << c.name << ", element " << i;
            EXPECT_EQ(result.elements[i].InputRegister, i) << c.name;
            EXPECT_EQ(result.elements[i].InputSlot, c.elements[i].inputSlot) << c.name;
            EXPECT_EQ(result.elements[i].Format, c.elements[i].format) << c.name;
        }
    }
}

TEST(ThreadRequest, SlotOf32OrMoreIsRejected)
{
    const ApplicationInputElement elements[] = {Element(41, 0), Element(41, 32)};
    try {
        ConvertInputElements(elements, 2);
        FAIL() << "slot 32 accepted";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), VANTO::E_INVALIDARG);
    }
}

TEST(ThreadRequest, ElementSizesByFormat)
{
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 16}, {4, 16}, {5, 12}, {8, 12}, {9, 8},  {22, 8},
                                                             {23, 4}, {47, 4}, {48, 2}, {59, 2},  {60, 1}, {65, 1},
                                                             {66, 8}, {67, 4}, {70, 8}, {73, 16}, {79, 8}, {82, 16},
                                                             {85, 2}, {87, 4}, {88, 4}, {89, 0},  {0, 0},  {200, 0}};
    for (auto [format, size] : sizes) {
        EXPECT_EQ(VANTO::InputElementSize(format), size) << "format " << format;
    }
}

// A request record in an extension heap's memory, elements at `arrayOffset` behind byte 32.
class RequestRecord {
public:
    explicit RequestRecord(std::size_t bytes = 512) : memory_(bytes, 0) {}

    void Set32(std::uint32_t offset, std::uint32_t value) { std::memcpy(&memory_[offset], &value, 4); }
    std::uint32_t Get32(std::uint32_t offset) const
    {
        std::uint32_t v;
        std::memcpy(&v, &memory_[offset], 4);
        return v;
    }
    void ElementLayout(std::uint32_t kind, const std::vector<ApplicationInputElement>& elements,
                       std::uint32_t arrayOffset = 64)
    {
        Set32(0, kind);
        Set32(36, arrayOffset);
        Set32(40, std::uint32_t(elements.size()));
        if (!elements.empty()) {
            std::memcpy(&memory_[32 + arrayOffset], elements.data(), elements.size() * sizeof(ApplicationInputElement));
        }
    }
    void Queue(std::uint32_t kind, std::uint32_t value)
    {
        Set32(0, kind);
        Set32(36, value);
    }
    void Park() { VANTO::ParkThreadRequest(memory_.data(), memory_.size()); }
    bool Pending() const { return VANTO::PendingThreadRequest().record == memory_.data(); }
    std::uint8_t* Data() { return memory_.data(); }
    std::size_t Size() const { return memory_.size(); }

private:
    std::vector<std::uint8_t> memory_;
};

class ThreadRequests : public testing::Test {
protected:
    void TearDown() override { VANTO::ClearThreadRequest(); }
    RequestRecord record;
};

TEST_F(ThreadRequests, ElementLayoutRequestIsTakenOnceWithoutChangingTheRecord)
{
    for (std::uint32_t kind : {Kind::ElementLayout, Kind::ElementLayoutAlt}) {
        record.ElementLayout(kind, {Element(2, 0), Element(41, 0)});
        record.Park();
        VANTO::ConvertedElementLayout result;
        ASSERT_TRUE(VANTO::TakeElementLayoutRequest(kSomeDevice, result)) << kind;
        EXPECT_EQ(result.count, 2u);
        EXPECT_EQ(result.elements[1].AlignedByteOffset, 16u);
        EXPECT_FALSE(record.Pending());
        EXPECT_EQ(record.Get32(36), 64u) << "the array offset stays an offset";
        EXPECT_FALSE(VANTO::TakeElementLayoutRequest(kSomeDevice, result));
    }
}

TEST_F(ThreadRequests, RequestsThatAreNotTakenStayParked)
{
    VANTO::ConvertedElementLayout result;
    record.ElementLayout(Kind::ElementLayout, {});
    record.Park();
    EXPECT_FALSE(VANTO::TakeElementLayoutRequest(kSomeDevice, result)) << "count 0";
    EXPECT_TRUE(record.Pending());

    record.ElementLayout(Kind::ElementLayout, {Element(41, 0)});
    EXPECT_FALSE(VANTO::TakeElementLayoutRequest(nullptr, result)) << "no device";
    EXPECT_TRUE(record.Pending());

    std::uint32_t value = 7;
    EXPECT_FALSE(VANTO::TakeCommandQueueRequest(value)) << "an element layout is not a queue's";
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(record.Pending());

    record.Queue(Kind::CommandQueueAlt, 255);
    EXPECT_FALSE(VANTO::TakeElementLayoutRequest(kSomeDevice, result)) << "a queue's is not an element layout";
    EXPECT_EQ(result.elements, nullptr);
    EXPECT_TRUE(VANTO::TakeCommandQueueRequest(value));
    EXPECT_EQ(value, 255u);
    EXPECT_FALSE(record.Pending());

    record.Queue(Kind::Resource, 1);
    record.Park();
    EXPECT_FALSE(VANTO::TakeCommandQueueRequest(value));
    EXPECT_TRUE(record.Pending()) << "the resource kind belongs to resource creation";
}

TEST_F(ThreadRequests, MalformedElementLayoutRequestsFailOnce)
{
    struct Case {
        const char* name;
        std::uint32_t arrayOffset;
        std::uint32_t count;
        std::uint32_t slot;
    };
    const Case cases[] = {
        {"no array offset", 0, 1, 0},
        {"array past the heap's memory", 400, 4, 0},
        {"count that overflows the array's size", 64, 0x10000000, 0},
        {"input slot 32", 64, 1, 32},
    };
    for (const Case& c : cases) {
        record.ElementLayout(Kind::ElementLayout, {Element(41, c.slot)}, c.arrayOffset == 0 ? 64 : c.arrayOffset);
        record.Set32(36, c.arrayOffset);
        record.Set32(40, c.count);
        record.Park();
        VANTO::ConvertedElementLayout result;
        try {
            VANTO::TakeElementLayoutRequest(kSomeDevice, result);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const VANTO::Exception& e) {
            EXPECT_EQ(e.Result(), VANTO::E_INVALIDARG) << c.name;
        }
        EXPECT_FALSE(record.Pending()) << c.name;
    }
}

TEST_F(ThreadRequests, ARequestIsSeenOnlyByItsThread)
{
    record.Queue(Kind::CommandQueue, 3);
    record.Park();
    bool seenElsewhere = true;
    std::thread([&] { seenElsewhere = bool(VANTO::PendingThreadRequest()); }).join();
    EXPECT_FALSE(seenElsewhere);
    EXPECT_TRUE(record.Pending());
}

TEST_F(ThreadRequests, HeapTeardownClearsEveryThreadsRecordInsideIt)
{
    RequestRecord other;
    std::vector<std::thread> threads;
    std::vector<int> states(4, -1);   // 1: still parked after the teardown
    std::mutex mutex;
    std::condition_variable changed;
    int parked = 0;
    bool cleared = false;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            // Even threads park inside the torn-down memory, odd ones in other memory.
            RequestRecord& mine = i % 2 == 0 ? record : other;
            const std::uint8_t* at = mine.Data() + 64 * i;
            VANTO::ParkThreadRequest(at, 64);
            std::unique_lock lock(mutex);
            ++parked;
            changed.notify_all();
            changed.wait(lock, [&] { return cleared; });
            states[i] = VANTO::PendingThreadRequest().record == at ? 1 : 0;
        });
    }
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return parked == 4; });
    }
    record.Park();
    VANTO::ClearThreadRequestsIn(record.Data(), record.Size());
    {
        std::lock_guard lock(mutex);
        cleared = true;
    }
    changed.notify_all();
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_FALSE(record.Pending());
    EXPECT_EQ(states, (std::vector<int>{0, 1, 0, 1}));
}

}  // namespace

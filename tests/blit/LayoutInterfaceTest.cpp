// The layout library's operations the blit engine calls: their places in the library's interfaces,
// and what the library stand-in answers (and counts) for them.
#include "BlitDoubles.h"

#include "entry/AdapterRecord.h"
#include "platform/kernel/Module.h"
#include "platform/runtime/AdapterInfoBlock.h"
#include "platform/siblings/ztdlmx32/LayoutStandIn.h"
#include "resources/LayoutLibrary.h"
#include "resources/LayoutObjects.h"
#include "resources/LayoutRequest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace VANTO;
namespace layout = platform::siblings::layout;

// Records which slot a call arrived at.
class SlotClient final : public LayoutClient {
public:
    // Number of the slot whose override ran last, 0 before the first call. Each override stores
    // the position its method must have in the client's method table.
    unsigned lastCall = 0;

    std::uint32_t* GetCachePolicyForUsage(std::uint32_t* r, const void*, std::uint32_t) override
    {
        lastCall = 3;
        return r;
    }
    std::uint32_t* GetCachePolicyForResource(std::uint32_t* r, const ResourceInfo*) override
    {
        lastCall = 4;
        return r;
    }
    std::uint8_t QueryAddressTypeFlag(std::uint32_t, std::uint32_t, void*) override
    {
        lastCall = 13;
        return 0;
    }
    bool IsPlanarFormat(std::uint32_t) override
    {
        lastCall = 19;
        return false;
    }
    bool IsBlockCompressedFormat(std::uint32_t) override
    {
        lastCall = 20;
        return false;
    }
    std::uint32_t GetSurfaceFormat(std::uint32_t) override
    {
        lastCall = 21;
        return 0;
    }
};

// Fetches a method directly from the object's method table, so a declaration that has moved shows
// up as a different method running. It needs the table pointer to be the object's first word. The
// caller has to spell out the whole signature and pass the object itself as the first argument, as
// a member call would.
template <typename Fn, typename Object>
Fn Slot(Object& object, unsigned slot)
{
    void** table = *reinterpret_cast<void***>(&object);
    return reinterpret_cast<Fn>(table[slot]);
}

TEST(LayoutInterfaces, ClientOperationsSitAtTheLibrarysSlots)
{
    SlotClient client;
    std::uint32_t value = 0;
    Slot<std::uint32_t* (*)(LayoutClient*, std::uint32_t*, const void*, std::uint32_t)>(client, 3)(&client, &value,
                                                                                                   nullptr, 73);
    EXPECT_EQ(client.lastCall, 3u);
    Slot<std::uint32_t* (*)(LayoutClient*, std::uint32_t*, const ResourceInfo*)>(client, 4)(&client, &value, nullptr);
    EXPECT_EQ(client.lastCall, 4u);
    Slot<std::uint8_t (*)(LayoutClient*, std::uint32_t, std::uint32_t, void*)>(client, 13)(&client, 1, 16, &value);
    EXPECT_EQ(client.lastCall, 13u);
    // The three format queries take the same arguments, so one function type reaches them all.
    // Their results are dropped and only lastCall is compared, which is why the two bool queries
    // can go through it as well.
    for (const unsigned slot : {19u, 20u, 21u}) {
        Slot<std::uint32_t (*)(LayoutClient*, std::uint32_t)>(client, slot)(&client, 0);
        EXPECT_EQ(client.lastCall, slot);
    }
}

TEST(LayoutInterfaces, LayoutOperationsSitAtTheLibrarysSlots)
{
    // The stored values equal the slot numbers expected to return them: an answer of 23 shows that
    // slot 23 reads the mip heights and not the widths or depths.
    auto object = test::MakeLayout({});
    object->sliceRows = 11;
    object->mipWidths = {22};
    object->mipHeights = {23};
    object->mipDepths = {24};
    const ResourceInfo* info = object.get();
    EXPECT_EQ((Slot<std::uint32_t (*)(const ResourceInfo*)>(*object, 11)(info)), 11u);
    LayoutOffsetRequest request{};
    request.requestBits = 1;
    object->offsets.renderOffset = 0x1200;
    Slot<void (*)(const ResourceInfo*, LayoutOffsetRequest*)>(*object, 12)(info, &request);
    EXPECT_EQ(request.renderOffset, 0x1200u);
    for (const unsigned slot : {22u, 23u, 24u}) {
        EXPECT_EQ((Slot<std::uint32_t (*)(const ResourceInfo*, std::uint32_t)>(*object, slot)(info, 0)), slot);
    }
}

class LayoutStandIn : public testing::Test {
protected:
    // The binding is built from *record_, so record_ must stay declared before library_. The
    // counter function is then looked up by name in the binding's own module, so it reports on the
    // same library instance that Client() talks to.
    LayoutStandIn() : record_(Record()), library_(*record_, false)
    {
        calls_ = reinterpret_cast<layout::OperationCallsFn>(
            platform::GetProcAddress(library_.Module(), layout::kOperationCallsEntry));
    }

    static std::unique_ptr<AdapterRecord> Record()
    {
        std::vector<std::uint8_t> bytes(AdapterRecord::kSize);
        platform::runtime::AdapterRecordView(bytes.data()).ApplyRyl9Defaults();
        return std::make_unique<AdapterRecord>(bytes.data());
    }

    LayoutClient& Client() { return *library_.Client(); }
    int Calls(std::uint32_t operation) { return calls_(operation); }

    std::unique_ptr<AdapterRecord> record_;
    LayoutLibraryBinding library_;
    layout::OperationCallsFn calls_ = nullptr;
};

TEST_F(LayoutStandIn, AnswersTheBlitOperationsDeterministicallyAndCountsThem)
{
    // Calls() goes through this pointer unchecked, so a failed lookup has to end the test here.
    ASSERT_NE(calls_, nullptr);
    LayoutRequest request{};
    request.resourceType = 2;
    request.formatCode = 0x1C;
    request.usageCode = 43;
    request.width = 64;
    request.height = 16;
    request.depth = request.arraySize = 1;
    request.sampleCount = 1;
    ResourceInfo* info = CreateLayoutObject(&Client(), request);
    ASSERT_NE(info, nullptr);
    // Each level halves the size and stops at 1: 64 >> 2 is 16 and 16 >> 2 is 4, while 16 >> 9
    // would be 0 and is answered as 1.
    EXPECT_EQ(info->GetMipWidth(2), 16u);
    EXPECT_EQ(info->GetMipHeight(2), 4u);
    EXPECT_EQ(info->GetMipHeight(9), 1u);
    EXPECT_EQ(info->GetMipDepth(1), 1u);

    // The counters are compared as differences, so calls counted before this point do not matter.
    const int before[] = {Calls(3), Calls(4), Calls(13), Calls(19), Calls(20), Calls(21)};
    std::uint32_t value = 0;
    EXPECT_EQ(*Client().GetCachePolicyForUsage(&value, nullptr, 73), layout::CacheValueFor(73));
    // The answer follows usageCode 43 from the request the layout was made with, so it differs
    // from the one for usage 73 above.
    EXPECT_EQ(*Client().GetCachePolicyForResource(&value, info), layout::CacheValueFor(43));
    std::uint32_t scratch = 0;
    EXPECT_EQ(Client().QueryAddressTypeFlag(1, 16, &scratch), layout::kAddressTypeAnswer);
    EXPECT_EQ(Client().QueryAddressTypeFlag(2, 16, &scratch), 0);
    EXPECT_FALSE(Client().IsPlanarFormat(0x1C));
    EXPECT_TRUE(Client().IsBlockCompressedFormat(320));
    EXPECT_FALSE(Client().IsBlockCompressedFormat(378));   // packed two-pixel elements are not blocks
    EXPECT_EQ(Client().GetSurfaceFormat(0xD7), 0xD7u);
    EXPECT_EQ(Client().GetSurfaceFormat(0x2D7), 0x10D7u);
    const int after[] = {Calls(3), Calls(4), Calls(13), Calls(19), Calls(20), Calls(21)};
    // Calls made between the two snapshots, in the order of the slots listed there: the address
    // type, block compression and surface format queries ran twice, the others once.
    const int made[] = {1, 1, 2, 1, 2, 2};
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(after[i] - before[i], made[i]) << layout::kCountedOperations[i];
    }
    EXPECT_EQ(Calls(30), -1);   // not a counted operation
    Client().DestroyLayout(info);
}

}  // namespace

// Vendor extension records written into an extension heap's mapped memory and handed over by its unmap:
// the requests they park are taken by the next create of their kind on the same thread.
#include "ResourceFixture.h"

#include "commands/CommandQueue.h"
#include "entry/device/ThreadRequests.h"
#include "pipeline/StateObjects.h"
#include "platform/ddi/ChildArgs.h"
#include "resources/ExtensionHeap.h"

#include <cstring>

namespace restest {
namespace {

// The width's bit 63 makes the heap an extension heap.
constexpr std::uint64_t kExtensionMarker = 0x8000000000000000ull;

// A test writes its payload into the mapped heap with Set32, then calls Request, which adds the
// header and unmaps the heap. The driver answers in the record itself, where Result reads it, and
// an accepted request stays parked on the thread until a create takes it.
class ExtensionRequests : public ResourceFixture {
protected:
    void SetUp() override
    {
        Open();
        MakeCommitted(heap, BufferDesc(kExtensionMarker | 0x1000), 0x10000, 2);
        // A failed ASSERT here makes the test framework skip the test body, so record is not used
        // while null; TearDown still runs.
        ASSERT_EQ(Call<sh::MapHeap>(57, ddi::D3D12DDI_HHEAP{heap.heap.Address()}, &data), S_OK);
        record = static_cast<std::uint8_t*>(data);
    }
    void TearDown() override
    {
        // A parked request belongs to the thread, not to the heap or fixture, so one left behind
        // could be taken by a create in a later test.
        VANTO::ClearThreadRequest();
        // The heap may be gone already, as after the test that destroys it itself.
        if (heap.heap.Object() != nullptr) {
            DestroyCommitted(heap);
        }
    }

    void Set32(std::uint32_t offset, std::uint32_t value) { std::memcpy(record + offset, &value, 4); }
    std::uint32_t Result() const
    {
        std::uint32_t v;
        // The answer is read through the pointer obtained in SetUp although the heap has been
        // unmapped by then, and tests call Request again without a new map.
        std::memcpy(&v, record + 28, 4);
        return v;
    }
    // A request record at the heap's start, handed over by an unmap.
    void Request(std::uint32_t kind, std::uint32_t size)
    {
        // The header is the kind at byte 0, twenty characters at 4 to 23 copied without a
        // terminator, the size at 24 and the result at 28. Payload words start after it and must
        // be written before this call, since the unmap processes the record at once.
        Set32(0, kind);
        std::memcpy(record + 4, "DX12ORVXRESCEXTNFU02", 20);
        Set32(24, size);
        // No test expects this value, so a result that the driver failed to write cannot pass for
        // an answer.
        Set32(28, 0xFFFFFFFF);
        Call<sh::UnmapHeap>(58, ddi::D3D12DDI_HHEAP{heap.heap.Address()});
    }

    Committed heap;
    void* data = nullptr;
    std::uint8_t* record = nullptr;
};

TEST_F(ExtensionRequests, AQueueRequestMarksTheNextQueueOfTheThread)
{
    // The word at byte 36 comes back as the queue's submission flag selector; a size of 40 is just
    // enough to cover it.
    Set32(36, 255);
    Request(VANTO::ThreadRequestKind::CommandQueueAlt, 40);
    ASSERT_EQ(Result(), 0u);
    HandleMemory queue;
    const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0050 args{1, 1, 0};
    ASSERT_EQ(Call<sh::CreateCommandQueue>(27, &args, ddi::D3D12DDI_HCOMMANDQUEUE{queue.Address()},
                                           ddi::D3D12DDI_HRTCOMMANDQUEUE{nullptr}),
              S_OK);
    EXPECT_EQ(static_cast<VANTO::CommandQueue*>(queue.Object())->SubmissionFlagSelector(), 255u);
    // Creating the queue used the request up, so a second queue on this thread would not be
    // marked.
    EXPECT_FALSE(VANTO::PendingThreadRequest());
    Call<sh::DestroyCommandQueue>(28, ddi::D3D12DDI_HCOMMANDQUEUE{queue.Address()});
    EXPECT_TRUE(Reported().empty());
}

TEST_F(ExtensionRequests, AnElementLayoutRequestTakesThePlaceOfTheDdisElements)
{
    // Two appended elements in slot 1: a 12-byte and a 4-byte one.
    Set32(36, 160);
    Set32(40, 2);
    const VANTO::ApplicationInputElement elements[2] = {{0, 0, 6, 1, VANTO::kAppendAligned, 0, 0},
                                                        {0, 0, 41, 1, VANTO::kAppendAligned, 0, 0}};
    // The offset 160 stored at byte 36 counts from byte 32, so the elements start at byte 192,
    // past the 188 bytes the record declares. Request rewrites just the first 32 bytes, so they
    // survive both calls below.
    std::memcpy(record + 32 + 160, elements, sizeof elements);
    Request(VANTO::ThreadRequestKind::ElementLayout, 187);
    EXPECT_EQ(Result(), std::uint32_t(VANTO::E_OUTOFMEMORY)) << "a kind-2 record is at least 188 bytes";
    EXPECT_FALSE(VANTO::PendingThreadRequest());
    Request(VANTO::ThreadRequestKind::ElementLayout, 188);
    EXPECT_EQ(Result(), 0u);

    HandleMemory layout;
    // The DDI passes one element in slot 0; finding two elements in slot 1 afterwards proves that
    // the record's list replaced it.
    const ddi::D3D12DDIARG_INPUT_ELEMENT_DESC element{0, 0, 2, 0, 0, 0};
    const ddi::D3D12DDIARG_CREATEELEMENTLAYOUT args{&element, 1};
    Call<sh::CreateElementLayout>(4, &args, ddi::D3D12DDI_HELEMENTLAYOUT{layout.Address()});
    const auto* object = static_cast<VANTO::ElementLayout*>(layout.Object());
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->elements.size(), 2u);
    EXPECT_EQ(object->elements[0].InputSlot, 1u);
    // The first element starts at 0 and takes 12 bytes, so the appended second one lands at 12.
    EXPECT_EQ(object->elements[1].AlignedByteOffset, 12u);
    Call<sh::DestroyElementLayout>(5, ddi::D3D12DDI_HELEMENTLAYOUT{layout.Address()});
    EXPECT_TRUE(Reported().empty());
}

TEST_F(ExtensionRequests, AnInvalidKindIsReportedThroughTheUnmap)
{
    Request(9, 200);
    EXPECT_EQ(Result(), std::uint32_t(VANTO::E_INVALIDARG));
    EXPECT_EQ(Reported(), std::vector<std::uint32_t>{std::uint32_t(VANTO::E_INVALIDARG)});
    Request(14, 200);
    EXPECT_EQ(Result(), std::uint32_t(VANTO::E_OUTOFMEMORY));
    // The single entry is the one kind 9 left; kind 14 set a result in the record but added no
    // report.
    EXPECT_EQ(Reported().size(), 1u) << "a refused kind reports nothing";
}

TEST_F(ExtensionRequests, TheHeapsTeardownLeavesNoRecordParked)
{
    Set32(36, 255);
    Request(VANTO::ThreadRequestKind::CommandQueue, 40);
    // Without this check the last one could pass simply because nothing had been parked.
    ASSERT_TRUE(VANTO::PendingThreadRequest());
    DestroyCommitted(heap);
    EXPECT_FALSE(VANTO::PendingThreadRequest());
}

}  // namespace
}  // namespace restest

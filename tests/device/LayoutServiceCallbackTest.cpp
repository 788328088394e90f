// The layout library's service callback against a real device: operation records as the library builds
// them, the caller's update batch, and the translation-table manager of the layout stand-in.
#include "DeviceFixture.h"

#include "entry/LayoutServiceCallback.h"
#include "resources/LayoutClient.h"
#include "resources/LayoutRequest.h"
#include "resources/ResourceInfo.h"

#include <cstring>

namespace test {
namespace {

using VANTO::GpuVaOperationType;
using VANTO::LayoutServiceOperation;

// An operation record of the library's layout.
class OperationRecord {
public:
    // Fills the fields shared by the operations: 2 at offset 8, 19 at 16, the operation code at 24
    // and the context pointer at 32. The callback refuses a map with another value in either of
    // the first two. Bytes that are not set stay zero.
    explicit OperationRecord(LayoutServiceOperation code, const VANTO::LayoutServiceContext* context)
    {
        Set<std::uint32_t>(8, 2);
        Set<std::uint32_t>(16, 19);
        Set<std::uint32_t>(24, static_cast<std::uint32_t>(code));
        Set<const void*>(32, context);
    }
    // Writes as many bytes as T has, so callers name the type to fix the width of the field. The
    // offset plus that width has to stay within the 112 bytes. Returning the record lets the calls
    // be chained.
    template <typename T>
    OperationRecord& Set(std::uint32_t offset, T value)
    {
        std::memcpy(bytes_ + offset, &value, sizeof value);
        return *this;
    }
    // The request points into this record, which has to outlive it. A smaller size can be given to
    // present the record as cut short.
    VANTO::LayoutServiceRequest Request(VANTO::Device& device, std::uint32_t size = sizeof(bytes_)) const
    {
        return {&device, 0, bytes_, size};
    }

private:
    std::uint8_t bytes_[112] = {};
};

class LayoutServiceCallbackTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        handle = CreateDevice();
        device = &DeviceOf(*handle);
        batch = std::make_unique<VANTO::GpuVaUpdateBatch>();
        // The zeroed counts are what makes the batch start out empty.
        std::memset(batch.get(), 0, sizeof *batch);
        // The first word comes back as the context of the submissions when the batch is flushed;
        // the second is the batch the callback queues into.
        context = {0x5150, batch.get()};
    }

    // The mapped address is base plus offset, and offset plus size has to stay within limit. The
    // fixed values are there to be found again in the queued operation: 0x77 as the allocation,
    // 0x3000 as the offset into it and 0xFEED as the value stored beside it.
    OperationRecord Map(std::uint64_t base, std::uint64_t offset, std::uint64_t size, std::uint64_t limit,
                        std::uint32_t bucket = 0)
    {
        OperationRecord record(LayoutServiceOperation::Map, &context);
        record.Set<std::uint32_t>(40, 0x77).Set<std::uint64_t>(48, 0x3000).Set<std::uint64_t>(56, base);
        record.Set<std::uint64_t>(64, limit).Set<std::uint64_t>(72, offset).Set<std::uint64_t>(80, size);
        record.Set<std::uint32_t>(88, bucket).Set<std::uint64_t>(96, 0xFEED);
        return record;
    }

    VANTO::HRESULT Call(const OperationRecord& record)
    {
        // The first argument is a made-up handle, which the escape test looks for in what reaches
        // the kernel.
        const VANTO::LayoutServiceRequest request = record.Request(*device);
        return VANTO::LayoutLibraryServiceCallback(reinterpret_cast<void*>(0xAD), &request);
    }

    platform::siblings::layout::TranslationTablesStandIn& Manager() { return TranslationTablesOf(*device); }

    std::unique_ptr<rt::RuntimeDevice> handle;
    VANTO::Device* device = nullptr;
    std::unique_ptr<VANTO::GpuVaUpdateBatch> batch;
    VANTO::LayoutServiceContext context{};
};

TEST_F(LayoutServiceCallbackTest, QueuesMapUnmapAndCopyInTheNamedBucket)
{
    // Goes to bucket 0 by default and maps 0x100000000 + 0x2000 = 0x100002000. The unmap and the
    // copy name bucket 1 at offset 64, so the counts end as 1 and 2.
    ASSERT_EQ(Call(Map(0x100000000, 0x2000, 0x1000, 0x10000)), VANTO::S_OK);
    OperationRecord unmap(LayoutServiceOperation::Unmap, &context);
    unmap.Set<std::uint64_t>(48, 0xABC000).Set<std::uint64_t>(56, 0x2000).Set<std::uint32_t>(64, 1);
    ASSERT_EQ(Call(unmap), VANTO::S_OK);
    OperationRecord copy(LayoutServiceOperation::Copy, &context);
    copy.Set<std::uint64_t>(40, 0x1000).Set<std::uint64_t>(48, 0x800).Set<std::uint64_t>(56, 0x9000);
    copy.Set<std::uint32_t>(64, 1);
    ASSERT_EQ(Call(copy), VANTO::S_OK);

    ASSERT_EQ(batch->counts[0], 1u);
    ASSERT_EQ(batch->counts[1], 2u);
    const VANTO::GpuVaOperation& map = batch->operations[0][0];
    EXPECT_EQ(map.type, GpuVaOperationType::Map);
    EXPECT_EQ(map.map.baseAddress, 0x100002000u);
    EXPECT_EQ(map.map.size, 0x1000u);
    EXPECT_EQ(map.map.allocation, 0x77u);
    EXPECT_EQ(map.map.allocationOffset, 0x3000u);
    EXPECT_EQ(map.map.allocationSize, 0x1000u);
    EXPECT_EQ(batch->values[0][0], 0xFEEDu);
    EXPECT_EQ(batch->contexts[0][0], reinterpret_cast<std::uintptr_t>(&context));
    EXPECT_EQ(batch->operations[1][0].type, GpuVaOperationType::Unmap);
    EXPECT_EQ(batch->operations[1][0].unmap.protection, 4u);
    EXPECT_EQ(batch->operations[1][1].copy.destinationAddress, 0x9000u);
    // Queuing alone submits nothing; that takes a flush or a full bucket.
    EXPECT_TRUE(Manager().Submissions().empty());

    // Both buckets go, each with the next fence value and the context's first word.
    ASSERT_EQ(VANTO::FlushLayoutRequestBatch(*batch, *device, context.submissionWord), VANTO::S_OK);
    const auto submissions = Manager().Submissions();
    ASSERT_EQ(submissions.size(), 2u);
    EXPECT_EQ(submissions[0].count, 1u);
    EXPECT_EQ(submissions[1].count, 2u);
    EXPECT_EQ(submissions[0].context, 0x5150u);
    EXPECT_EQ(submissions[1].fenceValue, submissions[0].fenceValue + 1);
    EXPECT_TRUE(batch->Empty());
    // Flushing an empty batch succeeds and adds no submission.
    EXPECT_EQ(VANTO::FlushLayoutRequestBatch(*batch, *device, 0), VANTO::S_OK);
    EXPECT_EQ(Manager().Submissions().size(), 2u);
}

TEST_F(LayoutServiceCallbackTest, AFullBucketIsSubmittedBeforeTheNextMap)
{
    // Exactly fills bucket 0. The 1024th map does not submit it yet; the next one does, and then
    // becomes the first entry of the emptied bucket.
    for (std::uint32_t i = 0; i < 1024; ++i) {
        ASSERT_EQ(Call(Map(0x1000 * i, 0, 0x1000, 0x1000)), VANTO::S_OK);
    }
    EXPECT_TRUE(Manager().Submissions().empty());
    ASSERT_EQ(Call(Map(0xCAFE0000, 0, 0x1000, 0x1000)), VANTO::S_OK);
    const auto submissions = Manager().Submissions();
    ASSERT_EQ(submissions.size(), 1u);
    EXPECT_EQ(submissions[0].count, 1024u);
    EXPECT_EQ(submissions[0].first.map.baseAddress, 0u);
    EXPECT_EQ(batch->counts[0], 1u);
    EXPECT_EQ(batch->operations[0][0].map.baseAddress, 0xCAFE0000u);

    // A failing submission ends the request: the map that caused it is not queued.
    for (std::uint32_t i = 1; i < 1024; ++i) {
        ASSERT_EQ(Call(Map(0, 0, 0x1000, 0x1000)), VANTO::S_OK);
    }
    Manager().SetSubmitResult(VANTO::E_OUTOFMEMORY);
    EXPECT_EQ(Call(Map(0, 0, 0x1000, 0x1000)), VANTO::E_OUTOFMEMORY);
    // The failed submission leaves the 1024 queued operations in place.
    EXPECT_EQ(batch->counts[0], 1024u);
}

TEST_F(LayoutServiceCallbackTest, RefusedRequestsQueueNothing)
{
    struct Case {
        const char* name;
        OperationRecord record;
        VANTO::HRESULT expected;
    };
    // A context without a batch, as opposed to the case with no context at all.
    const VANTO::LayoutServiceContext noBatch{0, nullptr};
    // Two kinds of refusal: a range outside its limit or an unknown code is passed over with S_OK,
    // while a malformed record gives E_FAIL. In the first case 0x800 + 0x1000 = 0x1800 exceeds
    // 0x1000. In the second the 64-bit sum wraps round to 1, which would pass a plain comparison
    // with the limit.
    Case cases[] = {
        {"a map past its limit", Map(0, 0x800, 0x1000, 0x1000), VANTO::S_OK},
        {"a map whose offset plus size wraps", Map(0, ~std::uint64_t{0}, 2, 0x1000), VANTO::S_OK},
        {"kind 18", Map(0, 0, 0x1000, 0x1000).Set<std::uint32_t>(16, 18), VANTO::E_FAIL},
        {"format 3", Map(0, 0, 0x1000, 0x1000).Set<std::uint32_t>(8, 3), VANTO::E_FAIL},
        {"no batch", Map(0, 0, 0x1000, 0x1000).Set<const void*>(32, &noBatch), VANTO::E_FAIL},
        {"no context", Map(0, 0, 0x1000, 0x1000).Set<const void*>(32, nullptr), VANTO::E_FAIL},
        {"bucket 2", Map(0, 0, 0x1000, 0x1000, 2), VANTO::E_FAIL},
        {"an unknown code", OperationRecord(static_cast<LayoutServiceOperation>(5), &context), VANTO::S_OK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call(c.record), c.expected) << c.name;
    }
    // A record shorter than what its code reads.
    const OperationRecord map = Map(0, 0, 0x1000, 0x1000);
    // 96 bytes end just before the 8-byte value at offset 96, so the map is one field short.
    const VANTO::LayoutServiceRequest shortMap = map.Request(*device, 96);
    EXPECT_EQ(VANTO::LayoutLibraryServiceCallback(nullptr, &shortMap), VANTO::E_FAIL);
    EXPECT_TRUE(batch->Empty());
}

TEST_F(LayoutServiceCallbackTest, EscapeModeHandsTheRecordToTheKernel)
{
    // Changed after the device was created and still effective for the next call.
    GetAdapter().Record().SetU32(ddi::AdapterRecordField::AddressingWord, (1u << 20) | 1u);
    ASSERT_EQ(Call(Map(0x4000, 0, 0x1000, 0x1000)), VANTO::S_OK);
    EXPECT_TRUE(batch->Empty());
    const auto escapes = host.kmd.Escapes();
    ASSERT_EQ(escapes.size(), 1u);
    EXPECT_EQ(escapes[0].handle, reinterpret_cast<void*>(0xAD));
    EXPECT_EQ(escapes[0].device, device->RuntimeDeviceHandle());
    // The record is handed over whole, all 112 bytes. Byte 24 is the low byte of the operation
    // code, which is 2 for a map.
    ASSERT_EQ(escapes[0].privateData.size(), 112u);
    EXPECT_EQ(escapes[0].privateData[24], 2u);
}

TEST_F(LayoutServiceCallbackTest, ReservesAndReleasesARangeOfTheStandardSwizzleWindow)
{
    VANTO::LayoutRequest request{};
    request.resourceType = static_cast<std::uint32_t>(VANTO::LayoutResourceType::Buffer);
    request.formatCode = 0x145;
    request.width = 0x5000;
    request.height = 1;
    request.depth = 1;
    request.arraySize = 1;
    // The layout belongs to the test until DestroyLayout at the end. Both operations below carry
    // its address at offset 40, and the callback keeps the reserved address in it.
    VANTO::ResourceInfo* layout = device->GetLayoutClient()->CreateLayout(&request);
    ASSERT_NE(layout, nullptr);
    OperationRecord reserve(LayoutServiceOperation::ReserveRange, &context);
    reserve.Set<VANTO::ResourceInfo*>(40, layout);
    ASSERT_EQ(Call(reserve), VANTO::S_OK);
    const auto reservations = Manager().Reservations();
    ASSERT_EQ(reservations.size(), 1u);
    // The full window is given as the bounds of the reservation, and the layout ends up at its
    // lowest address.
    const rt::AddressRange window = rt::Ryl9AddressRanges()[5];
    EXPECT_EQ(reservations[0].context, &context);
    EXPECT_EQ(reservations[0].request.Size, 0x5000u);
    EXPECT_EQ(reservations[0].request.MinimumAddress, window.base);
    EXPECT_EQ(reservations[0].request.MaximumAddress, window.end);
    EXPECT_EQ(reservations[0].request.hPagingQueue, device->PagingQueue().handle);
    EXPECT_EQ(layout->ReservedAddress(), window.base);

    OperationRecord release(LayoutServiceOperation::ReleaseRange, &context);
    release.Set<VANTO::ResourceInfo*>(40, layout);
    ASSERT_EQ(Call(release), VANTO::S_OK);
    ASSERT_EQ(Manager().Releases().size(), 1u);
    // The stand-in's description of the layout carries a value (its size), so the manager is left to
    // find the range by the layout: address 0.
    EXPECT_EQ(Manager().Releases()[0].address, 0u);
    EXPECT_EQ(Manager().Releases()[0].size, 0x5000u);
    // Zero marks a layout without a reservation, which is why the second release below does not
    // reach the manager.
    EXPECT_EQ(layout->ReservedAddress(), 0u);
    // Nothing reserved: nothing to release.
    ASSERT_EQ(Call(release), VANTO::S_OK);
    EXPECT_EQ(Manager().Releases().size(), 1u);
    device->GetLayoutClient()->DestroyLayout(layout);
}

}  // namespace
}  // namespace test

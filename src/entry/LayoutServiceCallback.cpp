/*
 * Serves requests the layout library makes of the driver for GPU address ranges. The callback
 * validates the record, then either sends it to the kernel as an escape or passes it to
 * ServeLayoutOperation, which reserves or releases a range at once, or queues a map, unmap or
 * copy. Queued work gathers in the batch named by the request's context, one bucket at a time. A
 * full bucket is submitted when the next record needs room, so whoever owns the batch must call
 * FlushLayoutRequestBatch to send the remainder.
 */
#include "entry/LayoutServiceCallback.h"

#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "entry/device/DeviceHooks.h"
#include "resources/ResourceInfo.h"
#include "resources/TranslationTableManager.h"

#include <cstring>

namespace VANTO {

namespace {

// The operation record, by byte offset.
constexpr std::uint32_t kFormatWord = 8;     // must be 2
constexpr std::uint32_t kKindWord = 16;      // must be 19
constexpr std::uint32_t kFormat = 2;
constexpr std::uint32_t kKind = 19;
constexpr std::uint32_t kCodeWord = 24;
constexpr std::uint32_t kContextWord = 32;
constexpr std::uint32_t kLayoutWord = 40;

struct MapFields {
    static constexpr std::uint32_t allocation = 40, allocationOffset = 48, base = 56, limit = 64, offset = 72,
                                   size = 80, bucket = 88, kept = 96, end = 104;
};
// The end constants are one past the last byte read: the bucket here is a u32 at 64, so 68.
struct UnmapFields {
    static constexpr std::uint32_t address = 48, size = 56, bucket = 64, end = 68;
};
struct CopyFields {
    static constexpr std::uint32_t source = 40, size = 48, destination = 56, bucket = 64, end = 68;
};

// The bytes each code reads, so a short record is refused rather than read past.
constexpr std::uint32_t kRecordEnd[] = {kLayoutWord + 4, kLayoutWord + 4, MapFields::end, UnmapFields::end,
                                        CopyFields::end};

// Escapes instead of queued work: bit 0 set and bit 1 clear in the record u32 at 620.
constexpr std::uint32_t kAddressingWord = RecordField::AddressingWord;
constexpr std::uint32_t kStandardSwizzleRange = 5;

// A view of the caller's bytes, which it does not own. At tests no bounds, so the size has to be
// checked before a field is read.
class OperationRecord {
public:
    OperationRecord(const std::uint8_t* bytes, std::uint32_t size) : bytes_(bytes), size_(size) {}

    // Copies with memcpy, because the record is a plain byte buffer with no promised alignment for
    // T.
    template <typename T>
    T At(std::uint32_t offset) const
    {
        T value;
        std::memcpy(&value, bytes_ + offset, sizeof value);
        return value;
    }
    std::uint32_t Size() const { return size_; }

private:
    const std::uint8_t* bytes_;
    std::uint32_t size_;
};

// A free record of the named bucket, submitting the bucket first when it is full.
HRESULT TakeRecord(GpuVaUpdateBatch& batch, Device& device, const LayoutServiceContext& context, std::uint32_t bucket,
                   GpuVaOperation*& operation, std::uint32_t& index)
{
    if (batch.counts[bucket] == GpuVaUpdateBatch::kBucketCapacity) {
        const HRESULT hr = SubmitGpuVaUpdateBatch(batch, device, context.submissionWord, 1u << bucket);
        if (hr != S_OK) {
            return hr;
        }
    }
    // Read after the possible submission, which has to have lowered the count for the index to
    // fall inside the bucket. The count is not raised here; Queue does that once the record is
    // complete.
    index = batch.counts[bucket];
    operation = &batch.operations[bucket][index];
    // Slots are reused, so fields that Queue does not set must not carry over from an earlier
    // operation.
    std::memset(operation, 0, sizeof *operation);
    return S_OK;
}

HRESULT Queue(const OperationRecord& record, LayoutServiceOperation code, Device& device, const LayoutServiceContext* context)
{
    if (context == nullptr || context->batch == nullptr) {
        return E_FAIL;
    }
    GpuVaUpdateBatch& batch = *context->batch;
    const std::uint32_t bucketWord =
        code == LayoutServiceOperation::Map ? MapFields::bucket
                                            : code == LayoutServiceOperation::Unmap ? UnmapFields::bucket : CopyFields::bucket;
    const std::uint32_t bucket = record.At<std::uint32_t>(bucketWord);
    // The bucket number comes from the record and indexes the batch's arrays, so it is checked
    // before first use.
    if (bucket >= GpuVaUpdateBatch::kBuckets) {
        return E_FAIL;
    }
    GpuVaOperation* operation = nullptr;
    std::uint32_t index = 0;
    if (const HRESULT hr = TakeRecord(batch, device, *context, bucket, operation, index); hr != S_OK) {
        return hr;
    }
    std::uint64_t kept = 0;
    switch (code) {
    case LayoutServiceOperation::Map: {
        const auto limit = record.At<std::uint64_t>(MapFields::limit);
        const auto offset = record.At<std::uint64_t>(MapFields::offset);
        const auto size = record.At<std::uint64_t>(MapFields::size);
        // Testing size first keeps limit - size from wrapping, and offset + size is never formed,
        // so it cannot overflow. With limit 0x10000 and size 0x4000, offset 0xC000 is queued and
        // 0xD000 is dropped. A drop reports success and leaves the slot free, as the count has not
        // moved.
        if (size > limit || offset > limit - size) {
            return S_OK;   // outside the layout: dropped
        }
        operation->type = GpuVaOperationType::Map;
        operation->map.baseAddress = record.At<std::uint64_t>(MapFields::base) + offset;
        operation->map.size = size;
        operation->map.allocation = record.At<std::uint32_t>(MapFields::allocation);
        operation->map.allocationOffset = record.At<std::uint64_t>(MapFields::allocationOffset);
        operation->map.allocationSize = size;
        kept = record.At<std::uint64_t>(MapFields::kept);
        break;
    }
    case LayoutServiceOperation::Unmap:
        operation->type = GpuVaOperationType::Unmap;
        operation->unmap.address = record.At<std::uint64_t>(UnmapFields::address);
        operation->unmap.size = record.At<std::uint64_t>(UnmapFields::size);
        operation->unmap.protection = kGpuVaUnmapProtection;
        break;
    default:
        operation->type = GpuVaOperationType::Copy;
        operation->copy.sourceAddress = record.At<std::uint64_t>(CopyFields::source);
        operation->copy.size = record.At<std::uint64_t>(CopyFields::size);
        operation->copy.destinationAddress = record.At<std::uint64_t>(CopyFields::destination);
        break;
    }
    // Map stores the record's own value and Unmap a zero; Copy leaves the entry as it was.
    if (code != LayoutServiceOperation::Copy) {
        batch.values[bucket][index] = kept;
    }
    // Only the low 32 bits of the address are stored, too few to follow as a pointer in a 64-bit
    // process.
    batch.contexts[bucket][index] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(context));
    // Comes last: until the count rises the slot does not belong to the batch, so the early
    // returns above need no undoing.
    ++batch.counts[bucket];
    return S_OK;
}

// Codes 0 and 1: a range of the standard-swizzle window for the layout, reserved or given back through
// the translation-table manager; its result unchanged.
HRESULT ReserveOrRelease(const OperationRecord& record, LayoutServiceOperation code, Device& device,
                         const LayoutServiceContext* context)
{
    auto* layout = record.At<ResourceInfo*>(kLayoutWord);
    TranslationTableManager* manager = device.TranslationTables();
    if (layout == nullptr || manager == nullptr) {
        return E_FAIL;
    }
    LayoutDescriptionBlock description{};
    description.kind = 1;
    if (code == LayoutServiceOperation::ReserveRange) {
        layout->Describe(description);
        // The request confines the reservation to the standard-swizzle window. The address comes
        // back in the request itself and is stored on the layout only on success, where a later
        // release finds it.
        const GpuAddressRange window = device.Memory().AddressRange(kStandardSwizzleRange);
        TranslationRangeRequest request{};
        request.hPagingQueue = device.PagingQueue().handle;
        request.MinimumAddress = window.base;
        request.MaximumAddress = window.end;
        request.Size = layout->GetSize(3);
        request.ReservationType = kReservationStandard;
        const HRESULT hr = manager->ReserveRange(context, &request, 1);
        if (Succeeded(hr)) {
            layout->SetReservedAddress(request.VirtualAddress);
        }
        return hr;
    }
    const std::uint64_t address = layout->ReservedAddress();
    // Zero means the layout holds no reservation, so releasing it is a success with no call to the
    // manager.
    if (address == 0) {
        return S_OK;
    }
    layout->Describe(description);
    // The release carries address 0 in place of the layout's own when the description reports a
    // non-zero value.
    const TranslationRangeRelease release{description.value != 0 ? 0 : address, layout->GetSize(3), 0};
    const HRESULT hr = manager->ReleaseRange(context, &release, 1);
    // Cleared even if the manager failed, so a second release stops at the zero test above.
    layout->SetReservedAddress(0);
    return hr;
}

}  // namespace

bool IsLayoutServiceRecord(const LayoutServiceRequest* request)
{
    // The pointers and the 36-byte minimum are tested first, because the format and kind words are
    // read from the record right after.
    if (request == nullptr || request->device == nullptr || request->operation == nullptr ||
        request->operationSize < kContextWord + 4) {
        return false;
    }
    const OperationRecord record(request->operation, request->operationSize);
    return record.At<std::uint32_t>(kFormatWord) == kFormat && record.At<std::uint32_t>(kKindWord) == kKind;
}

// Low bits 01 escape; 00, 10 and 11 use the driver's own path.
bool EscapesPageTableWork(const Device& device)
{
    const AdapterRecord& adapterRecord = device.GetAdapter().Record();
    return adapterRecord.Bit(kAddressingWord, 0) && !adapterRecord.Bit(kAddressingWord, 1);
}

HRESULT ServeLayoutOperation(const LayoutServiceRequest& request, Device& device)
{
    const OperationRecord record(request.operation, request.operationSize);
    const auto code = record.At<LayoutServiceOperation>(kCodeWord);
    const auto index = static_cast<std::uint32_t>(code);
    // Codes past the table are ignored with success, whereas a known code with too short a record
    // fails. The table is indexed by code, so its order must follow the enumeration.
    if (index >= std::size(kRecordEnd)) {
        return S_OK;
    }
    if (record.Size() < kRecordEnd[index]) {
        return E_FAIL;
    }
    // May be null: Queue refuses that, while the reserve and release route passes the pointer to
    // the manager without reading it.
    const auto* context = record.At<const LayoutServiceContext*>(kContextWord);
    if (code == LayoutServiceOperation::ReserveRange || code == LayoutServiceOperation::ReleaseRange) {
        return ReserveOrRelease(record, code, device, context);
    }
    return Queue(record, code, device, context);
}

// The handle argument matters only to the escape route, which forwards the whole record; the local
// route works from the request's device.
HRESULT VANTO_STDCALL LayoutLibraryServiceCallback(void* handleArgument, const LayoutServiceRequest* request)
{
    if (!IsLayoutServiceRecord(request)) {
        return E_FAIL;
    }
    Device& device = *request->device;
    if (EscapesPageTableWork(device)) {
        return SendKernelEscape(device.Callbacks().kernel, handleArgument, const_cast<std::uint8_t*>(request->operation),
                                request->operationSize);
    }
    return ServeLayoutOperation(*request, device);
}

// Submits both buckets together, whatever their fill, and makes no submission for an empty batch.
HRESULT FlushLayoutRequestBatch(GpuVaUpdateBatch& batch, Device& device, std::uint32_t submissionWord)
{
    if (batch.Empty()) {
        return S_OK;
    }
    return SubmitGpuVaUpdateBatch(batch, device, submissionWord, kGpuVaBucket0 | kGpuVaBucket1);
}

}  // namespace VANTO

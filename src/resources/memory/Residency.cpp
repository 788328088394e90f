/*
 * Four requests share one path: each object is resolved to an allocation, the allocations gather
 * in a fixed-size batch, and each batch goes to a runtime callback looked up in the core-layer
 * table. Make-resident and evict also notify the layout client, before the first batch and again
 * before each callback. Make-resident and reclaim fold the batches' fence answers into one
 * outcome. A failure is thrown from the batch that met it, and batches already handed over are not
 * undone.
 */
#include "resources/memory/Residency.h"

#include "core/Exception.h"
#include "entry/device/Device.h"
#include "platform/ddi/CallbackTables.h"
#include "platform/kernel/StructuredException.h"
#include "resources/Heap.h"
#include "resources/LayoutClient.h"
#include "resources/TranslationTableManager.h"
#include "resources/memory/QueryHeapMemory.h"
#include "entry/ddi/HandleLookup.h"

#include <array>

namespace VANTO {

namespace pd = platform::ddi;

namespace {

Heap& HeapIn(void* handleMemory)
{
    if (handleMemory == nullptr) {
        Throw(E_INVALIDARG);
    }
    return GetExistingObject(pd::D3D12DDI_HHEAP{handleMemory});
}

CollectedAllocation FromRecord(const BufferChunk& record) { return {record.allocation, record.layout}; }

// The allocations of one call, flushed every 16, each with the index of the object it came from.
class ResidencyBatch {
public:
    // Returns true when this entry filled the batch. The caller must then flush and clear it
    // before adding again, since the next entry would fall outside the arrays.
    bool Add(const CollectedAllocation& collected, std::uint32_t object)
    {
        // An object without an allocation takes no slot, so slot numbers and object indices can
        // drift apart; objects_ keeps the link.
        if (collected.allocation == 0) {
            return false;
        }
        allocations_[count_] = collected.allocation;
        layouts_[count_] = collected.layout;
        objects_[count_] = object;
        return ++count_ == kResidencyBatchSize;
    }
    std::uint32_t Count() const { return count_; }
    const std::uint32_t* Allocations() const { return allocations_.data(); }
    ResourceInfo* const* Layouts() const { return layouts_.data(); }
    std::uint32_t Object(std::uint32_t i) const { return objects_[i]; }
    // Only the count is reset; old entries stay in the arrays but lie beyond Count().
    void Clear() { count_ = 0; }

private:
    std::array<std::uint32_t, kResidencyBatchSize> allocations_{};
    std::array<ResourceInfo*, kResidencyBatchSize> layouts_{};
    std::array<std::uint32_t, kResidencyBatchSize> objects_{};
    std::uint32_t count_ = 0;
};

// The paging fence of a call made in several batches: a batch answered E_PENDING stores its fence value
// and the pending word; one done at once stores 0 unless an earlier batch is still to be waited for, so
// the call answers E_PENDING when any batch did. Other answers are thrown.
class PagingFenceOutcome {
public:
    PagingFenceOutcome(std::uint64_t& value, std::uint32_t& pendingWord) : value_(value), pendingWord_(pendingWord) {}

    // Writes straight into the caller's arguments. Answers of E_PENDING with fence 7, then S_OK,
    // leave 7 and the pending word at 1; a later E_PENDING with fence 9 replaces the 7.
    void Note(HRESULT hr, std::uint64_t fenceValue)
    {
        if (hr == E_PENDING) {
            value_ = fenceValue;
            pendingWord_ = 1;
            pending_ = true;
        } else if (hr == S_OK) {
            // Storing 0 after a pending batch would lose the fence the runtime still has to wait
            // for.
            if (!pending_) {
                value_ = 0;
            }
        } else {
            Throw(hr);
        }
    }
    bool Pending() const { return pending_; }

private:
    std::uint64_t& value_;
    std::uint32_t& pendingWord_;
    bool pending_ = false;
};

// The start notices carry the object count of the whole call and no layouts; the batch notices
// count only the allocations in the batch. Without a layout client nothing is sent.
void Notify(Device& device, std::uint32_t code, std::uint32_t count, ResourceInfo* const* layouts,
            std::uint32_t pagingQueue)
{
    LayoutClient* client = device.Memory().layoutClient;
    if (client != nullptr) {
        // A notice tells the library; a fault inside it changes nothing of the residency itself.
        const LayoutResidencyNotice notice{code, count, layouts, pagingQueue};
        platform::RunGuarded(platform::FaultMode::Ignore, [&] { client->NotifyResidency(&notice); });
    }
}

// Collects every object into batches and hands each full batch, and the last one, to flush.
template <typename Flush>
void InBatches(std::uint32_t count, const pd::D3D12DDI_PAGEABLE_OBJECT* objects, Flush flush)
{
    ResidencyBatch batch;
    // Forty objects that all have allocations are flushed as 16, 16 and 8. Objects are resolved as
    // the loop reaches them, so a bad entry late in the array throws after earlier batches have
    // gone out.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (batch.Add(CollectResourceAllocations(objects[i]), i)) {
            flush(batch);
            batch.Clear();
        }
    }
    // An empty batch is never flushed, so a call whose objects yield no allocation makes no
    // callback.
    if (batch.Count() != 0) {
        flush(batch);
    }
}

// A missing table fails the call at once, whereas a missing callback within it becomes E_FAIL only
// when a batch is flushed.
const pd::D3D12DDI_CORELAYER_DEVICECALLBACKS& CoreLayer(Device& device)
{
    const void* table = device.Memory().callbacks.coreLayer.table;
    if (table == nullptr) {
        Throw(E_FAIL);
    }
    return *static_cast<const pd::D3D12DDI_CORELAYER_DEVICECALLBACKS*>(table);
}

}  // namespace

// The handle type decides how hObject is read, so a wrong type would have the memory interpreted
// as another kind of object.
CollectedAllocation CollectResourceAllocations(const pd::D3D12DDI_PAGEABLE_OBJECT& entry)
{
    switch (entry.HandleType) {
    case pd::HandleType::DescriptorHeap:
        return CollectDescriptorHeapAllocation(entry.hObject);
    case pd::HandleType::Heap:
        return FromRecord(HeapIn(entry.hObject).Allocation());
    case pd::HandleType::QueryHeap:
        return FromRecord(QueryHeapChunkRecord(entry.hObject));
    default:
        Throw(E_INVALIDARG);
    }
}

HRESULT MakeResident(Device& device, pd::D3D12DDIARG_MAKERESIDENT_0001& args)
{
    // An empty request succeeds before the pointers are checked, so they may be null here.
    if (args.NumObjects == 0) {
        return S_OK;
    }
    if (args.pObjects == nullptr || args.pPagingQueue == nullptr || args.pPagingFenceValue == nullptr) {
        Throw(E_INVALIDARG);
    }
    const std::uint32_t pagingQueue = *args.pPagingQueue;
    auto callback = pd::CallbackAt<pd::CoreLayerCallback::MakeResident>(CoreLayer(device));
    void* runtimeDevice = device.Memory().callbacks.coreLayer.runtimeDevice;
    Notify(device, LayoutResidencyCode::MakeResidentStart, args.NumObjects, nullptr, pagingQueue);
    // The outcome holds references to the caller's fence value and pending word, which each Note
    // updates.
    PagingFenceOutcome outcome(*args.pPagingFenceValue, args.Pending);
    InBatches(args.NumObjects, args.pObjects, [&](const ResidencyBatch& batch) {
        Notify(device, LayoutResidencyCode::MakeResidentBatch, batch.Count(), batch.Layouts(), pagingQueue);
        pd::D3DDDI_MAKERESIDENT request{};
        request.NumAllocations = batch.Count();
        request.AllocationList = batch.Allocations();
        request.Flags = args.Flags;
        // The paging queue handle is a 32-bit number that the callback takes as a pointer-sized
        // value, hence the widening first.
        const HRESULT hr = callback != nullptr
                               ? callback(runtimeDevice, reinterpret_cast<void*>(std::uintptr_t{pagingQueue}), &request)
                               : E_FAIL;
        outcome.Note(hr, request.PagingFenceValue);
    });
    return outcome.Pending() ? E_PENDING : S_OK;
}

HRESULT Evict(Device& device, const pd::D3D12DDIARG_EVICT& args)
{
    if (args.NumObjects == 0) {
        return S_OK;
    }
    if (args.pObjects == nullptr) {
        Throw(E_INVALIDARG);
    }
    auto callback = pd::CallbackAt<pd::CoreLayerCallback::Evict>(CoreLayer(device));
    void* runtimeDevice = device.Memory().callbacks.coreLayer.runtimeDevice;
    Notify(device, LayoutResidencyCode::EvictStart, args.NumObjects, nullptr, 0);
    HRESULT result = S_OK;
    InBatches(args.NumObjects, args.pObjects, [&](const ResidencyBatch& batch) {
        // The translation tables are settled before each batch is evicted, not once per call.
        if (TranslationTableManager* manager = device.TranslationTables(); manager != nullptr) {
            manager->Settle(0, 0);
        }
        Notify(device, LayoutResidencyCode::EvictBatch, batch.Count(), batch.Layouts(), 0);
        pd::D3DDDICB_EVICT request{};
        request.NumAllocations = batch.Count();
        request.AllocationList = batch.Allocations();
        request.Flags = args.Flags;
        result = callback != nullptr ? callback(runtimeDevice, &request) : E_FAIL;
        // E_PENDING is an accepted answer here and is returned to the caller if the last batch
        // gave it.
        if (result != S_OK && result != E_PENDING) {
            Throw(result);
        }
    });
    return result;
}

HRESULT OfferResources(Device& device, const pd::D3D12DDIARG_OFFERRESOURCES& args)
{
    if (args.NumObjects == 0) {
        return S_OK;
    }
    RequireArgument(args.pObjects != nullptr);
    auto callback = pd::CallbackAt<pd::CoreLayerCallback::Offer>(CoreLayer(device));
    void* runtimeDevice = device.Memory().callbacks.coreLayer.runtimeDevice;
    InBatches(args.NumObjects, args.pObjects, [&](const ResidencyBatch& batch) {
        // The request points into the batch's own array, which is reused after the flush, so it is
        // valid only during this callback.
        const pd::D3DDDICB_OFFERALLOCATIONS request{batch.Count(), batch.Allocations(), args.Priority};
        const HRESULT hr = callback != nullptr ? callback(runtimeDevice, &request) : E_FAIL;
        if (hr != S_OK && hr != E_PENDING) {
            Throw(hr);
        }
    });
    return S_OK;
}

HRESULT ReclaimResources(Device& device, pd::D3D12DDIARG_RECLAIMRESOURCES& args)
{
    if (args.NumObjects == 0) {
        return S_OK;
    }
    RequireArgument(args.pObjects != nullptr && args.pPagingQueue != nullptr);
    auto callback = pd::CallbackAt<pd::CoreLayerCallback::Reclaim>(CoreLayer(device));
    void* runtimeDevice = device.Memory().callbacks.coreLayer.runtimeDevice;
    void* pagingQueue = reinterpret_cast<void*>(std::uintptr_t{*args.pPagingQueue});
    PagingFenceOutcome outcome(args.PagingFenceValue, args.Pending);
    InBatches(args.NumObjects, args.pObjects, [&](const ResidencyBatch& batch) {
        // The callback writes one result per batch slot into this local array, which is then
        // spread over the caller's array.
        std::array<std::uint32_t, kResidencyBatchSize> results{};
        pd::D3DDDICB_RECLAIMALLOCATIONS request{batch.Count(), batch.Allocations(), results.data(), 0};
        const HRESULT hr = callback != nullptr ? callback(runtimeDevice, pagingQueue, &request) : E_FAIL;
        // A failure throws here, before any result of this batch is copied out.
        outcome.Note(hr, request.PagingFenceValue);
        if (args.pResults != nullptr) {
            for (std::uint32_t i = 0; i < batch.Count(); ++i) {
                // If object 1 of three has no allocation, slot 1 belongs to object 2, and its
                // result goes to pResults[2].
                args.pResults[batch.Object(i)] = results[i];
            }
        }
    });
    return S_OK;
}

}  // namespace VANTO

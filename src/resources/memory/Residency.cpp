#include "resources/memory/Residency.h"

#include "core/Exception.h"
#include "entry/device/Device.h"
#include "platform/ddi/CallbackTables.h"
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

// The allocations of one call, flushed every 16.
class ResidencyBatch {
public:
    bool Add(const CollectedAllocation& collected)
    {
        if (collected.allocation == 0) {
            return false;
        }
        allocations_[count_] = collected.allocation;
        layouts_[count_] = collected.layout;
        return ++count_ == kResidencyBatchSize;
    }
    std::uint32_t Count() const { return count_; }
    const std::uint32_t* Allocations() const { return allocations_.data(); }
    ResourceInfo* const* Layouts() const { return layouts_.data(); }
    void Clear() { count_ = 0; }

private:
    std::array<std::uint32_t, kResidencyBatchSize> allocations_{};
    std::array<ResourceInfo*, kResidencyBatchSize> layouts_{};
    std::uint32_t count_ = 0;
};

void Notify(Device& device, std::uint32_t code, std::uint32_t count, ResourceInfo* const* layouts,
            std::uint32_t pagingQueue)
{
    LayoutClient* client = device.Memory().layoutClient;
    if (client != nullptr) {
        const LayoutResidencyNotice notice{code, count, layouts, pagingQueue};
        client->NotifyResidency(&notice);
    }
}

// Collects every object into batches and hands each full batch, and the last one, to flush.
template <typename Flush>
void InBatches(std::uint32_t count, const pd::D3D12DDI_PAGEABLE_OBJECT* objects, Flush flush)
{
    ResidencyBatch batch;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (batch.Add(CollectResourceAllocations(objects[i]))) {
            flush(batch);
            batch.Clear();
        }
    }
    if (batch.Count() != 0) {
        flush(batch);
    }
}

const pd::D3D12DDI_CORELAYER_DEVICECALLBACKS& CoreLayer(Device& device)
{
    const void* table = device.Memory().callbacks.coreLayer.table;
    if (table == nullptr) {
        Throw(E_FAIL);
    }
    return *static_cast<const pd::D3D12DDI_CORELAYER_DEVICECALLBACKS*>(table);
}

}  // namespace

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
    bool pending = false;
    InBatches(args.NumObjects, args.pObjects, [&](const ResidencyBatch& batch) {
        Notify(device, LayoutResidencyCode::MakeResidentBatch, batch.Count(), batch.Layouts(), pagingQueue);
        pd::D3DDDI_MAKERESIDENT request{};
        request.NumAllocations = batch.Count();
        request.AllocationList = batch.Allocations();
        request.Flags = args.Flags;
        const HRESULT hr = callback != nullptr
                               ? callback(runtimeDevice, reinterpret_cast<void*>(std::uintptr_t{pagingQueue}), &request)
                               : E_FAIL;
        if (hr == E_PENDING) {
            *args.pPagingFenceValue = request.PagingFenceValue;
            args.Pending = 1;
            pending = true;
        } else if (hr == S_OK) {
            // Done at once; a fence an earlier batch left still has to be waited for.
            if (!pending) {
                *args.pPagingFenceValue = 0;
            }
        } else {
            Throw(hr);
        }
    });
    return pending ? E_PENDING : S_OK;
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
        if (TranslationTableManager* manager = device.TranslationTables(); manager != nullptr) {
            manager->Settle(0, 0);
        }
        Notify(device, LayoutResidencyCode::EvictBatch, batch.Count(), batch.Layouts(), 0);
        pd::D3DDDICB_EVICT request{};
        request.NumAllocations = batch.Count();
        request.AllocationList = batch.Allocations();
        request.Flags = args.Flags;
        result = callback != nullptr ? callback(runtimeDevice, &request) : E_FAIL;
        if (result != S_OK && result != E_PENDING) {
            Throw(result);
        }
    });
    return result;
}

}  // namespace VANTO

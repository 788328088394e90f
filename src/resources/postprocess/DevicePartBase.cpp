/*
 * Gives a pass its own filled copies of the driver's device-core and command-list tables, and
 * builds residency and format queries on top of them. The constructor only stores handles and
 * zeroes the tables, so FillTables has to succeed before anything calls Core or List, which use an
 * entry without checking it. Residency requests and format checks then go through the device-core
 * table. Releasing the paging fence instead uses the runtime's kernel callbacks and does not
 * depend on the tables.
 */
#include "resources/postprocess/DevicePartBase.h"

#include "platform/ddi/CallbackTables.h"
#include "platform/ddi/ResourceArgs.h"
#include "resources/memory/DeviceMemoryContext.h"
#include "resources/memory/GpuAllocation.h"

#include <algorithm>
#include <iterator>

namespace VANTO::postprocess {

namespace pd = platform::ddi;
namespace sh = platform::ddi::shape;

namespace {

// The entries FillTables insists on. Core calls a slot without a null check, so a slot that a part
// starts to use has to be added here as well.
constexpr unsigned kCoreSlots[] = {
    CoreSlot::CheckFormatSupport, CoreSlot::CalcPrivateShaderSize, CoreSlot::CreateComputeShader,
    CoreSlot::DestroyShader, CoreSlot::CalcPrivatePipelineStateSize, CoreSlot::CreatePipelineState,
    CoreSlot::DestroyPipelineState, CoreSlot::CalcPrivateDescriptorHeapSize, CoreSlot::CreateDescriptorHeap,
    CoreSlot::DestroyDescriptorHeap, CoreSlot::GetDescriptorSizeInBytes, CoreSlot::GetCpuDescriptorHandleForHeapStart,
    CoreSlot::GetGpuDescriptorHandleForHeapStart, CoreSlot::CreateShaderResourceView,
    CoreSlot::CreateUnorderedAccessView, CoreSlot::CalcPrivateRootSignatureSize, CoreSlot::CreateRootSignature,
    CoreSlot::DestroyRootSignature, CoreSlot::MapHeap, CoreSlot::UnmapHeap, CoreSlot::CalcPrivateHeapAndResourceSizes,
    CoreSlot::CreateHeapAndResource, CoreSlot::DestroyHeapAndResource, CoreSlot::MakeResident, CoreSlot::Evict,
    CoreSlot::CopyDescriptorsSimple, CoreSlot::CalcPrivateCommandSignatureSize, CoreSlot::CreateCommandSignature,
    CoreSlot::DestroyCommandSignature,
};
// The same requirement for the slots recorded through List.
constexpr unsigned kListSlots[] = {
    ListSlot::Dispatch,           ListSlot::ExecuteIndirect,         ListSlot::ResourceBarrier,
    ListSlot::SetPipelineState,   ListSlot::SetDescriptorHeaps,      ListSlot::SetComputeRootSignature,
    ListSlot::SetComputeRootDescriptorTable, ListSlot::SetComputeRoot32BitConstant,
};

constexpr std::uint32_t kResidentFlags = 1;
// Two separate bits, 0x20000 and 0x200, which are tested together.
constexpr std::uint32_t kTypedUavBits = 0x20200;
constexpr std::uint32_t kFormat24 = 24;   // R10G10B10A2_UNORM
constexpr std::uint32_t kFormat42 = 42;   // R32_UINT

// The writable-view formats of the targets that need another one (24 is decided by its support).
struct FormatMapping {
    std::uint32_t target;
    std::uint32_t writable;
};
constexpr FormatMapping kWritableFormats[] = {{29, 28}, {91, 87}, {88, 87}};

// Looks only at the listed slots; other entries of the table may be null without failing the part.
// The array's length is deduced, so the lists can grow without a count to maintain.
template <std::size_t N>
bool AllFilled(const pd::DdiFunction* table, const unsigned (&slots)[N])
{
    return std::all_of(std::begin(slots), std::end(slots), [table](unsigned slot) { return table[slot] != nullptr; });
}

}  // namespace

// The residency context starts with waiting switched on and the fence not owned, so
// ReleasePagingFence leaves the fence passed in by the device alone.
DevicePartBase::DevicePartBase(const InPlaceInitBlock& init)
    : driverDevice_{init.driverDevice},
      runtimeDevice_(init.runtimeDevice),
      kernelCallbacks_(init.kernelCallbacks),
      deviceCore_{},
      commandList_{},
      residency_{this, static_cast<const DevicePagingQueue*>(init.pagingQueueRecord), this, init.pagingFence, 1, 0}
{
}

bool DevicePartBase::FillTables(const InPlaceInitBlock& init)
{
    // The init block carries the operation as an untyped pointer, so it is cast back to its
    // function type and checked before the first call.
    const auto fill = reinterpret_cast<pd::Pfn<sh::FillDdiTable>>(const_cast<void*>(init.fillTable));
    if (fill == nullptr) {
        return false;
    }
    const pd::D3D12DDI_HADAPTER adapter{const_cast<void*>(init.adapterHandle)};
    // The second fill is tried only when the first succeeds. InPlaceObjects::Build calls this
    // while the runtime's command-list table callback is a no-op, so filling this private copy
    // does not reach the runtime through it.
    if (Failed(fill(adapter, pd::TableType::DeviceCore, deviceCore_, sizeof deviceCore_, 0, {nullptr})) ||
        Failed(fill(adapter, pd::TableType::CommandList, commandList_, sizeof commandList_,
                    pd::CommandListVariant::Direct, {init.commandListTable}))) {
        return false;
    }
    // A successful fill can still leave entries empty, so the needed slots are checked one by one.
    return AllFilled(deviceCore_, kCoreSlots) && AllFilled(commandList_, kListSlots);
}

bool DevicePartBase::MakePartResident(const pd::D3D12DDI_PAGEABLE_OBJECT* objects, std::uint32_t count) const
{
    // The request below takes the address of the record's handle, so without a record there is
    // nothing to ask with.
    if (residency_.pagingQueue == nullptr) {
        return false;
    }
    // Receives the value the paging fence reaches when the request is complete; the wait below
    // uses it.
    std::uint64_t fenceValue = 0;
    // The request names the paging-queue handle itself, the record's first word: MakeResident passes on
    // the word its paging-queue entry points at.
    pd::D3D12DDIARG_MAKERESIDENT_0001 request{1, &residency_.pagingQueue->handle, count, objects,
                                              kResidentFlags, &fenceValue, 0};
    const HRESULT hr = Core<sh::MakeResident>(CoreSlot::MakeResident, static_cast<void*>(&request));
    // E_PENDING is a failing HRESULT, so it must be caught before the Succeeded test. With
    // waitForPaging at 0 it falls through and the method returns false.
    if (hr == E_PENDING && residency_.waitForPaging != 0) {
        const CallbackReference kernel{kernelCallbacks_, const_cast<void*>(runtimeDevice_), nullptr};
        // Blocks the calling thread until the paging fence reaches the requested value; the result
        // is then that of the wait, not of the request.
        return Succeeded(WaitForSyncObjectFromCpu(kernel, &residency_.pagingFence, &fenceValue));
    }
    return Succeeded(hr);
}

void DevicePartBase::EvictPart(const pd::D3D12DDI_PAGEABLE_OBJECT* objects, std::uint32_t count) const
{
    const pd::D3D12DDIARG_EVICT request{count, objects, 0};
    Core<sh::Evict>(CoreSlot::Evict, &request);
}

// Does nothing unless the part owns a non-zero fence and has kernel callbacks. Both fields are
// cleared at the end, so a second call returns at the guard.
void DevicePartBase::ReleasePagingFence()
{
    if (residency_.ownsFence == 0 || residency_.pagingFence == 0 || kernelCallbacks_ == nullptr) {
        return;
    }
    const auto& table = *static_cast<const pd::D3DDDI_DEVICECALLBACKS*>(kernelCallbacks_);
    if (auto destroy = pd::CallbackAt<pd::KernelCallback::pfnDestroySynchronizationObjectCb>(table)) {
        const pd::D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT args{residency_.pagingFence};
        destroy(const_cast<void*>(runtimeDevice_), &args);
    }
    residency_.pagingFence = 0;
    residency_.ownsFence = 0;
}

bool DevicePartBase::TypedUavOfFormat24() const
{
    // Starts at zero so that a query that writes nothing counts as no support.
    std::uint32_t support = 0;
    Core<sh::CheckFormatSupport>(CoreSlot::CheckFormatSupport, kFormat24, &support);
    // Both bits are required: a support value of 0x200 alone gives false, 0x20200 gives true.
    return (support & kTypedUavBits) == kTypedUavBits;
}

// Format 24 stays 24 if the driver supports typed unordered access to it and otherwise becomes 42,
// which is also 32 bits per texel. The table sends 29 to 28 and both 91 and 88 to 87. Any other
// format, such as 10, comes back unchanged.
std::uint32_t DevicePartBase::UavCompatibleFormat(std::uint32_t format) const
{
    if (format == kFormat24) {
        return TypedUavOfFormat24() ? kFormat24 : kFormat42;
    }
    for (const FormatMapping& mapping : kWritableFormats) {
        if (mapping.target == format) {
            return mapping.writable;
        }
    }
    return format;
}

}  // namespace VANTO::postprocess

// What both device parts of the post-processing passes share: the handles they call the driver's own
// DDI with, their private copies of the device-core and command-list tables (interface 0xC0032, filled
// through the adapter's saved table fill) and the residency context. The passes are clients of the
// driver's DDI: every object they make and every command they record goes through these tables, with
// the driver's own device and command-list handles, as the runtime would call them.
#pragma once

#include "platform/ddi/DdiTypes.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/ResourceArgs.h"
#include "resources/postprocess/InPlaceObjects.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

struct DevicePagingQueue;

namespace postprocess {

inline constexpr unsigned kPartDeviceCoreEntries = 114;   // the 0xC0032 layout: 456 bytes
inline constexpr unsigned kPartCommandListEntries = 65;   // 260 bytes

// The device-core slots the parts call (0xC0032 layout).
namespace CoreSlot {
inline constexpr unsigned CheckFormatSupport = 0;
inline constexpr unsigned CalcPrivateShaderSize = 15;
inline constexpr unsigned CreateComputeShader = 19;
inline constexpr unsigned DestroyShader = 25;
inline constexpr unsigned CalcPrivatePipelineStateSize = 33;
inline constexpr unsigned CreatePipelineState = 34;
inline constexpr unsigned DestroyPipelineState = 35;
inline constexpr unsigned CalcPrivateDescriptorHeapSize = 42;
inline constexpr unsigned CreateDescriptorHeap = 43;
inline constexpr unsigned DestroyDescriptorHeap = 44;
inline constexpr unsigned GetDescriptorSizeInBytes = 45;
inline constexpr unsigned GetCpuDescriptorHandleForHeapStart = 46;
inline constexpr unsigned GetGpuDescriptorHandleForHeapStart = 47;
inline constexpr unsigned CreateShaderResourceView = 48;
inline constexpr unsigned CreateUnorderedAccessView = 51;
inline constexpr unsigned CalcPrivateRootSignatureSize = 54;
inline constexpr unsigned CreateRootSignature = 55;
inline constexpr unsigned DestroyRootSignature = 56;
inline constexpr unsigned MapHeap = 57;
inline constexpr unsigned UnmapHeap = 58;
inline constexpr unsigned CalcPrivateHeapAndResourceSizes = 59;
inline constexpr unsigned CreateHeapAndResource = 60;
inline constexpr unsigned DestroyHeapAndResource = 61;
inline constexpr unsigned MakeResident = 62;
inline constexpr unsigned Evict = 63;
inline constexpr unsigned CopyDescriptorsSimple = 67;
inline constexpr unsigned CalcPrivateCommandSignatureSize = 71;
inline constexpr unsigned CreateCommandSignature = 72;
inline constexpr unsigned DestroyCommandSignature = 73;
}  // namespace CoreSlot

// The command-list slots the parts record through.
namespace ListSlot {
inline constexpr unsigned Dispatch = 4;
inline constexpr unsigned ExecuteIndirect = 16;
inline constexpr unsigned ResourceBarrier = 17;
inline constexpr unsigned SetPipelineState = 29;
inline constexpr unsigned SetDescriptorHeaps = 30;
inline constexpr unsigned SetComputeRootSignature = 31;
inline constexpr unsigned SetComputeRootDescriptorTable = 33;
inline constexpr unsigned SetComputeRoot32BitConstant = 35;
}  // namespace ListSlot

// Who makes the part's objects resident and how it waits for the paging fence.
struct ResidencyContext {
    void* part;
    const DevicePagingQueue* pagingQueue;   // the device's record: the handle first, the fence second
    void* owner;
    std::uint32_t pagingFence;
    std::uint8_t waitForPaging;
    std::uint8_t ownsFence;
};
static_assert(sizeof(ResidencyContext) == 20);

class DevicePartBase {
public:
    explicit DevicePartBase(const InPlaceInitBlock& init);
    DevicePartBase(const DevicePartBase&) = delete;
    DevicePartBase& operator=(const DevicePartBase&) = delete;

    // Both tables through the adapter's saved fill: (type 0, 456 bytes) and (type 1, 260 bytes, the
    // runtime's command-list table). False when a fill fails or leaves an entry the parts call empty.
    bool FillTables(const InPlaceInitBlock& init);

    // A device-core entry, called with the driver's own device handle.
    template <typename Shape, typename... A>
    auto Core(unsigned slot, A... args) const
    {
        return reinterpret_cast<platform::ddi::Pfn<Shape>>(deviceCore_[slot])(driverDevice_, args...);
    }
    // A command-list entry, called with the list being recorded.
    template <typename Shape, typename... A>
    void List(unsigned slot, platform::ddi::D3D12DDI_HCOMMANDLIST list, A... args) const
    {
        reinterpret_cast<platform::ddi::Pfn<Shape>>(commandList_[slot])(list, args...);
    }

    const ResidencyContext& Residency() const { return residency_; }
    // Makes the objects resident through the part's MakeResident; an E_PENDING answer is waited for on
    // the device's paging fence when the context asks it. True when the request succeeded.
    bool MakePartResident(const platform::ddi::D3D12DDI_PAGEABLE_OBJECT* objects, std::uint32_t count) const;
    void EvictPart(const platform::ddi::D3D12DDI_PAGEABLE_OBJECT* objects, std::uint32_t count) const;
    // The paging fence goes with the part only when the part owns it.
    void ReleasePagingFence();

    // UavCompatibleFormat: the format of a writable view of a target of `format`.
    std::uint32_t UavCompatibleFormat(std::uint32_t format) const;
    // CheckFormatSupport of format 24 has both typed unordered-access bits.
    bool TypedUavOfFormat24() const;

protected:
    ~DevicePartBase() = default;

private:
    platform::ddi::D3D12DDI_HDEVICE driverDevice_;
    const void* runtimeDevice_;
    const void* kernelCallbacks_;
    platform::ddi::DdiFunction deviceCore_[kPartDeviceCoreEntries];
    platform::ddi::DdiFunction commandList_[kPartCommandListEntries];
    ResidencyContext residency_;
};
static_assert(sizeof(DevicePartBase) == 748);

}  // namespace postprocess
}  // namespace VANTO

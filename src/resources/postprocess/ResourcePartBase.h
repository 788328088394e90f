// What both resource parts share: the target's extent and format, its handle, the part's descriptor
// heap (one block of descriptors per array slice) and its private block, and the device part whose
// tables it calls.
#pragma once

#include "platform/ddi/ResourceArgs.h"
#include "resources/postprocess/ChildBlock.h"
#include "resources/postprocess/PartChildren.h"

#include <array>
#include <cstdint>

namespace VANTO::postprocess {

inline constexpr std::uint32_t kMaxTargetSlices = 2;

class ResourcePartBase {
public:
    ResourcePartBase(platform::ddi::D3D12DDI_HRESOURCE resource, const platform::ddi::D3D12DDIARG_CREATERESOURCE& desc,
                     DevicePartBase* devicePart);
    ResourcePartBase(const ResourcePartBase&) = delete;
    ResourcePartBase& operator=(const ResourcePartBase&) = delete;

    bool Eligible() const { return eligible_ != 0; }
    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }
    std::uint32_t ArraySize() const { return arraySize_; }
    std::uint32_t Format() const { return format_; }
    // The target's handle memory, as barriers and views name it.
    void* Target() const { return resource_; }
    void* DescriptorHeap() const { return descriptors_.handle; }
    // Where slice s's block of descriptors starts.
    std::uint64_t SliceGpuStart(std::uint32_t slice) const { return slices_[slice].gpu; }

protected:
    ~ResourcePartBase() = default;

    // The target's width fits 32 bits (and is not 0xFFFFFFFF) and it has at most two slices.
    bool TargetFits() const { return widthFits_ && arraySize_ <= kMaxTargetSlices; }
    // The descriptor heap of `perSlice` descriptors for each slice, and each slice's starts.
    void MakeDescriptors(ChildBlock& block, std::uint32_t perSlice);
    // The CPU handle of descriptor `index` of slice s's block.
    std::uint32_t Descriptor(std::uint32_t slice, std::uint32_t index) const
    {
        return slices_[slice].cpu + index * descriptors_.descriptorSize;
    }
    std::uint32_t SliceBlocks() const { return arraySize_ != 0 ? arraySize_ : 1; }
    void ReleaseBlock() { block_.reset(); }

    struct SliceStart {
        std::uint32_t cpu;
        std::uint64_t gpu;
    };

    DescriptorHeapRecord descriptors_{};
    PrivateBlock block_;
    std::array<SliceStart, kMaxTargetSlices> slices_{};
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t arraySize_;
    std::uint32_t format_;
    void* resource_;
    DevicePartBase* devicePart_;
    std::uint8_t eligible_ = 0;
    bool widthFits_;
};
static_assert(sizeof(ResourcePartBase) == 68);

}  // namespace VANTO::postprocess

// The sharpening pass's resource part: eligibility, the descriptors and the intermediate texture.
#include "resources/postprocess/SharpeningPass.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace pp = postprocess;
using Part = ResourceInPlaceObjectB;

// Descriptors of one slice's block: 0 the target's writable view, 1 the intermediate's writable view,
// 2 the target's readable view, 3 the intermediate's readable view.
constexpr std::uint32_t kDescriptorsPerSlice = 4;
// These positions are what the programs' descriptor table sees, so Steps must fill each slot with
// the kind of view named here.
constexpr std::uint32_t kTargetWritable = 0;
constexpr std::uint32_t kIntermediateWritable = 1;
constexpr std::uint32_t kTargetReadable = 2;
constexpr std::uint32_t kIntermediateReadable = 3;

constexpr std::uint32_t kSrgbFormats[] = {29, 91, 93};
constexpr std::uint32_t kFormatR10G10B10A2 = 24;

}  // namespace

Part::ResourceInPlaceObjectB(pd::D3D12DDI_HRESOURCE resource, const pd::D3D12DDIARG_CREATERESOURCE& desc,
                             DeviceInPlaceObjectB* devicePart)
    : ResourcePartBase(resource, desc, devicePart)
{
}

Part* Part::Create(void* memory, pd::D3D12DDI_HRESOURCE resource, const pd::D3D12DDIARG_CREATERESOURCE& desc,
                   DeviceInPlaceObjectB* devicePart)
{
    auto* part = new (memory) Part(resource, desc, devicePart);
    return pp::KeepIfBuilt(part, [part] { return part->Construct(); });
}

void Part::Destroy(Part* part) noexcept
{
    part->Teardown();
    part->~ResourceInPlaceObjectB();
}

// Refusals come before anything is created, so a target that does not qualify costs no heap.
// eligible_ is set only after the whole build has succeeded.
bool Part::Construct()
{
    if (!TargetFits() || devicePart_ == nullptr || !DevicePart().Initialised()) {
        return false;
    }
    // A target the pass could only write through a 32-bit unsigned view is left as it is.
    if (format_ == kFormatR10G10B10A2 && !DevicePart().TypedUavOfFormat24()) {
        return false;
    }
    // Records whether the target's format is one of the listed sRGB ones; the format itself stays
    // unchanged for the views and the intermediate.
    srgb_ = std::find(std::begin(kSrgbFormats), std::end(kSrgbFormats), format_) != std::end(kSrgbFormats) ? 1 : 0;
    if (!pp::BuildInTwoPasses(block_, [this](pp::ChildBlock& block) { Steps(block); })) {
        return false;
    }
    eligible_ = 1;
    return true;
}

// Called for sizing and again for building: the descriptor heap and the intermediate are requested
// both times, the views written only the second time.
void Part::Steps(pp::ChildBlock& block)
{
    const DeviceInPlaceObjectB& device = DevicePart();
    MakeDescriptors(block, kDescriptorsPerSlice);
    // While sizing no view is written, so format_ merely fills the variable and the device part is
    // not asked.
    const std::uint32_t writable = block.Building() ? device.UavCompatibleFormat(format_) : format_;
    if (block.Building()) {
        for (std::uint32_t s = 0; s < arraySize_; ++s) {
            pp::WriteTextureUav(device, Descriptor(s, kTargetWritable), resource_, writable, s);
            pp::WriteTextureSrv(device, Descriptor(s, kTargetReadable), resource_, format_, s);
        }
    }
    // Full target extent in the target's own format, unlike the views below, which use the
    // writable format.
    pp::MakeHeapAndResource(device, block, pp::DefaultHeap(), pp::WorkingTexture(width_, height_, format_),
                            intermediate_);
    // The intermediate has one slice: every block views it.
    for (std::uint32_t s = 0; block.Building() && s < SliceBlocks(); ++s) {
        // Both views of the intermediate use the same format, so a read gives back the values as
        // they were written, with no conversion between them. The target's readable view keeps
        // format_ instead.
        pp::WriteTextureUav(device, Descriptor(s, kIntermediateWritable), intermediate_.resource, writable, 0);
        pp::WriteTextureSrv(device, Descriptor(s, kIntermediateReadable), intermediate_.resource, writable, 0);
    }
}

// Safe to reach with a partial build, as the records show what exists. The order is eviction, then
// the children, then the block that holds their handle memory.
void Part::Teardown() noexcept
{
    if (devicePart_ == nullptr) {
        return;
    }
    const DeviceInPlaceObjectB& device = DevicePart();
    if (Resident()) {
        const pd::D3D12DDI_PAGEABLE_OBJECT objects[] = {pp::HeapObject(intermediate_.heap),
                                                        pp::DescriptorHeapObject(descriptors_.handle)};
        device.EvictPart(objects, 2);
        // Relaxed order changes the flag alone and publishes no other memory, so another thread
        // cannot use it to learn that the teardown is complete.
        resident_.store(0, std::memory_order_relaxed);
    }
    pp::DestroyHeapAndResource(device, intermediate_);
    pp::DestroyDescriptorHeap(device, descriptors_);
    ReleaseBlock();
    eligible_ = 0;
}

}  // namespace VANTO

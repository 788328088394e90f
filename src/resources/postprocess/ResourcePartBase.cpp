#include "resources/postprocess/ResourcePartBase.h"

namespace VANTO::postprocess {

namespace pd = platform::ddi;

ResourcePartBase::ResourcePartBase(pd::D3D12DDI_HRESOURCE resource, const pd::D3D12DDIARG_CREATERESOURCE& desc,
                                   DevicePartBase* devicePart)
    : width_(static_cast<std::uint32_t>(desc.width)),
      height_(desc.height),
      arraySize_(desc.depthOrArraySize),
      format_(desc.format),
      resource_(resource.pDrvPrivate),
      devicePart_(devicePart),
      widthFits_((desc.width >> 32) == 0 && width_ != 0xFFFFFFFF)
{
}

// A two-slice target gets one block per slice (its own target views, the other views repeated), so
// that each round of a run binds its slice's views.
void ResourcePartBase::MakeDescriptors(ChildBlock& block, std::uint32_t perSlice)
{
    MakeDescriptorHeap(*devicePart_, block, perSlice * SliceBlocks(), descriptors_);
    if (!block.Building()) {
        return;
    }
    const DescriptorStart start = StartOf(*devicePart_, descriptors_);
    const std::uint32_t blockBytes = perSlice * descriptors_.descriptorSize;
    for (std::uint32_t s = 0; s < SliceBlocks(); ++s) {
        slices_[s] = {start.cpu + s * blockBytes, start.gpu + std::uint64_t{s} * blockBytes};
    }
}

}  // namespace VANTO::postprocess

// One sharpening pass over one target, recorded through the device part's command-list table: per
// slice the filter into the intermediate, then the copy back, ordered by barriers.
#include "resources/postprocess/SharpeningPass.h"

#include "resources/postprocess/PassRecording.h"

#include <bit>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace pp = postprocess;
namespace State = pd::ResourceState;

constexpr std::uint32_t kGroup = 32;   // 32 x 32 threads, one a pixel
constexpr unsigned kSharpenProgram = 0;
constexpr unsigned kCopyProgram = 1;
constexpr unsigned kSharpenGammaProgram = 2;
// The intermediate has one slice, whatever the target's slice.
constexpr std::uint32_t kIntermediateSubresource = 0;

}  // namespace

void DeviceInPlaceObjectB::Run(ResourceInPlaceObjectB& target, pd::D3D12DDI_HCOMMANDLIST list)
{
    const std::uint32_t strength = std::bit_cast<std::uint32_t>(strength_);
    pp::RecordBinding(*this, list, rootSignature_.handle, &strength, target.DescriptorHeap(), target.SliceGpuStart(0));
    // No lock: at worst two lists make the same objects resident twice, which MakeResident tolerates.
    if (!target.Resident()) {
        const pd::D3D12DDI_PAGEABLE_OBJECT objects[] = {pp::HeapObject(target.IntermediateHeap()),
                                                        pp::DescriptorHeapObject(target.DescriptorHeap())};
        if (MakePartResident(objects, 2)) {
            target.SetResident();
        }
    }

    void* const image = target.Target();
    void* const intermediate = target.Intermediate();
    const std::uint32_t x = pp::Groups(target.Width(), kGroup);
    const std::uint32_t y = pp::Groups(target.Height(), kGroup);
    const unsigned sharpen = target.Srgb() ? kSharpenGammaProgram : kSharpenProgram;
    for (std::uint32_t s = 0; s < target.ArraySize(); ++s) {
        if (s != 0) {
            pp::RecordDescriptorTable(*this, list, target.SliceGpuStart(s));
        }
        pp::RecordBarriers(*this, list, {pp::Transition(image, s, State::Common, State::NonPixelShaderResource)});
        pp::RecordDispatch(*this, list, pipelines_[sharpen], x, y, 1);
        pp::RecordBarriers(*this, list, {pp::UavBarrier(intermediate)});
        pp::RecordBarriers(*this, list,
                           {pp::Transition(image, s, State::NonPixelShaderResource, State::UnorderedAccess),
                            pp::Transition(intermediate, kIntermediateSubresource, State::UnorderedAccess,
                                           State::NonPixelShaderResource)});
        pp::RecordDispatch(*this, list, pipelines_[kCopyProgram], x, y, 1);
        pp::RecordBarriers(*this, list, {pp::UavBarrier(image)});
        pp::RecordBarriers(*this, list,
                           {pp::Transition(image, s, State::UnorderedAccess, State::Common),
                            pp::Transition(intermediate, kIntermediateSubresource, State::NonPixelShaderResource,
                                           State::UnorderedAccess)});
    }
}

}  // namespace VANTO

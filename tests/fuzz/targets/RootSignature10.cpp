// Root-signature descriptions of version 1.0, through the create of interface 0xC0002, which takes the
// description itself.
//
// Input: the description (support/RootSignatureInput.h).
#include "FuzzTarget.h"
#include "support/FuzzDevice.h"
#include "support/RootSignatureInput.h"

#include "platform/ddi/ChildArgs.h"

namespace {

namespace ddi = platform::ddi;
namespace sh = ddi::shape;
using Description = fuzz::RootSignatureInput<ddi::D3D12DDI_DESCRIPTOR_RANGE_1_0, ddi::D3D12DDI_ROOT_DESCRIPTOR_1_0>;

}  // namespace

int FuzzOne(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzDevice& device = fuzz::FuzzDevice::Get(fuzz::FuzzDevice::kOldest);
    fuzz::FuzzInput input(data, size);
    const Description description(input);
    fuzz::HandleMemory root;
    device.Call<sh::CreateRootSignature>(55, static_cast<const void*>(&description.description),
                                         root.As<ddi::D3D12DDI_HROOTSIGNATURE>());
    if (root.Made()) {
        device.Call<sh::DestroyRootSignature>(56, root.As<ddi::D3D12DDI_HROOTSIGNATURE>());
    }
    return 0;
}

std::vector<fuzz::Seed> FuzzSeeds()
{
    return {{"tables-and-views", fuzz::RootSignatureSeed<ddi::D3D12DDI_DESCRIPTOR_RANGE_1_0>(false)},
            {"with-sampler", fuzz::RootSignatureSeed<ddi::D3D12DDI_DESCRIPTOR_RANGE_1_0>(true)}};
}

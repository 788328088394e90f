// Root-signature descriptions of version 1.1, through the newer interfaces' create (its argument
// record names the version and the description). A root signature the driver made is then used by a
// compute pipeline state, and both are destroyed.
//
// Input: a byte (bit 0: make the pipeline state), then the description (support/RootSignatureInput.h).
#include "FuzzTarget.h"
#include "support/FuzzDevice.h"
#include "support/RootSignatureInput.h"

#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/PipelineArgs.h"

namespace {

namespace ddi = platform::ddi;
namespace sh = ddi::shape;
using Description = fuzz::RootSignatureInput<ddi::D3D12DDI_DESCRIPTOR_RANGE_1_1, ddi::D3D12DDI_ROOT_DESCRIPTOR_1_1>;

}  // namespace

int FuzzOne(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzDevice& device = fuzz::FuzzDevice::Get();
    fuzz::FuzzInput input(data, size);
    const bool pipeline = input.Byte() & 1;
    const Description description(input);
    const ddi::D3D12DDIARG_CREATE_ROOT_SIGNATURE args{ddi::kRootSignatureVersion1_1, &description.description};
    fuzz::HandleMemory root;
    device.Call<sh::CreateRootSignature>(55, static_cast<const void*>(&args), root.As<ddi::D3D12DDI_HROOTSIGNATURE>());
    if (!root.Made()) {
        return 0;
    }
    if (pipeline) {
        ddi::D3D12DDIARG_CREATE_PIPELINE_STATE state{};
        state.hComputeShader = device.ComputeShader();
        state.hRootSignature = root.As<ddi::D3D12DDI_HROOTSIGNATURE>();
        fuzz::HandleMemory made;
        std::uint32_t runtimeState[4] = {};
        device.Call<sh::CreatePipelineState>(34, &state, made.As<ddi::D3D12DDI_HPIPELINESTATE>(),
                                             ddi::D3D12DDI_HRTPIPELINESTATE{runtimeState});
        if (made.Made()) {
            device.Call<sh::DestroyPipelineState>(35, made.As<ddi::D3D12DDI_HPIPELINESTATE>());
        }
    }
    device.Call<sh::DestroyRootSignature>(56, root.As<ddi::D3D12DDI_HROOTSIGNATURE>());
    return 0;
}

std::vector<fuzz::Seed> FuzzSeeds()
{
    std::vector<fuzz::Seed> seeds;
    for (std::uint8_t pipeline : {0, 1}) {
        for (bool sampler : {false, true}) {
            fuzz::Bytes bytes{pipeline};
            const fuzz::Bytes description = fuzz::RootSignatureSeed<ddi::D3D12DDI_DESCRIPTOR_RANGE_1_1>(sampler);
            bytes.insert(bytes.end(), description.begin(), description.end());
            seeds.push_back({std::string(pipeline ? "pipeline" : "alone") + (sampler ? "-sampler" : ""), bytes});
        }
    }
    return seeds;
}

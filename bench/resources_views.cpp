// Descriptor creation and copies are on the applications' hot path: one shader-resource view, one
// constant-buffer view and one sampler each encoded and written into a heap slot, and descriptor
// runs of 1,000 copied (items are descriptors, so the time per item is the time per descriptor).
#include "resources/ResourceInfo.h"
#include "resources/views/DescriptorCopy.h"
#include "resources/views/DescriptorHeap.h"
#include "resources/views/ViewEncoders.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace VANTO;
namespace ddi = platform::ddi;

// A 1920x1080 tiled layout as the library would hand it over.
class BenchLayout final : public ResourceInfo {
public:
    // Clearing starts after the first pointer-sized bytes because they hold the vtable pointer,
    // which a virtual call to GetQPitchRows needs. The offsets passed to Write count from the
    // start of the object, and the writes must follow the clearing or they would be lost.
    BenchLayout()
    {
        // No library context or platform interface: the accessors answer their defaults.
        std::memset(reinterpret_cast<unsigned char*>(this) + sizeof(void*), 0, kObjectSize - sizeof(void*));
        Write(kOffWidth, std::uint32_t{1920});
        Write(kOffHeight, std::uint32_t{1080});
        Write(kOffDepth, std::uint32_t{1});
        Write(kOffRowPitch, std::uint64_t{7680});
        Write(kOffSampleCount, std::uint32_t{1});
        Write(kOffFlags + 12, std::uint32_t{0x10});   // tiled
    }
    std::uint32_t GetQPitchRows() const override { return 1088; }

private:
    // The type of the value sets how many bytes are written, which is why the callers spell it
    // out: the row pitch takes eight bytes, the width four.
    template <typename T>
    void Write(std::size_t offset, T value)
    {
        std::memcpy(reinterpret_cast<unsigned char*>(this) + offset, &value, sizeof(T));
    }
};

// The settings and the resource point at members of this same object, so a copy would still refer
// to the original's cache values and layout. The view and sampler benchmarks build one before the
// timed loop and leave it in place.
struct Views {
    Views()
    {
        for (unsigned i = 0; i < cacheValues.size(); ++i) {
            cacheValues[i] = i;
        }
        settings.cacheValues = &cacheValues;
        resource.gpuAddress = 0x0000123400000000ull;
        resource.layout = &layout;
        resource.format = 28;
        resource.width = 1920;
        resource.height = 1080;
        resource.depthOrArraySize = 1;
        // A full chain for 1920 texels: halving with rounding down gives 1920, 960, 480 and so on
        // to 1, which is 11 levels.
        resource.mipLevels = 11;
    }
    BenchLayout layout;
    UsageCacheValues cacheValues{};
    ViewSettings settings;
    ViewResource resource;
    alignas(64) unsigned char slot[64];
};

void BM_CreateShaderResourceView2D(benchmark::State& state)
{
    Views v;
    ddi::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW args{};
    args.Format = 28;
    args.ResourceDimension = ddi::ViewDimension::Texture2D;
    args.Shader4ComponentMapping = 0x1688;
    args.Tex2D = {0, 0, 11, 1, 0, 0.0f};
    for (auto _ : state) {
        SurfaceState record;
        EncodeShaderResourceView(v.settings, args, &v.resource, record);
        std::memcpy(v.slot, &record, sizeof(record));
        benchmark::DoNotOptimize(v.slot);
        // Switches between 0 and 1, so consecutive iterations encode different arguments and the
        // work can't be hoisted out of the loop.
        args.Tex2D.MostDetailedMip ^= 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateShaderResourceView2D);

void BM_CreateConstantBufferView(benchmark::State& state)
{
    Views v;
    ddi::D3D12DDIARG_CREATE_CONSTANT_BUFFER_VIEW args{0x0000123400000000ull, 256};
    for (auto _ : state) {
        SurfaceState record;
        EncodeConstantBufferView(v.settings, args, record);
        std::memcpy(v.slot, &record, sizeof(record));
        benchmark::DoNotOptimize(v.slot);
        // Moves on by one view's size, which keeps the address a multiple of 256, as D3D12
        // requires for constant-buffer views.
        args.BufferLocation += 256;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateConstantBufferView);

void BM_CreateSampler(benchmark::State& state)
{
    Views v;
    ddi::D3D12DDI_SAMPLER_DESC desc{};
    desc.Filter = 0x55;
    desc.AddressU = desc.AddressV = desc.AddressW = 1;
    desc.MaxAnisotropy = 16;
    desc.MaxLOD = 1000.0f;
    for (auto _ : state) {
        SamplerState record;
        EncodeSamplerState(v.settings.switches, desc, record);
        std::memcpy(v.slot, &record, sizeof(record));
        benchmark::DoNotOptimize(v.slot);
        desc.MipLODBias = desc.MipLODBias == 0.0f ? -0.5f : 0.0f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateSampler);

// CopyDescriptorsSimple of 1,000 descriptors of a heap type, from one heap into another.
void BM_CopyDescriptorsSimple1000(benchmark::State& state)
{
    constexpr std::uint32_t kCount = 1000;
    const auto type = static_cast<std::uint32_t>(state.range(0));
    // Widened before multiplying so the product is computed in size_t. The size follows the heap
    // type: 32-byte descriptors would give 32,000 bytes.
    const std::size_t bytes = std::size_t{kCount} * DescriptorSize(type);
    std::vector<unsigned char> from(bytes, 0x5A), to(bytes);
    // The handles are plain addresses into the vectors, so neither vector may be resized while
    // they are in use.
    const ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE src{reinterpret_cast<std::size_t>(from.data())};
    const ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE dst{reinterpret_cast<std::size_t>(to.data())};
    for (auto _ : state) {
        CopyDescriptorRun(kCount, dst, src, type);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    state.SetBytesProcessed(state.iterations() * bytes);
}
// One run for each D3D12 heap type, from 0 for constant-buffer, shader-resource and
// unordered-access views to 3 for depth-stencil views.
BENCHMARK(BM_CopyDescriptorsSimple1000)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

}  // namespace

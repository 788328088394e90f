// CreateMetaCommand and DestroyMetaCommand of an fp32 GEMM, and of a padded fp32 3x3 convolution, whose
// kernels the runtime's shader cache already holds, against the look-ups of those kernels in the same
// cache: what the object, the kernel choice, the helper kernels' set-ups, the dispatch preparation
// and the teardown add to the look-ups every creation makes.
#include "BaselineRatio.h"
#include "BenchRoot.h"

#include "metacommands/CreateDescriptions.h"
#include "metacommands/MetaCommandSupport.h"
#include "platform/ddi/CallbackTables.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/runtime/DdiTableSizes.h"
#include "platform/runtime/DriverLibrary.h"
#include "platform/runtime/RuntimeDevice.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

namespace ddi = platform::ddi;
namespace rt = platform::runtime;
namespace sh = ddi::shape;

// A packed NCHW fp32 tensor.
template <typename T = VANTO::TensorDesc>
T Tensor(std::array<std::uint64_t, 4> size)
{
    T t{};
    t.DimensionCount = 4;
    std::uint64_t stride = 1;
    for (int i = 3; i >= 0; --i) {
        t.Size[i] = size[i];
        t.Stride[i] = stride;
        t.StrideAlignment[i] = 1;
        stride *= size[i];
    }
    t.BaseAlignmentInBytes = 4;
    t.PhysicalSizeInElements = stride;
    return t;
}

VANTO::TensorDesc Matrix(std::uint64_t rows, std::uint64_t columns) { return Tensor({1, 1, rows, columns}); }

VANTO::GemmDesc Gemm()
{
    VANTO::GemmDesc d{};
    d.ADesc = Matrix(64, 48);
    d.BDesc = Matrix(48, 96);
    d.CDesc.IsNull = 1;
    d.OutputDesc = Matrix(64, 96);
    d.Attributes.Alpha = 1.0f;
    d.Attributes.Activation.IsNull = 1;
    return d;
}

// 16 channels of 16 x 16, a managed 16 x 16 x 3 x 3 filter, padding 1 on every side, no bias: the
// direct kernel with its padded copy and its filter reorder.
VANTO::ConvolutionDesc PaddedConvolution()
{
    VANTO::ConvolutionDesc d{};
    d.InputDesc = Tensor({1, 16, 16, 16});
    d.FilterDesc = Tensor({16, 16, 3, 3});
    d.FilterDesc.Flags = VANTO::kTensorFlagManaged;
    d.BiasDesc.IsNull = 1;
    d.OutputDesc = Tensor({1, 16, 16, 16});
    VANTO::ConvolutionAttributes& a = d.Attributes;
    a.Mode = 1;
    a.DimensionCount = 2;
    a.GroupCount = 1;
    a.Activation.IsNull = 1;
    for (unsigned i = 0; i < 3; ++i) {
        a.Stride[i] = a.Dilation[i] = 1;
        a.StartPadding[i] = a.EndPadding[i] = i < 2 ? 1 : 0;
    }
    return d;
}

class Session {
public:
    template <typename Block>
    Session(unsigned kind, const Block& block, std::size_t bytes = sizeof(Block))
        : kind(kind), desc(reinterpret_cast<const std::uint8_t*>(&block), reinterpret_cast<const std::uint8_t*>(&block) + bytes)
    {
        if (host.adapter.Open() != 0) {
            throw std::runtime_error("the adapter did not open");
        }
        device = std::make_unique<rt::RuntimeDevice>(host, 0xC0050);
        if (device->Create() != 0) {
            throw std::runtime_error("no device");
        }
        const std::uint64_t version = ddi::MakeInterfaceVersion(0xC0050, rt::RuntimeDevice::kNewestBuild >> 16);
        host.adapter.FillTable(ddi::TableType::DeviceCore, core, rt::DdiTableSize(0, version));
        // The first creation compiles and stores its kernels; later ones find them.
        if (!CreateAndDestroy()) {
            throw std::runtime_error("the metacommand was not created");
        }
        for (const auto& call : host.valueStore.Calls(ddi::CoreLayerCallback::ShaderCacheStoreValue)) {
            if (call.key.size() != 8) {
                throw std::runtime_error("a kernel was not stored under an 8-byte key");
            }
            keys.push_back(call.key);
        }
        if (keys.empty() || !CreateAndDestroy()) {
            throw std::runtime_error("no kernel was stored");
        }
        find = ddi::CallbackAt<ddi::CoreLayerCallback::ShaderCacheFindValue>(*host.coreLayer.Table());
    }
    ~Session()
    {
        device.reset();
        host.adapter.Close();
    }

    VANTO::HRESULT Create()
    {
        return reinterpret_cast<ddi::Pfn<sh::CreateMetaCommand>>(core.at(102))(
            device->Handle(), VANTO::GetMetaCommandGuidTable()[kind], 1u, desc.data(), desc.size(),
            ddi::D3D12DDI_HMETACOMMAND{handle.data()}, ddi::D3D12DDI_HRTMETACOMMAND{this});
    }
    void Destroy()
    {
        reinterpret_cast<ddi::Pfn<sh::DestroyMetaCommand>>(core.at(103))(device->Handle(),
                                                                         ddi::D3D12DDI_HMETACOMMAND{handle.data()});
    }
    bool CreateAndDestroy()
    {
        const bool created = Create() == VANTO::S_OK;
        Destroy();
        return created;
    }
    // The runtime's find-value callback for each kernel's key, as every creation's look-ups call it.
    VANTO::HRESULT LookUp()
    {
        VANTO::HRESULT hr = VANTO::S_OK;
        for (std::vector<std::uint8_t>& key : keys) {
            std::uint32_t size = static_cast<std::uint32_t>(value.size());
            hr |= find(this, nullptr, 0, key.data(), 8, value.data(), &size);
        }
        return hr;
    }

    rt::DriverLibrary driver;
    rt::RuntimeHost host{driver.OpenAdapter()};
    std::unique_ptr<rt::RuntimeDevice> device;
    std::vector<ddi::DdiFunction> core;
    const unsigned kind;
    const std::vector<std::uint8_t> desc;
    std::array<std::uintptr_t, 4> handle{};
    std::vector<std::vector<std::uint8_t>> keys;
    ddi::PFND3D12DDI_SHADERCACHEFINDVALUECB find = nullptr;
    std::vector<std::uint8_t> value = std::vector<std::uint8_t>(4096);
};

void BM_CreateAndDestroyGemmAgainstOneCacheLookUp(benchmark::State& state)
{
    Session session(VANTO::MetaCommandKind::Gemm, Gemm());
    bool ok = true;
    benchratio::AgainstBaseline(
        state, 64, [&] { ok = session.CreateAndDestroy() && ok; },
        [&] { benchmark::DoNotOptimize(session.LookUp()); }, benchratio::Ratio::Cost, "cost_vs_lookup");
    if (!ok) {
        state.SkipWithError("a creation failed");
    }
}
BENCHMARK(BM_CreateAndDestroyGemmAgainstOneCacheLookUp)->UseManualTime();

// The convolution's three kernels (convolution, padding, reorder) are all found: the baseline is their
// three look-ups.
void BM_CreateAndDestroyPaddedConvolutionAgainstItsCacheLookUps(benchmark::State& state)
{
    Session session(VANTO::MetaCommandKind::Convolution, PaddedConvolution(), VANTO::kConvolutionBlockBytes);
    state.counters["kernels"] = static_cast<double>(session.keys.size());
    bool ok = true;
    benchratio::AgainstBaseline(
        state, 64, [&] { ok = session.CreateAndDestroy() && ok; },
        [&] { benchmark::DoNotOptimize(session.LookUp()); }, benchratio::Ratio::Cost, "cost_vs_lookups");
    if (!ok) {
        state.SkipWithError("a creation failed");
    }
}
BENCHMARK(BM_CreateAndDestroyPaddedConvolutionAgainstItsCacheLookUps)->UseManualTime();

}  // namespace

// CreateMetaCommand and DestroyMetaCommand of an fp32 GEMM whose kernel the runtime's shader cache
// already holds, against one look-up of that kernel in the same cache: what the object, the kernel
// choice, the dispatch preparation and the teardown add to the look-up every creation makes.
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

// A packed [1, 1, rows, columns] fp32 tensor.
VANTO::TensorDesc Matrix(std::uint64_t rows, std::uint64_t columns)
{
    VANTO::TensorDesc t{};
    t.DimensionCount = 4;
    const std::uint64_t size[4] = {1, 1, rows, columns};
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

class Session {
public:
    Session()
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
        // The first creation compiles and stores the kernel; later ones find it.
        if (!CreateAndDestroy()) {
            throw std::runtime_error("the GEMM metacommand was not created");
        }
        for (const auto& call : host.valueStore.Calls(ddi::CoreLayerCallback::ShaderCacheStoreValue)) {
            key = call.key;
        }
        if (key.size() != 8 || !CreateAndDestroy()) {
            throw std::runtime_error("the kernel was not stored under an 8-byte key");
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
            device->Handle(), VANTO::GetMetaCommandGuidTable()[VANTO::MetaCommandKind::Gemm], 1u, &desc, sizeof desc,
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
    // The runtime's find-value callback for the kernel's key, as every creation's look-up calls it.
    VANTO::HRESULT LookUp()
    {
        std::uint32_t size = static_cast<std::uint32_t>(value.size());
        return find(this, nullptr, 0, key.data(), 8, value.data(), &size);
    }

    rt::DriverLibrary driver;
    rt::RuntimeHost host{driver.OpenAdapter()};
    std::unique_ptr<rt::RuntimeDevice> device;
    std::vector<ddi::DdiFunction> core;
    const VANTO::GemmDesc desc = Gemm();
    std::array<std::uintptr_t, 4> handle{};
    std::vector<std::uint8_t> key;
    ddi::PFND3D12DDI_SHADERCACHEFINDVALUECB find = nullptr;
    std::vector<std::uint8_t> value = std::vector<std::uint8_t>(4096);
};

void BM_CreateAndDestroyGemmAgainstOneCacheLookUp(benchmark::State& state)
{
    Session session;
    bool ok = true;
    benchratio::AgainstBaseline(
        state, 64, [&] { ok = session.CreateAndDestroy() && ok; },
        [&] { benchmark::DoNotOptimize(session.LookUp()); }, benchratio::Ratio::Cost, "cost_vs_lookup");
    if (!ok) {
        state.SkipWithError("a creation failed");
    }
}
BENCHMARK(BM_CreateAndDestroyGemmAgainstOneCacheLookUp)->UseManualTime();

}  // namespace

// The demo host: the runtime stand-in driving the driver through its main job, step by step, and
// saying what each step did. Today it opens the adapter, negotiates a version, asks a capability,
// fills every DDI table and closes the adapter; each step the driver grows into (create a device,
// record and submit a small frame, print the submitted packets decoded) joins the list of steps below.
#include "platform/runtime/AdapterInfoBlock.h"
#include "platform/runtime/CallbackTable.h"
#include "platform/runtime/DdiTableSizes.h"
#include "platform/runtime/DriverLibrary.h"
#include "platform/runtime/FakeKernelDriver.h"
#include "platform/runtime/HresultText.h"

#include "core/Core.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {

using namespace platform::runtime;
namespace ddi = platform::ddi;

// Everything a runtime holds for one adapter.
struct Runtime {
    AdapterCallbackTable adapterCallbacks;
    KernelCallbackTable kernel;
    CoreLayerCallbackTable coreLayer;
    FakeKernelDriver kmd;
    std::unique_ptr<DriverLibrary> driver;
    AdapterInfoBlock info;
    ddi::D3D12DDI_ADAPTERFUNCS adapterFuncs{};
    ddi::D3D12DDIARG_OPENADAPTER openArgs{};
    std::uint64_t version = 0;
};

// A step prints what it did and says whether the next one can run.
using Step = bool (*)(Runtime&);

bool LoadDriver(Runtime& rt)
{
    rt.driver = std::make_unique<DriverLibrary>();
    std::printf("loaded    %s\n", rt.driver->Path().c_str());
    return true;
}

bool OpenAdapter(Runtime& rt)
{
    rt.openArgs = MakeOpenAdapterArgs(rt.info, rt.adapterCallbacks.Table(), &rt.adapterFuncs);
    const ddi::HRESULT hr = rt.driver->OpenAdapter()(&rt.openArgs);
    std::printf("OpenAdapter_Ryl9 (info block: stamp %u, %u adapter) -> %s\n", rt.info.Stamp(), rt.info.Count(),
                HresultText(hr).c_str());
    if (VANTO::Failed(hr)) {
        std::printf("the driver does not open the adapter yet; nothing more to do\n");
        return false;
    }
    unsigned filled = 0;
    for (auto entry : {reinterpret_cast<void*>(rt.adapterFuncs.pfnCalcPrivateDeviceSize),
                       reinterpret_cast<void*>(rt.adapterFuncs.pfnCreateDevice),
                       reinterpret_cast<void*>(rt.adapterFuncs.pfnCloseAdapter),
                       reinterpret_cast<void*>(rt.adapterFuncs.pfnGetSupportedVersions),
                       reinterpret_cast<void*>(rt.adapterFuncs.pfnGetCaps),
                       reinterpret_cast<void*>(rt.adapterFuncs.pfnGetOptionalDdiTables),
                       reinterpret_cast<void*>(rt.adapterFuncs.pfnFillDdiTable),
                       reinterpret_cast<void*>(rt.adapterFuncs.pfnDestroyDevice)}) {
        filled += entry != nullptr ? 1 : 0;
    }
    std::printf("adapter   handle %p, %u of 8 adapter functions filled, count now %u\n",
                rt.openArgs.hAdapter.pDrvPrivate, filled, rt.info.Count());
    return true;
}

bool NegotiateVersion(Runtime& rt)
{
    std::uint32_t count = 0;
    rt.adapterFuncs.pfnGetSupportedVersions(rt.openArgs.hAdapter, &count, nullptr);
    std::vector<std::uint64_t> versions(count);
    const ddi::HRESULT hr = rt.adapterFuncs.pfnGetSupportedVersions(rt.openArgs.hAdapter, &count, versions.data());
    if (VANTO::Failed(hr) || count == 0) {
        std::printf("GetSupportedVersions -> %s\n", HresultText(hr).c_str());
        return false;
    }
    rt.version = versions.back();
    std::printf("versions  %u offered, newest interface 0x%X build 0x%X\n", count, unsigned(rt.version >> 32),
                unsigned(rt.version >> 16) & 0xFFFF);
    return true;
}

bool AskCaps(Runtime& rt)
{
    std::uint32_t levels[4] = {};
    const ddi::D3D12DDIARG_GETCAPS args{1000, nullptr, levels, sizeof levels};
    const ddi::HRESULT hr = rt.adapterFuncs.pfnGetCaps(rt.openArgs.hAdapter, &args);
    std::printf("GetCaps   Type 1000 -> %s {%u, %u, %u, %u}\n", HresultText(hr).c_str(), levels[0], levels[1],
                levels[2], levels[3]);
    return true;
}

bool FillTables(Runtime& rt)
{
    ddi::D3D12DDIARG_CREATEDEVICE_0003 create{};
    create.Interface = std::uint32_t(rt.version >> 32);
    create.Version = std::uint32_t(rt.version);
    const ddi::HRESULT hr = rt.adapterFuncs.pfnCreateDevice(rt.openArgs.hAdapter, &create);
    std::printf("CreateDevice -> %s (the version is negotiated; the device object comes later)\n",
                HresultText(hr).c_str());
    for (std::uint32_t type : kDdiTableTypes) {
        const std::uint32_t size = DdiTableSize(type, rt.version);
        std::vector<ddi::DdiFunction> table(size / sizeof(ddi::DdiFunction));
        const ddi::HRESULT fill =
            rt.adapterFuncs.pfnFillDdiTable(rt.openArgs.hAdapter, type, table.data(), size, 0, {nullptr});
        unsigned filled = 0;
        for (ddi::DdiFunction entry : table) {
            filled += entry != nullptr ? 1 : 0;
        }
        std::printf("FillDdiTable type %2u, %3u bytes -> %s, %u of %zu entries\n", type, size, HresultText(fill).c_str(),
                    filled, table.size());
    }
    return true;
}

bool CloseAdapter(Runtime& rt)
{
    const ddi::HRESULT hr = rt.adapterFuncs.pfnCloseAdapter(rt.openArgs.hAdapter);
    std::printf("CloseAdapter -> %s\n", HresultText(hr).c_str());
    return false;
}

constexpr Step kSteps[] = {LoadDriver, OpenAdapter, NegotiateVersion, AskCaps, FillTables, CloseAdapter};

}  // namespace

int main()
{
    std::printf("vanto demo: the Ryl9 driver under the runtime stand-in\n");
    try {
        Runtime rt;
        rt.kmd.Attach(rt.kernel, rt.coreLayer);
        for (Step step : kSteps) {
            if (!step(rt)) {
                break;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vanto demo: %s\n", e.what());
        return 1;
    }
    return 0;
}

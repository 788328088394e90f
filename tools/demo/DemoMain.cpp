// The demo host: the runtime stand-in driving the driver through its main job, step by step, and
// saying what each step did. Today the driver only loads; each step that the driver grows into
// (create a device, record and submit a small frame, print the submitted packets decoded) joins
// the list of steps below.
#include "platform/runtime/AdapterInfoBlock.h"
#include "platform/runtime/CallbackTable.h"
#include "platform/runtime/DriverLibrary.h"
#include "platform/runtime/FakeKernelDriver.h"
#include "platform/runtime/HresultText.h"

#include "core/Core.h"

#include <cstdio>
#include <exception>
#include <memory>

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

constexpr Step kSteps[] = {LoadDriver, OpenAdapter};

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

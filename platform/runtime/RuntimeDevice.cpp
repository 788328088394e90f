#include "platform/runtime/RuntimeDevice.h"

#include "platform/runtime/AdapterRegistry.h"

namespace platform::runtime {

RuntimeHost::RuntimeHost(ddi::PFND3D12DDI_OPENADAPTER openAdapter) : adapter(openAdapter, adapterCallbacks.Table())
{
    kmd.Attach(kernel, coreLayer);
    valueStore.Attach(coreLayer);
    work.Attach(coreLayer);
    ServeAdapterRegistry(adapterCallbacks);
}

RuntimeDevice::RuntimeDevice(RuntimeHost& host, std::uint32_t interface, std::uint32_t version)
    : adapter_(host.adapter)
{
    args_.hRTDevice = ddi::D3D12DDI_HRTDEVICE{&runtimeHandle_};
    args_.Interface = interface;
    args_.Version = version;
    args_.pKTCallbacks = host.kernel.Table();
    args_.p12UMCallbacks = host.coreLayer.Table();
}

RuntimeDevice::~RuntimeDevice() { Destroy(); }

ddi::HRESULT RuntimeDevice::Create()
{
    const std::size_t size = adapter_.Functions().pfnCalcPrivateDeviceSize(adapter_.Handle(), &args_);
    memory_.assign(size != 0 ? size : 12, kUntouched);
    args_.hDrvDevice = Handle();
    const ddi::HRESULT hr = adapter_.Functions().pfnCreateDevice(adapter_.Handle(), &args_);
    created_ = hr >= 0;
    return hr;
}

void RuntimeDevice::Destroy()
{
    if (created_) {
        created_ = false;
        adapter_.Functions().pfnDestroyDevice(Handle());
    }
}

}  // namespace platform::runtime

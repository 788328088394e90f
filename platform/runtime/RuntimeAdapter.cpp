#include "platform/runtime/RuntimeAdapter.h"

#include "platform/runtime/AdapterRegistry.h"

namespace platform::runtime {

RuntimeAdapter::RuntimeAdapter()
{
    kmd.Attach(kernel, coreLayer);
    ServeAdapterRegistry(adapterCallbacks);
}

RuntimeAdapter::~RuntimeAdapter()
{
    if (open_) {
        Close();
    }
}

ddi::HRESULT RuntimeAdapter::Open(ddi::PFND3D12DDI_OPENADAPTER open)
{
    openArgs_ = MakeOpenAdapterArgs(info_, adapterCallbacks.Table(), &functions_);
    const ddi::HRESULT hr = open(&openArgs_);
    open_ = hr >= 0;
    return hr;
}

ddi::HRESULT RuntimeAdapter::Close()
{
    if (!open_ || functions_.pfnCloseAdapter == nullptr) {
        return static_cast<ddi::HRESULT>(0x80004005u);
    }
    open_ = false;
    return functions_.pfnCloseAdapter(openArgs_.hAdapter);
}

ddi::HRESULT RuntimeAdapter::FillTable(std::uint32_t type, std::vector<ddi::DdiFunction>& table, std::uint32_t variant)
{
    return functions_.pfnFillDdiTable(openArgs_.hAdapter, type, table.data(),
                                      static_cast<std::uint32_t>(table.size() * sizeof(ddi::DdiFunction)), variant,
                                      ddi::D3D12DDI_HRTTABLE{nullptr});
}

RuntimeDevice::RuntimeDevice(RuntimeAdapter& adapter, std::uint32_t interface, std::uint32_t version)
    : adapter_(adapter)
{
    args_.hRTDevice = ddi::D3D12DDI_HRTDEVICE{&runtimeHandle_};
    args_.Interface = interface;
    args_.Version = version;
    args_.pKTCallbacks = adapter_.kernel.Table();
    args_.p12UMCallbacks = adapter_.coreLayer.Table();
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

#include "platform/runtime/RuntimeAdapter.h"

#include "platform/runtime/AdapterRegistry.h"
#include "platform/runtime/DdiTableSizes.h"

namespace platform::runtime {

RuntimeAdapter::RuntimeAdapter(ddi::PFND3D12DDI_OPENADAPTER openAdapter) : openAdapter_(openAdapter)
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

ddi::HRESULT RuntimeAdapter::Open() { return Open(openAdapter_); }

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

ddi::HRESULT RuntimeAdapter::SupportedVersions(std::uint32_t& count, std::vector<std::uint64_t>* versions)
{
    ddi::HRESULT hr = functions_.pfnGetSupportedVersions(openArgs_.hAdapter, &count, nullptr);
    if (hr < 0 || versions == nullptr) {
        return hr;
    }
    versions->assign(count, 0);
    return functions_.pfnGetSupportedVersions(openArgs_.hAdapter, &count, versions->data());
}

ddi::HRESULT RuntimeAdapter::Caps(std::uint32_t type, void* info, void* data, std::uint32_t size)
{
    const ddi::D3D12DDIARG_GETCAPS args{type, info, data, size};
    return functions_.pfnGetCaps(openArgs_.hAdapter, &args);
}

ddi::HRESULT RuntimeAdapter::CreateDevice(std::uint64_t version, void* deviceMemory)
{
    ddi::D3D12DDIARG_CREATEDEVICE_0003 args{};
    args.Interface = std::uint32_t(version >> 32);
    args.Version = std::uint32_t(version);
    args.pKTCallbacks = kernel.Table();
    args.p12UMCallbacks = coreLayer.Table();
    args.hDrvDevice.pDrvPrivate = deviceMemory;
    ddi::HRESULT hr = functions_.pfnCreateDevice(openArgs_.hAdapter, &args);
    version_ = version;
    return hr;
}

ddi::HRESULT RuntimeAdapter::FillTable(std::uint32_t type, std::vector<ddi::DdiFunction>& table,
                                       std::uint32_t variant, ddi::D3D12DDI_HRTTABLE runtimeTable)
{
    if (table.empty()) {
        table.assign(DdiTableSize(type, version_) / sizeof(ddi::DdiFunction), nullptr);
    }
    return functions_.pfnFillDdiTable(openArgs_.hAdapter, type, table.data(),
                                      static_cast<std::uint32_t>(table.size() * sizeof(ddi::DdiFunction)), variant,
                                      runtimeTable);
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
    if (created_) {
        adapter_.SetVersion((std::uint64_t{args_.Interface} << 32) | args_.Version);
    }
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

// What the runtime holds to run devices on one adapter: its callback tables served by the fake kernel
// driver (and the adapter's registry values), the adapter session, and per device the handle memory
// and the create arguments. Only one host's tables are live at a time.
#pragma once

#include "platform/runtime/CallbackTable.h"
#include "platform/runtime/FakeKernelDriver.h"
#include "platform/runtime/RuntimeAdapter.h"
#include "platform/runtime/RuntimeWorkQueue.h"
#include "platform/runtime/ShaderCacheValueStore.h"

#include <cstdint>
#include <vector>

namespace platform::runtime {

struct RuntimeHost {
    // The adapter is opened through `openAdapter` (the loaded library's export, or the driver's own
    // linked into a test) when asked; it is closed before the tables go.
    explicit RuntimeHost(ddi::PFND3D12DDI_OPENADAPTER openAdapter);

    AdapterCallbackTable adapterCallbacks;
    KernelCallbackTable kernel;
    CoreLayerCallbackTable coreLayer;
    FakeKernelDriver kmd;
    ShaderCacheValueStore valueStore;
    RuntimeWorkQueue work;
    RuntimeAdapter adapter;
};

class RuntimeDevice {
public:
    // The newest build of an interface unless told otherwise.
    static constexpr std::uint32_t kNewestBuild = 0x5C0000;

    RuntimeDevice(RuntimeHost& host, std::uint32_t interface, std::uint32_t version = kNewestBuild);
    // Destroys the device when it is still created.
    ~RuntimeDevice();
    RuntimeDevice(const RuntimeDevice&) = delete;
    RuntimeDevice& operator=(const RuntimeDevice&) = delete;

    // CalcPrivateDeviceSize, then handle memory of that size (filled with kUntouched), then CreateDevice.
    ddi::HRESULT Create();
    void Destroy();
    bool Created() const { return created_; }

    ddi::D3D12DDIARG_CREATEDEVICE_0003& Args() { return args_; }
    ddi::D3D12DDI_HDEVICE Handle() { return {memory_.data()}; }
    std::vector<std::uint8_t>& Memory() { return memory_; }
    std::size_t PrivateSize() const { return memory_.size(); }

    // What the handle memory holds before creation.
    static constexpr std::uint8_t kUntouched = 0xCD;

private:
    RuntimeAdapter& adapter_;
    ddi::D3D12DDIARG_CREATEDEVICE_0003 args_{};
    std::vector<std::uint8_t> memory_;
    std::uint8_t runtimeHandle_ = 0;   // its address is the runtime's device handle
    bool created_ = false;
};

}  // namespace platform::runtime

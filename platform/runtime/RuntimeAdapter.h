// What the runtime keeps for one opened adapter and the devices it creates on it: the three callback
// tables served by the fake kernel driver (and the adapter registry), the adapter information block,
// the adapter function table the driver filled, the version it negotiated, and per device its handle
// memory and create arguments. Built on an open-adapter entry, so it serves the driver loaded with
// dlopen as well as a driver linked in. Only one adapter's tables are live at a time.
#pragma once

#include "platform/ddi/DeviceShapes.h"
#include "platform/runtime/AdapterInfoBlock.h"
#include "platform/runtime/CallbackTable.h"
#include "platform/runtime/FakeKernelDriver.h"

#include <cstdint>
#include <vector>

namespace platform::runtime {

class RuntimeAdapter {
public:
    // openAdapter: the entry Open() calls (the loaded library's export, or the driver's own in-process).
    explicit RuntimeAdapter(ddi::PFND3D12DDI_OPENADAPTER openAdapter = nullptr);
    // Closes the adapter when it is still open.
    ~RuntimeAdapter();
    RuntimeAdapter(const RuntimeAdapter&) = delete;
    RuntimeAdapter& operator=(const RuntimeAdapter&) = delete;

    // The block and its record, to change before Open.
    AdapterInfoBlock& Info() { return info_; }
    AdapterRecordView Record() { return info_.Record(0); }

    // OpenAdapter_Ryl9 through the entry given at construction, or through `open`.
    ddi::HRESULT Open();
    ddi::HRESULT Open(ddi::PFND3D12DDI_OPENADAPTER open);
    ddi::HRESULT Close();
    bool IsOpen() const { return open_; }

    ddi::D3D12DDIARG_OPENADAPTER& OpenArgs() { return openArgs_; }
    ddi::D3D12DDI_HADAPTER Handle() const { return openArgs_.hAdapter; }
    const ddi::D3D12DDI_ADAPTERFUNCS& Functions() const { return functions_; }

    // The count, and the versions when asked for them.
    ddi::HRESULT SupportedVersions(std::uint32_t& count, std::vector<std::uint64_t>* versions = nullptr);
    ddi::HRESULT Caps(std::uint32_t type, void* info, void* data, std::uint32_t size);
    // Negotiates a version with create-device, over the given device memory or none (the driver then
    // builds no device: only the version stands).
    ddi::HRESULT CreateDevice(std::uint64_t version, void* deviceMemory = nullptr);
    // FillDdiTable with a table of table.size() entries; an empty table is first sized for the
    // negotiated version (DdiTableSize).
    ddi::HRESULT FillTable(std::uint32_t type, std::vector<ddi::DdiFunction>& table, std::uint32_t variant = 0,
                           ddi::D3D12DDI_HRTTABLE runtimeTable = {nullptr});

    std::uint64_t Version() const { return version_; }
    void SetVersion(std::uint64_t version) { version_ = version; }

    AdapterCallbackTable adapterCallbacks;
    KernelCallbackTable kernel;
    CoreLayerCallbackTable coreLayer;
    FakeKernelDriver kmd;

private:
    ddi::PFND3D12DDI_OPENADAPTER openAdapter_;
    AdapterInfoBlock info_;
    ddi::D3D12DDI_ADAPTERFUNCS functions_{};
    ddi::D3D12DDIARG_OPENADAPTER openArgs_{};
    std::uint64_t version_ = 0;
    bool open_ = false;
};

class RuntimeDevice {
public:
    // The runtime version the runtime stand-in negotiates with an interface (the newest build).
    RuntimeDevice(RuntimeAdapter& adapter, std::uint32_t interface, std::uint32_t version = 0x5C0000);
    // Destroys the device when it is still created.
    ~RuntimeDevice();
    RuntimeDevice(const RuntimeDevice&) = delete;
    RuntimeDevice& operator=(const RuntimeDevice&) = delete;

    // CalcPrivateDeviceSize, then the handle memory of that size (filled with a marker byte), then
    // CreateDevice.
    ddi::HRESULT Create();
    void Destroy();
    bool Created() const { return created_; }

    ddi::D3D12DDIARG_CREATEDEVICE_0003& Args() { return args_; }
    ddi::D3D12DDI_HDEVICE Handle() { return {memory_.data()}; }
    std::vector<std::uint8_t>& Memory() { return memory_; }
    std::size_t PrivateSize() const { return memory_.size(); }

    // The marker the handle memory is filled with before creation.
    static constexpr std::uint8_t kUntouched = 0xCD;

private:
    RuntimeAdapter& adapter_;
    ddi::D3D12DDIARG_CREATEDEVICE_0003 args_{};
    std::vector<std::uint8_t> memory_;
    std::uint8_t runtimeHandle_ = 0;   // its address is the runtime's device handle
    bool created_ = false;
};

}  // namespace platform::runtime

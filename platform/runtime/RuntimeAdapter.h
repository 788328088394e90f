// One adapter as the runtime opens and uses it: the AdapterInfoBlock it prepares, the open, the version
// negotiation, capability queries, device creation and the tables it asks for, and the close. Built on
// an open-adapter entry, so it serves the driver loaded with dlopen as well as a driver linked in.
#pragma once

#include "platform/ddi/AdapterInterface.h"
#include "platform/runtime/AdapterInfoBlock.h"

#include <cstdint>
#include <vector>

namespace platform::runtime {

class RuntimeAdapter {
public:
    explicit RuntimeAdapter(ddi::PFND3D12DDI_OPENADAPTER openAdapter,
                            const ddi::D3DDDI_ADAPTERCALLBACKS* adapterCallbacks = nullptr);
    // Closes the adapter when it is still open.
    ~RuntimeAdapter();
    RuntimeAdapter(const RuntimeAdapter&) = delete;
    RuntimeAdapter& operator=(const RuntimeAdapter&) = delete;

    // The block and its record, to change before Open.
    AdapterInfoBlock& Info() { return info_; }
    AdapterRecordView Record() { return info_.Record(0); }

    ddi::HRESULT Open();
    ddi::HRESULT Close();
    bool IsOpen() const { return open_; }

    ddi::D3D12DDIARG_OPENADAPTER& OpenArgs() { return openArgs_; }
    ddi::D3D12DDI_HADAPTER Handle() const { return openArgs_.hAdapter; }
    const ddi::D3D12DDI_ADAPTERFUNCS& Functions() const { return functions_; }

    // The count, and the versions when asked for them.
    ddi::HRESULT SupportedVersions(std::uint32_t& count, std::vector<std::uint64_t>* versions = nullptr);
    ddi::HRESULT Caps(std::uint32_t type, void* info, void* data, std::uint32_t size);
    // Negotiates a version; device memory as the runtime would allocate it, or none.
    ddi::HRESULT CreateDevice(std::uint64_t version, void* deviceMemory = nullptr);
    // Fills a table of the given size (DdiTableSize when 0) into entries, which it sizes.
    ddi::HRESULT FillTable(std::uint32_t type, std::vector<ddi::DdiFunction>& entries, std::uint32_t size = 0,
                           std::uint32_t variant = 0, ddi::D3D12DDI_HRTTABLE runtimeTable = {nullptr});

    std::uint64_t Version() const { return version_; }

private:
    ddi::PFND3D12DDI_OPENADAPTER openAdapter_;
    const ddi::D3DDDI_ADAPTERCALLBACKS* adapterCallbacks_;
    AdapterInfoBlock info_;
    ddi::D3D12DDI_ADAPTERFUNCS functions_{};
    ddi::D3D12DDIARG_OPENADAPTER openArgs_{};
    std::uint64_t version_ = 0;
    bool open_ = false;
};

}  // namespace platform::runtime

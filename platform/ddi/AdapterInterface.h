// The open-adapter export, its argument block and the adapter function table the driver fills.
#pragma once

#include "platform/ddi/CallbackTables.h"
#include "platform/ddi/DdiTypes.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

struct D3D12DDI_ADAPTERFUNCS;

// The argument block of OpenAdapter_Ryl9: four 32-bit fields.
struct D3D12DDIARG_OPENADAPTER {
    D3D12DDI_HRTADAPTER hRTAdapter;             // in: the runtime's adapter handle
    D3D12DDI_HADAPTER hAdapter;                 // in: the AdapterInfoBlock; out: the driver's adapter handle
    const D3DDDI_ADAPTERCALLBACKS* pAdapterCallbacks;  // in
    D3D12DDI_ADAPTERFUNCS* pAdapterFuncs;       // in: the table the driver fills
};
static_assert(sizeof(D3D12DDIARG_OPENADAPTER) == 16);
static_assert(offsetof(D3D12DDIARG_OPENADAPTER, hAdapter) == 4);
static_assert(offsetof(D3D12DDIARG_OPENADAPTER, pAdapterFuncs) == 12);

using PFND3D12DDI_OPENADAPTER = HRESULT(VANTO_STDCALL*)(D3D12DDIARG_OPENADAPTER*);
inline constexpr const char* kOpenAdapterEntryName = "OpenAdapter_Ryl9";

struct D3D12DDIARG_CREATEDEVICE_0003 {
    D3D12DDI_HRTDEVICE hRTDevice;
    std::uint32_t Interface;  // high word of the negotiated version
    std::uint32_t Version;    // runtime build in bits 16-31
    const D3DDDI_DEVICECALLBACKS* pKTCallbacks;
    D3D12DDI_HDEVICE hDrvDevice;
    const D3D12DDI_CORELAYER_DEVICECALLBACKS* p12UMCallbacks;
    std::uint32_t Flags;
};
static_assert(sizeof(D3D12DDIARG_CREATEDEVICE_0003) == 28);
static_assert(offsetof(D3D12DDIARG_CREATEDEVICE_0003, Version) == 8);
static_assert(offsetof(D3D12DDIARG_CREATEDEVICE_0003, p12UMCallbacks) == 20);

struct D3D12DDIARG_GETCAPS {
    std::uint32_t Type;
    void* pInfo;
    void* pData;
    std::uint32_t DataSize;
};
static_assert(sizeof(D3D12DDIARG_GETCAPS) == 16);

// The eight-entry adapter function table, in the runtime's order.
struct D3D12DDI_ADAPTERFUNCS {
    std::size_t(VANTO_STDCALL* pfnCalcPrivateDeviceSize)(D3D12DDI_HADAPTER, const D3D12DDIARG_CREATEDEVICE_0003*);
    HRESULT(VANTO_STDCALL* pfnCreateDevice)(D3D12DDI_HADAPTER, D3D12DDIARG_CREATEDEVICE_0003*);
    HRESULT(VANTO_STDCALL* pfnCloseAdapter)(D3D12DDI_HADAPTER);
    HRESULT(VANTO_STDCALL* pfnGetSupportedVersions)(D3D12DDI_HADAPTER, std::uint32_t* count, std::uint64_t* versions);
    HRESULT(VANTO_STDCALL* pfnGetCaps)(D3D12DDI_HADAPTER, const D3D12DDIARG_GETCAPS*);
    HRESULT(VANTO_STDCALL* pfnGetOptionalDdiTables)(D3D12DDI_HADAPTER, std::uint32_t* count, void* unused);
    HRESULT(VANTO_STDCALL* pfnFillDdiTable)(D3D12DDI_HADAPTER, std::uint32_t tableType, void* table,
                                            std::uint32_t tableSize, std::uint32_t variant,
                                            D3D12DDI_HRTTABLE rtTable);
    void(VANTO_STDCALL* pfnDestroyDevice)(D3D12DDI_HDEVICE);
};
static_assert(sizeof(D3D12DDI_ADAPTERFUNCS) == 8 * 4);
static_assert(offsetof(D3D12DDI_ADAPTERFUNCS, pfnFillDdiTable) == 24);

// A DDI interface version: (Interface << 32) | (build << 16).
constexpr std::uint64_t MakeInterfaceVersion(std::uint32_t interface, std::uint32_t build)
{
    return (std::uint64_t{interface} << 32) | (std::uint64_t{build} << 16);
}

}  // namespace platform::ddi

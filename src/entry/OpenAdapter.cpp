// The driver's one export. It checks the caller's argument block, builds one Adapter in a one-entry
// array, fills the adapter function table and hands back the array as the driver's adapter handle.
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/AdapterFunctions.h"
#include "entry/OpenAdapter.h"

#include <cstring>
#include <new>

namespace VANTO {

namespace {

using platform::ddi::D3D12DDIARG_OPENADAPTER;

std::uint32_t ReadU32(const std::uint8_t* bytes)
{
    std::uint32_t v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

// The memory of an adapter under construction: its entry already names it.
struct AdapterMemory {
    AdapterMemory() : bytes(::operator new(sizeof(Adapter), std::align_val_t{alignof(Adapter)})) {}
    ~AdapterMemory()
    {
        if (bytes != nullptr) {
            ::operator delete(bytes, std::align_val_t{alignof(Adapter)});
        }
    }
    void* bytes;
};

HRESULT OpenAdapter(D3D12DDIARG_OPENADAPTER* args)
{
    RequireArgument(args != nullptr);
    auto* info = static_cast<std::uint8_t*>(args->hAdapter.pDrvPrivate);
    RequireArgument(info != nullptr);
    RequireArgument(ReadU32(info + platform::ddi::kAdapterInfoStampOffset) == platform::ddi::kAdapterInfoStamp);
    // The table is written: without it there is nothing to open.
    RequireArgument(args->pAdapterFuncs != nullptr);

    std::uint32_t one = 1;
    std::memcpy(info + platform::ddi::kAdapterInfoCountOffset, &one, sizeof one);

    // A failure releases what the open built and gives field 1 back its block, so the caller is never
    // left holding freed memory.
    auto* entries = new AdapterEntry[1]{};
    try {
        args->hAdapter.pDrvPrivate = &entries[0];
        AdapterMemory memory;
        entries[0].adapter = static_cast<Adapter*>(memory.bytes);
        Adapter* adapter = new (memory.bytes) Adapter(*args, info + platform::ddi::AdapterRecordOffset(0), &entries[0]);
        memory.bytes = nullptr;
        try {
            FillAdapterFunctionTable(*args, *adapter);
        } catch (...) {
            adapter->~Adapter();
            ::operator delete(adapter, std::align_val_t{alignof(Adapter)});
            throw;
        }
    } catch (...) {
        delete[] entries;
        args->hAdapter.pDrvPrivate = info;
        throw;
    }
    args->hAdapter.pDrvPrivate = entries;
    return S_OK;
}

}  // namespace

}  // namespace VANTO

// Nothing unwinds into the runtime: the driver's own exception gives its HRESULT, a failed allocation
// E_OUTOFMEMORY, anything else E_FAIL.
VANTO_EXPORT VANTO::HRESULT VANTO_STDCALL OpenAdapter_Ryl9(platform::ddi::D3D12DDIARG_OPENADAPTER* args)
{
    try {
        return VANTO::OpenAdapter(args);
    } catch (const VANTO::Exception& e) {
        return e.Result();
    } catch (const std::bad_alloc&) {
        return VANTO::E_OUTOFMEMORY;
    } catch (...) {
        return VANTO::E_FAIL;
    }
}

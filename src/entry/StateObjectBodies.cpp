// State objects as the driver keeps them: a record of the description's type and hash behind the
// handle. A grown object's hash also covers its parent's, so equal additions to different parents
// stay apart.
#include "entry/DeviceCoreBodies.h"

#include "core/Exception.h"
#include "entry/device/ChildObject.h"
#include "platform/ddi/StateObjectArgs.h"
#include "resources/memory/StateObjectHash.h"
#include "shadercache/HashDwords64.h"

#include <cstring>

namespace VANTO::ddi {

namespace pd = platform::ddi;

namespace {

// Handle memory of an added-to object: the driver's part is larger than the usual 12 bytes.
constexpr std::size_t kAddToStateObjectPrivateSize = 32;

// The hash is taken before the record exists: a description it cannot read leaves word 0 clear.
void MakeRecord(void* handleMemory, const pd::D3D12DDI_STATE_OBJECT_DESC& description, const std::uint64_t* parentHash)
{
    std::memset(handleMemory, 0, kHandleRecordBytes);
    std::uint64_t hash = HashStateObjectDesc(description);
    if (parentHash != nullptr) {
        hash = HashDwords64Seeded(parentHash, 2, hash);   // the parent's hash as two words, low first
    }
    StateObjectRecord& record = CreateInHandle<StateObjectRecord>(handleMemory);
    record.type = description.Type;
    record.hash = hash;
    record.handleMemory = handleMemory;
}

}  // namespace

std::size_t AddToStateObjectPrivateSize(Device&, const void*) noexcept { return kAddToStateObjectPrivateSize; }

HRESULT CreateStateObject(Device&, const void* desc, pd::D3D12DDI_HSTATEOBJECT handle, pd::D3D12DDI_HRTSTATEOBJECT)
{
    RequireArgument(desc != nullptr && handle.pDrvPrivate != nullptr);
    MakeRecord(handle.pDrvPrivate, *static_cast<const pd::D3D12DDI_STATE_OBJECT_DESC*>(desc), nullptr);
    return S_OK;
}

HRESULT AddToStateObject(Device&, const void* desc, pd::D3D12DDI_HSTATEOBJECT handle, pd::D3D12DDI_HRTSTATEOBJECT)
{
    RequireArgument(desc != nullptr && handle.pDrvPrivate != nullptr);
    const auto& addTo = *static_cast<const pd::D3D12DDI_ADD_TO_STATE_OBJECT_DESC*>(desc);
    RequireArgument(addTo.hExistingStateObject.pDrvPrivate != nullptr);
    const std::uint64_t parentHash = GetStateObjectHash(addTo.hExistingStateObject);
    MakeRecord(handle.pDrvPrivate, addTo.Description, &parentHash);
    return S_OK;
}

void DestroyStateObject(Device&, pd::D3D12DDI_HSTATEOBJECT handle)
{
    RequireArgument(handle.pDrvPrivate != nullptr);
    DestroyInHandle<StateObjectRecord>(handle.pDrvPrivate);
}

}  // namespace VANTO::ddi

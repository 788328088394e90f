// Device-core slots 99 (EnumerateMetaCommands) and 101 (CalcPrivateMetaCommandSize). Both hand the
// call on to the video DLL's entry of their slot after their own work; the size adds its answer.
#include "entry/EntryLayer.h"
#include "metacommands/MetaCommandKinds.h"
#include "platform/ddi/DeviceShapes.h"

#include <cstdint>

namespace VANTO {

namespace {

namespace sh = platform::ddi::shape;

constexpr unsigned kEnumerateSlot = 99;
constexpr unsigned kPrivateSizeSlot = 101;

platform::ddi::D3D12DDI_HDEVICE HandleOf(const Device& device) { return {device.HandleMemory()}; }

}  // namespace

HRESULT DdiEnumerateMetaCommands(Device& device, std::uint32_t* count, void* descs)
{
    if (!MetaCommandsOffered(device.GetAdapter())) {
        if (count == nullptr) {
            return DXGI_ERROR_UNSUPPORTED;
        }
        *count = 0;
        return S_OK;
    }
    RequireArgument(count != nullptr || descs != nullptr);
    FillMetaCommandDescs(count, static_cast<platform::ddi::D3D12DDI_META_COMMAND_DESC*>(descs), device.GetAdapter());
    ddi::CallVideo<sh::EnumerateMetaCommands, HRESULT>(device, kEnumerateSlot, HandleOf(device), count, descs);
    return S_OK;
}

std::size_t DdiCalcPrivateMetaCommandSize(Device& device, platform::ddi::GUID guid, std::uint32_t nodeMask,
                                          const void* params, std::size_t paramsSize)
{
    RequireArgument(params != nullptr);
    if (!MetaCommandsOffered(device.GetAdapter())) {
        return 0;
    }
    const std::int32_t kind = FindMetaCommandGuid(guid);
    if (kind < 0 || unsigned(kind) == MetaCommandKind::DStorageCustom) {
        return 0;
    }
    const std::size_t own = MetaCommandKindTable()[unsigned(kind)].privateSize;
    const std::size_t video = ddi::CallVideo<sh::CalcPrivateMetaCommandSize, std::size_t>(
        device, kPrivateSizeSlot, HandleOf(device), guid, nodeMask, params, paramsSize);
    // A sum that wraps would leave less room than the driver's own part: the largest size meets no allocation.
    return video > SIZE_MAX - own ? SIZE_MAX : own + video;
}

}  // namespace VANTO

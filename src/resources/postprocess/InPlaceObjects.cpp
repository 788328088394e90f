// Building the device parts of the post-processing passes at device creation, and their teardown.
#include "resources/postprocess/InPlaceObjects.h"

#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "platform/ddi/CallbackTables.h"
#include "resources/postprocess/AntiAliasingPass.h"
#include "resources/postprocess/SharpeningPass.h"

namespace VANTO::InPlaceObjects {

namespace {

namespace pd = platform::ddi;
namespace Core = pd::CoreLayerCallback;

// Each part fits the bytes the device's private size counts for it.
static_assert(sizeof(DeviceInPlaceObjectA) <= kDeviceInPlaceObjectASize);
static_assert(sizeof(DeviceInPlaceObjectB) <= kDeviceInPlaceObjectBSize);

constexpr unsigned kSharpenModeWord = 12;
constexpr unsigned kSharpenStrengthWord = 13;

void VANTO_STDCALL IgnoreCommandListTable(pd::D3D12DDI_HRTCOMMANDLIST, pd::D3D12DDI_HRTTABLE) {}

// While the parts fill their tables and build, the runtime's command-list table callback does nothing
// and the adapter negotiates the parts' interface; both are restored on every way out, a throw
// included, or the runtime's callback would stay a no-op.
class BuildScope {
public:
    BuildScope(Device& device, const InPlaceInitBlock& init)
        : adapter_(device.GetAdapter()),
          version_(adapter_.InterfaceVersion()),
          callbacks_(const_cast<pd::D3D12DDI_CORELAYER_DEVICECALLBACKS*>(device.CoreCallbacks()))
    {
        if (callbacks_ != nullptr) {
            saved_ = callbacks_->Entries[Core::pfnSetCommandListDDITableCb];
            callbacks_->Entries[Core::pfnSetCommandListDDITableCb] =
                reinterpret_cast<pd::DdiFunction>(&IgnoreCommandListTable);
        }
        adapter_.SetInterfaceVersion((std::uint64_t{init.versionHigh} << 32) | init.versionLow);
    }
    ~BuildScope()
    {
        adapter_.SetInterfaceVersion(version_);
        if (callbacks_ != nullptr) {
            callbacks_->Entries[Core::pfnSetCommandListDDITableCb] = saved_;
        }
    }
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

private:
    Adapter& adapter_;
    std::uint64_t version_;
    pd::D3D12DDI_CORELAYER_DEVICECALLBACKS* callbacks_;
    pd::DdiFunction saved_ = nullptr;
};

// The strength applies only in sharpening mode 1.
std::uint32_t StrengthPercent(const Adapter& adapter)
{
    const ControlPanel3DSettings& panel = adapter.ControlPanel();
    return panel.Word(kSharpenModeWord) == 1 ? panel.Word(kSharpenStrengthWord) : 0;
}

}  // namespace

void Build(Device& device, const InPlaceInitBlock& init, std::byte* memory, DeviceInPlaceObjectA*& partA,
           DeviceInPlaceObjectB*& partB)
{
    partA = nullptr;
    partB = nullptr;
    const bool antiAliasing = device.EnablePostProcessAa();
    const bool sharpening = device.EnableSharpen();
    if (!antiAliasing && !sharpening) {
        return;
    }
    BuildScope scope(device, init);
    // Neither result fails the device: an absent part is skipped later.
    if (antiAliasing) {
        partA = DeviceInPlaceObjectA::Create(init, memory);
    }
    if (sharpening) {
        std::byte* at = antiAliasing ? memory + kDeviceInPlaceObjectASize : memory;
        partB = DeviceInPlaceObjectB::Create(init, at, StrengthPercent(device.GetAdapter()));
    }
}

void Teardown(DeviceInPlaceObjectA*& partA, DeviceInPlaceObjectB*& partB)
{
    if (partA != nullptr) {
        DeviceInPlaceObjectA::Destroy(partA);
        partA = nullptr;
    }
    if (partB != nullptr) {
        DeviceInPlaceObjectB::Destroy(partB);
        partB = nullptr;
    }
}

}  // namespace VANTO::InPlaceObjects

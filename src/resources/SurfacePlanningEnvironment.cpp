#include "resources/SurfacePlanning.h"

#include "entry/Adapter.h"
#include "entry/ddi/InterfaceLayout.h"
#include "entry/device/Device.h"

namespace VANTO {

namespace {

namespace Field = platform::ddi::AdapterRecordField;

constexpr unsigned kNoDualCompressionBit = 2;
constexpr unsigned kDualCompressionCapsBit = 31;

}  // namespace

PlanningEnvironment PlanningEnvironmentOf(Device& device)
{
    Adapter& adapter = device.GetAdapter();
    const AdapterRecord& record = adapter.Record();
    const AppProfileLoader& profile = adapter.AppProfile();
    PlanningEnvironment env;
    // Every device works with the adapter's one client.
    env.client = adapter.LayoutLibrary().Client();
    env.interface = ddi::InterfaceOf(adapter.InterfaceVersion());
    env.switches.rtCompressionArrayLimit = profile.RtCompressionArrayLimit();
    env.switches.noPlacedSurfaceCompression = profile.NoPlacedSurfaceCompression();
    env.switches.noDualCompression = record.Bit(Field::CompressionSettings, kNoDualCompressionBit) &&
                                     record.Bit(Field::DualCompressionWord, kDualCompressionCapsBit);
    env.switches.hizExclusionsOn = profile.HiZFormatExclusionsOn();
    env.switches.hizExcludedFormats = profile.HiZExcludedFormats();
    env.runtimeAdapter = record.U32(Field::RuntimeAdapterHandle);
    env.device = &device;
    // The layout-library service callback joins when the entry layer provides it; until then the
    // library reserves without calling back.
    env.serviceCallback = nullptr;
    return env;
}

}  // namespace VANTO

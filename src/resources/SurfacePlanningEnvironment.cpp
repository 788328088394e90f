/*
 * Collects what planning reads from the device, its adapter's record and the application profile
 * into one value, keeping no state of its own. The result holds a plain pointer to the device and
 * a non-owning span of excluded formats, so the storage behind both must outlive it.
 */
#include "resources/SurfacePlanning.h"

#include "entry/Adapter.h"
#include "entry/LayoutServiceCallback.h"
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
    const ApplicationProfile& profile = adapter.AppProfile();
    PlanningEnvironment env;
    env.client = device.GetLayoutClient();
    env.interface = device.Interface();
    env.switches.rtCompressionArrayLimit = profile.workaround7.enabled;
    env.switches.noPlacedSurfaceCompression = profile.workaround8.enabled;
    // Takes both bits: while either is clear, surface compression does not drop render-target
    // compression.
    env.switches.noDualCompression = record.Bit(Field::CompressionSettings, kNoDualCompressionBit) &&
                                     record.Bit(Field::DualCompressionWord, kDualCompressionCapsBit);
    env.switches.hizExclusionsOn = profile.workaround5.enabled;
    env.switches.hizExcludedFormats = profile.workaround5.formats;
    env.runtimeAdapter = record.U32(Field::RuntimeAdapterHandle);
    env.device = &device;
    env.serviceCallback = &LayoutLibraryServiceCallback;
    return env;
}

}  // namespace VANTO

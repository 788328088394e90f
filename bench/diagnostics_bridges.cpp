// The diagnostics bridges on the submission path, each against the same work with the bridge off, in
// one program. Metrics: ExecuteCommandLists of one small closed list on a queue whose value is the last
// of 1 or 100 library handles, so that every execution searches the list and activates the handle
// through the command library stand-in first ("cost_vs_off" is the time per execution over that of the
// same execution with the device's bridge off, in alternating batches).
#include "BaselineRatio.h"
#include "DriverSession.h"

#include "diagnostics/MetricsBridge.h"
#include "entry/OpenAdapter.h"
#include "entry/device/Device.h"
#include "platform/kernel/Module.h"
#include "platform/siblings/ztdmd32/SessionLibraryStandIn.h"

#include <benchmark/benchmark.h>

namespace {

using benchsession::Lane;
using benchsession::Session;
namespace m = VANTO::metrics;
namespace ddi = platform::ddi;

void MetricsSwitch(platform::runtime::RuntimeAdapter& adapter, bool on)
{
    adapter.Record().SetBit32(ddi::AdapterRecordField::SiblingFolderWord, 9, on);
}

// The record the session library stand-in was opened with last: the newest device's.
const m::MetricsCallbackRecord& NewestRecord()
{
    platform::ModuleHandle module = platform::LoadModule(m::kSessionLibraryName);
    auto opened = reinterpret_cast<platform::siblings::ztdmd::OpenedFn>(
        platform::GetProcAddress(module, platform::siblings::ztdmd::kOpenedEntry));
    const m::MetricsCallbackRecord* record = opened != nullptr ? opened().block.record : nullptr;
    platform::FreeModule(module);
    if (record == nullptr) {
        throw std::runtime_error("the metrics libraries did not open");
    }
    return *record;
}

// The session started, `handles` library objects made and the last one given to the lane's queue.
bool StartMetrics(Session& session, Lane& lane, std::uint32_t handles)
{
    const m::MetricsCallbackRecord& record = NewestRecord();
    const ddi::D3D12DDI_HDEVICE device = session.device->Handle();
    const std::uint32_t value = 0x5E55;
    bool ok = reinterpret_cast<ddi::Pfn<m::shape::OpenMetricsContext>>(record.deviceTable[0])(device, &value) == 0;
    m::ObjectRecord object{0, 0};
    for (std::uint32_t i = 0; i < handles; ++i) {
        object = {0, 0};
        ok &= reinterpret_cast<ddi::Pfn<m::shape::CreateMetricsObject>>(record.deviceTable[5])(device, &object) == 0;
    }
    using QueueCallback = VANTO::HRESULT(VANTO_STDCALL*)(ddi::D3D12DDI_HCOMMANDQUEUE, const std::uint32_t*);
    const auto& queueTable = *static_cast<const m::QueueTable*>(record.queueTable);
    ok &= reinterpret_cast<QueueCallback>(queueTable.queueCallback)(lane.Queue(), &object.handle) == 0;
    return ok;
}

void BM_ExecuteWithMetrics(benchmark::State& state)
{
    // The driver linked in, so that the baseline can switch the device's bridge off between batches.
    Session session(1, 1, &OpenAdapter_Ryl9, [](auto& adapter) { MetricsSwitch(adapter, true); });
    Lane& lane = session.LaneAt(0);
    if (!StartMetrics(session, lane, static_cast<std::uint32_t>(state.range(0)))) {
        state.SkipWithError("the metrics session did not start");
        return;
    }
    VANTO::MetricsBridge& bridge =
        reinterpret_cast<VANTO::DeviceHandleRecord*>(session.device->Memory().data())->device->Metrics();
    session.Record(lane, lane.handles[0]);
    std::uint64_t pairs = 0;
    benchratio::AgainstBaseline(
        state, 64,
        [&] {
            bridge.open = 1;
            session.Execute(lane, 1, lane.handles.data());
        },
        [&] {
            bridge.open = 0;
            session.Execute(lane, 1, lane.handles.data());
        },
        benchratio::Ratio::Cost, "cost_vs_off",
        [&] {
            if (++pairs % 64 == 0) {
                session.ForgetLogs();
            }
        });
    bridge.open = 1;
    if (session.DriverReportedFailure()) {
        state.SkipWithError("the driver reported a failure");
    }
}
BENCHMARK(BM_ExecuteWithMetrics)->Arg(1)->Arg(100)->UseManualTime();

}  // namespace

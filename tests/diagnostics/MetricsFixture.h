// A device on an adapter whose record switches the metrics libraries on, with the stand-ins
// "ztdml32.dll" and "ztdmd32.dll" loaded by the driver, and the tables the runtime gets. The session
// library stand-in hands over the record the driver opened it with, so tests call the callback tables
// as the library would.
#pragma once

#include "device/DeviceFixture.h"

#include "commands/CommandQueue.h"
#include "diagnostics/MetricsBridge.h"
#include "entry/ddi/HandleLookup.h"
#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/runtime/DdiTableSizes.h"
#include "platform/runtime/HandleMemory.h"
#include "platform/siblings/ztdmd32/SessionLibraryStandIn.h"
#include "platform/siblings/ztdml32/CommandLibraryStandIn.h"

#include <memory>
#include <vector>

namespace diagtest {

namespace ddi = platform::ddi;
namespace rt = platform::runtime;
namespace sh = platform::ddi::shape;
namespace m = VANTO::metrics;
namespace ztdml = platform::siblings::ztdml;
namespace ztdmd = platform::siblings::ztdmd;
namespace F = platform::ddi::AdapterRecordField;
using VANTO::E_ACCESSDENIED;
using VANTO::E_FAIL;
using VANTO::E_INVALIDARG;
using VANTO::HRESULT;
using VANTO::S_OK;

inline std::uint32_t Word(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// An entry of a stand-in. The test keeps its reference, so that the module (and what the stand-in
// recorded) stays loaded whether the driver loaded it or not.
template <typename Fn>
Fn StandIn(const char* module, const char* entry)
{
    return reinterpret_cast<Fn>(platform::GetProcAddress(platform::LoadModule(module), entry));
}
inline ztdml::Records CommandLibrary() { return StandIn<ztdml::RecordsFn>(m::kCommandLibraryName, ztdml::kRecordsEntry)(); }
inline ztdmd::Opened SessionLibrary() { return StandIn<ztdmd::OpenedFn>(m::kSessionLibraryName, ztdmd::kOpenedEntry)(); }
inline void SetKnobs(const ztdml::Knobs& knobs)
{
    StandIn<ztdml::KnobsFn>(m::kCommandLibraryName, ztdml::kKnobsEntry)(&knobs);
}

class MetricsFixture : public test::DeviceFixture {
protected:
    static constexpr std::uint32_t kInterface = test::kNewestInterface;

    MetricsFixture()
    {
        runtime.Record().SetBit32(F::SiblingFolderWord, 9, true);
        runtime.Record().Set32(F::RenderCoreCode, 12);
    }
    void TearDown() override
    {
        if (device != nullptr) {
            device->Destroy();
        }
    }

    // The device and its tables; metrics as the record set them.
    void Create()
    {
        device = CreateDevice(kInterface);
        const std::uint64_t version = ddi::MakeInterfaceVersion(kInterface, rt::RuntimeDevice::kNewestBuild >> 16);
        ASSERT_EQ(runtime.FillTable(0, core, rt::DdiTableSize(0, version)), S_OK);
        ASSERT_EQ(runtime.FillTable(1, lists, rt::DdiTableSize(1, version)), S_OK);
        ASSERT_EQ(runtime.FillTable(2, queues, rt::DdiTableSize(2, version)), S_OK);
    }

    VANTO::Device& Dev() { return DeviceOf(*device); }
    VANTO::MetricsBridge& Bridge() { return Dev().Metrics(); }
    ddi::D3D12DDI_HDEVICE DeviceHandle() { return device->Handle(); }

    // The record the session library was opened with.
    const m::MetricsCallbackRecord& Record() { return *SessionLibrary().block.record; }
    template <typename Shape>
    ddi::Pfn<Shape> DeviceCallback(unsigned entry)
    {
        return reinterpret_cast<ddi::Pfn<Shape>>(Record().deviceTable[entry]);
    }
    const m::QueueTable& QueueTable() { return *static_cast<const m::QueueTable*>(Record().queueTable); }
    HRESULT QueueCallback(ddi::D3D12DDI_HCOMMANDQUEUE queue, const std::uint32_t* value)
    {
        using Fn = HRESULT(VANTO_STDCALL*)(ddi::D3D12DDI_HCOMMANDQUEUE, const std::uint32_t*);
        return reinterpret_cast<Fn>(QueueTable().queueCallback)(queue, value);
    }
    // Device callback 0, as the library starts its session.
    HRESULT Activate(std::uint32_t session)
    {
        return DeviceCallback<m::shape::OpenMetricsContext>(0)(DeviceHandle(), &session);
    }
    HRESULT Register(std::uint32_t kind, const void* function)
    {
        const m::ParameterRecord record{kind, Word(function)};
        return DeviceCallback<m::shape::SetMetricsParameter>(7)(DeviceHandle(), &record);
    }
    // Device callback 5: a library object, or 0.
    std::uint32_t MakeObject()
    {
        m::ObjectRecord record{0, 0};
        return DeviceCallback<m::shape::CreateMetricsObject>(5)(DeviceHandle(), &record) == S_OK ? record.handle : 0;
    }

    // A queue, an allocator with a recorder targeting it, and a direct list, through the DDIs.
    struct Submitter {
        rt::HandleMemory queue, allocator, recorder, list;
        int runtimeQueue = 0, runtimeList = 0;
        ddi::D3D12DDI_HCOMMANDQUEUE Queue() { return queue.As<ddi::D3D12DDI_HCOMMANDQUEUE>(); }
        ddi::D3D12DDI_HCOMMANDALLOCATOR Allocator() { return allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>(); }
        ddi::D3D12DDI_HCOMMANDRECORDER Recorder() { return recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>(); }
        ddi::D3D12DDI_HCOMMANDLIST List() { return list.As<ddi::D3D12DDI_HCOMMANDLIST>(); }
    };
    void MakeQueue(Submitter& s)
    {
        const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0050 queueArgs{1, 1, 0};
        ASSERT_EQ(Core<sh::CreateCommandQueue>(27)(DeviceHandle(), &queueArgs, s.Queue(), {&s.runtimeQueue}), S_OK);
    }
    void MakeList(Submitter& s)
    {
        const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{1, 1};
        const ddi::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{1, 1};
        const ddi::D3D12DDIARG_CREATECOMMANDLIST listArgs{0, 1, s.Allocator(), {nullptr}, 1};
        ASSERT_EQ(Core<sh::CreateCommandAllocator>(30)(DeviceHandle(), &allocatorArgs, s.Allocator()), S_OK);
        ASSERT_EQ(Core<sh::CreateCommandRecorder>(93)(DeviceHandle(), &recorderArgs, s.Recorder()), S_OK);
        Core<sh::CommandRecorderSetCommandPoolAsTarget>(95)(DeviceHandle(), s.Recorder(), s.Allocator());
        ASSERT_EQ(Core<sh::CreateCommandList>(37)(DeviceHandle(), &listArgs, s.List(), {&s.runtimeList}), S_OK);
    }
    void Make(Submitter& s)
    {
        MakeQueue(s);
        MakeList(s);
    }
    void DestroyList(Submitter& s)
    {
        Core<sh::DestroyCommandList>(38)(DeviceHandle(), s.List());
        Core<sh::DestroyCommandRecorder>(94)(DeviceHandle(), s.Recorder());
        Core<sh::DestroyCommandAllocator>(31)(DeviceHandle(), s.Allocator());
    }
    void Destroy(Submitter& s)
    {
        DestroyList(s);
        Core<sh::DestroyCommandQueue>(28)(DeviceHandle(), s.Queue());
    }
    // The list bound anew through its recorder, one marker, closed: a list with work to submit.
    void Record(Submitter& s)
    {
        const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{s.Recorder(), {nullptr}, 0, 0, 0};
        List<sh::ResetCommandList>(1)(s.List(), &reset);
        List<sh::SetMarker>(49)(s.List(), 1, 0);
        List<sh::CloseCommandList>(0)(s.List());
    }
    void Execute(Submitter& s)
    {
        const ddi::D3D12DDI_HCOMMANDLIST handles[] = {s.List()};
        Queue<sh::ExecuteCommandLists>(0)(s.Queue(), 1, handles);
    }
    VANTO::CommandQueue& QueueObject(Submitter& s) { return *VANTO::ddi::ObjectInHandle(s.Queue()); }

    // The HRESULTs the runtime heard through its device error callback.
    std::vector<HRESULT> DeviceErrors()
    {
        std::vector<HRESULT> errors;
        for (const auto& call : host.coreLayer.Calls(ddi::CoreLayerCallback::pfnSetErrorCb)) {
            errors.push_back(HRESULT(call.args.at(1)));
        }
        return errors;
    }

    template <typename Shape>
    static ddi::Pfn<Shape> Slot(const std::vector<ddi::DdiFunction>& table, unsigned slot)
    {
        return reinterpret_cast<ddi::Pfn<Shape>>(table.at(slot));
    }
    template <typename Shape>
    ddi::Pfn<Shape> Core(unsigned slot) { return Slot<Shape>(core, slot); }
    template <typename Shape>
    ddi::Pfn<Shape> List(unsigned slot) { return Slot<Shape>(lists, slot); }
    template <typename Shape>
    ddi::Pfn<Shape> Queue(unsigned slot) { return Slot<Shape>(queues, slot); }

    std::unique_ptr<rt::RuntimeDevice> device;
    std::vector<ddi::DdiFunction> core, lists, queues;
};

}  // namespace diagtest

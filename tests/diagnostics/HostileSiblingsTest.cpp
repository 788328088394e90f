// The maker's libraries and tool, loaded beside the driver, answering as badly as they can: each case
// scripts a stand-in into one hostile answer and provokes it. Afterwards the process is alive, the
// device still makes, records, executes and destroys a list, and what the fake kernel driver and the
// stand-ins hold is back where it was.
#include "InstrumentationFixture.h"
#include "MetricsFixture.h"

#include "commands/MetricsCallbacks.h"
#include "diagnostics/InstrumentationBridge.h"
#include "platform/ddi/ResourceArgs.h"
#include "platform/kernel/StructuredException.h"
#include "platform/runtime/ResourceDescriptions.h"

#include <functional>

namespace diagtest {
namespace {

namespace layout = platform::siblings::layout;
namespace tool = VANTO::vexal;
namespace vx = platform::siblings::vexal;

// Registered in place of a real notification, so the session library's own call into it raises the
// fault.
void VANTO_STDCALL FaultingNotification(const std::uint32_t*) { platform::RaiseFault(); }

void FaultLayoutOperation(std::uint32_t operation)
{
    platform::ModuleHandle module = platform::LoadModule("ztdlmx32.dll");
    reinterpret_cast<layout::FaultOperationFn>(platform::GetProcAddress(module, layout::kFaultOperationEntry))(operation);
    platform::FreeModule(module);
}

// What the device, the fake kernel driver and the stand-ins hold.
struct Held {
    rt::LiveCounts kernel;
    int layouts = 0;
    int translationManagers = 0;
    std::uint32_t libraryHandles = 0;
    std::size_t lists = 0;
    std::uint32_t queues = 0;
    // The defaulted comparison takes in each field, so one check after a case covers memory,
    // layouts, library handles, lists and queues together.
    bool operator==(const Held&) const = default;
};

// Bases are built in the order written and destroyed in reverse, so the tool is set up before
// MetricsFixture and is still there while that fixture goes away.
class HostileSiblings : public test::ToolBeforeOpen<test::ToolAtOpen::Loaded>, public MetricsFixture {
protected:
    static constexpr std::uint32_t kSession = 0x5E55;

    void TearDown() override
    {
        // Faults are turned off before the base destroys the device, or a case that ended early
        // would carry its fault into the teardown.
        ResetModes();
        MetricsFixture::TearDown();
    }

    Held Holding()
    {
        return {host.kmd.Live(),           LiveLayouts(), LiveTranslationManagers(), CommandLibrary().liveHandles,
                Dev().CommandLists().Count(), Dev().CommandQueueCount().load()};
    }
    // Clears the command library's knobs, the tool's faults and the layout library's. It does not
    // touch registered notifications, so the cases that register one must remove it themselves.
    void ResetModes()
    {
        SetKnobs({});
        tool.SetFaults(0);
        FaultLayoutOperation(0);
    }

    // A queue, a list recording a marker and the library's override request, executed, all destroyed.
    void Cycle()
    {
        Submitter s;
        Make(s);
        Record(s);
        const std::size_t submitted = host.kmd.Submissions().size();
        Execute(s);
        // Exactly one more submission shows that the list reached the fake kernel driver and was
        // not quietly dropped.
        EXPECT_EQ(host.kmd.Submissions().size(), submitted + 1) << "the list ran";
        Destroy(s);
    }
    void Override(Submitter& s)
    {
        const VANTO::IhvOverrideData data{31, 0};
        // Entry 3 of the list table is called directly with its own function type, the way the
        // runtime would reach it.
        reinterpret_cast<ddi::Pfn<VANTO::shape::MetricsOverride>>(Record().listTable[3])(s.List(), &data);
    }
    // Picks out the errors of one list: argument 0 is the runtime's handle, here the address of
    // runtimeList, and argument 1 is the error. It sees calls made since the last ClearCalls.
    std::vector<HRESULT> ListErrors(Submitter& s)
    {
        std::vector<HRESULT> errors;
        for (const auto& call : host.coreLayer.Calls(ddi::CoreLayerCallback::pfnSetCommandListErrorCb)) {
            if (call.args.at(0) == Word(&s.runtimeList)) {
                errors.push_back(HRESULT(call.args.at(1)));
            }
        }
        return errors;
    }

    // A second device on the adapter, made and destroyed.
    void SecondDevice()
    {
        // Lets a case meet device creation and destruction again while the fixture's first device
        // stays in use for the final cycle.
        auto other = CreateDevice(kInterface);
        ASSERT_TRUE(other->Created());
        other->Destroy();
    }

    // A committed buffer made and destroyed through the device's table; between the two, what the
    // test does with the heap.
    void CommittedBuffer(const std::function<void(ddi::D3D12DDI_HHEAP)>& use = {})
    {
        ddi::D3D12DDIARG_CREATEHEAP_0001 heapDesc{};
        heapDesc.ByteSize = 0x10000;
        ddi::D3D12DDIARG_CREATERESOURCE bufferDesc = rt::BufferResource(0x4000);
        rt::HandleMemory heap, resource;
        int runtimeResource = 0;
        // Entries 60 and 61 are a pair, making and destroying the heap and its buffer together.
        // The runtime resource handle needs no more than a distinct address, which the local int
        // supplies.
        ASSERT_EQ(Core<sh::CreateHeapAndResource>(60)(DeviceHandle(), &heapDesc, heap.As<ddi::D3D12DDI_HHEAP>(),
                                                      ddi::D3D10DDI_HRTRESOURCE{&runtimeResource}, &bufferDesc,
                                                      nullptr, ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{},
                                                      resource.As<ddi::D3D12DDI_HRESOURCE>()),
                  S_OK);
        if (use) {
            use(heap.As<ddi::D3D12DDI_HHEAP>());
        }
        Core<sh::DestroyHeapAndResource>(61)(DeviceHandle(), heap.As<ddi::D3D12DDI_HHEAP>(),
                                             resource.As<ddi::D3D12DDI_HRESOURCE>());
        // Both handles must come back empty even when the layout library faulted partway through
        // the destruction.
        EXPECT_EQ(heap.Object(), nullptr);
        EXPECT_EQ(resource.Object(), nullptr);
    }
};

class HostileAnswers;

struct HostileAnswer {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    // Before the adapter opens: what the open and the device's creation meet.
    std::function<void(HostileAnswers&)> arrange;
    // With the device made, its session started and one cycle run.
    std::function<void(HostileAnswers&)> provoke;
};

class HostileAnswers : public HostileSiblings, public testing::WithParamInterface<HostileAnswer> {
public:
    // A member, so that the lambdas inside it may use the fixtures' protected helpers through a
    // HostileAnswers reference; public, so that the instantiation at namespace scope can call it.
    static std::vector<HostileAnswer> Cases();
};

std::vector<HostileAnswer> HostileAnswers::Cases()
{
    using H = HostileAnswers;
    const auto none = [](H&) {};
    return {
        {"TheCommandLibraryRewritesItsRequestsSizeAndFails", none,
         [](H& t) {
             // The library answers with failure after rewriting the request's size to 64 MiB. The
             // list is then reset, overridden and closed by hand, so the override is the request
             // that meets this answer.
             SetKnobs({.writeAnswer = 1, .rewrittenSize = 64u << 20});
             H::Submitter s;
             t.Make(s);
             const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{s.Recorder(), {nullptr}, 0, 0, 0};
             t.List<sh::ResetCommandList>(1)(s.List(), &reset);
             t.Override(s);
             t.List<sh::CloseCommandList>(0)(s.List());
             t.Execute(s);
             // The failure must surface once, as an error of this list.
             EXPECT_EQ(t.ListErrors(s), std::vector<HRESULT>{E_FAIL});
             t.Destroy(s);
         }},
        {"TheToolFaultsInItsOpen", [](H& t) { t.tool.SetFaults(vx::kOpenFault); },
         [](H& t) {
             // A fault during the open leaves the bridge disabled, although the tool was opened
             // once and had been handed its table.
             EXPECT_FALSE(t.GetAdapter().Instrumentation().Enabled()) << "unhooked";
             EXPECT_EQ(t.tool.Records().opens, 1u);
             t.Cycle();
             EXPECT_EQ(t.tool.AllCalls(), 0u) << "nothing of the table it filled is called";
         }},
        {"TheToolFaultsWhenItHearsOfADevice",
         [](H& t) { t.tool.SetFaults(1u << tool::kCreateDevice); },
         [](H& t) {
             // The fault was armed before the adapter opened, so the fixture's own device met it.
             // The count is read before the second device adds a call.
             EXPECT_EQ(t.tool.Records().calls[tool::kCreateDevice], 1u) << "the device was made all the same";
             t.SecondDevice();
         }},
        {"TheToolFaultsWhenItHearsOfADevicesDestruction", none,
         [](H& t) {
             // Armed with the first device already alive, so the single destruction counted below
             // is the second device's.
             t.tool.SetFaults(1u << tool::kDestroyDevice);
             t.SecondDevice();
             EXPECT_EQ(t.tool.Records().calls[tool::kDestroyDevice], 1u);
         }},
        {"TheToolFaultsWhenItHearsOfAnExecution", none,
         [](H& t) {
             t.tool.SetFaults(1u << tool::kSubmission);
             t.Cycle();
             EXPECT_GE(t.tool.Records().calls[tool::kSubmission], 1u);
             // The tool's fault must not be charged to the application: the execution goes on and
             // no device error is reported.
             EXPECT_TRUE(t.DeviceErrors().empty());
         }},
        {"TheToolUnloadsAfterTheAdapterOpened", none,
         [](H& t) {
             t.tool.Unload();
             t.SecondDevice();   // the tool hears of it through the entries the bridge kept
             t.Cycle();
         }},
        {"TheToolFreesADescriptorTwiceAndThroughTheWrongCallback", none,
         [](H& t) {
             const tool::DriverCallbacks& cb = *t.tool.Records().callbacks;
             tool::AllocationDescriptor buffer{};
             ASSERT_EQ(cb.allocateBuffer(&t.Dev(), 64, &buffer), tool::kOk);
             // The refusal must leave the descriptor as it was, because the matching free on the
             // next line still has to succeed. The third free then finds it already used up.
             EXPECT_EQ(cb.freeCommandBuffer(&t.Dev(), &buffer), tool::kBadArgument);
             EXPECT_EQ(cb.freeBuffer(&t.Dev(), &buffer), tool::kOk);
             EXPECT_EQ(cb.freeBuffer(&t.Dev(), &buffer), tool::kBadArgument);
         }},
        {"TheSessionLibraryFaultsWhenItHearsOfAQueue", none,
         [](H& t) {
             ASSERT_EQ(t.Register(2, reinterpret_cast<const void*>(&FaultingNotification)), S_OK);
             t.Cycle();   // the queue's create answers S_OK
             EXPECT_EQ(t.DeviceErrors(), std::vector<HRESULT>{E_FAIL}) << "one device error";
             // ResetModes does not remove registrations. Left in place, this one would fault again
             // in the closing cycle and add a device error there.
             ASSERT_EQ(t.Register(2, nullptr), S_OK);
         }},
        {"TheSessionLibraryFaultsWhenItHearsOfAListsDestruction", none,
         [](H& t) {
             ASSERT_EQ(t.Register(4, reinterpret_cast<const void*>(&FaultingNotification)), S_OK);
             t.Cycle();
             EXPECT_EQ(t.DeviceErrors(), std::vector<HRESULT>{E_FAIL}) << "one device error";
             ASSERT_EQ(t.Register(4, nullptr), S_OK);
         }},
        {"TheLayoutLibraryFaultsDestroyingALayout", none,
         [](H& t) {
             FaultLayoutOperation(layout::kDestroyLayoutOperation);
             t.CommittedBuffer();
         }},
        {"TheLayoutLibraryFaultsHearingOfResidency", none,
         [](H& t) {
             FaultLayoutOperation(layout::kNotifyResidencyOperation);
             t.CommittedBuffer([&t](ddi::D3D12DDI_HHEAP heap) {
                 const ddi::D3D12DDI_PAGEABLE_OBJECT object{heap.pDrvPrivate, ddi::HandleType::Heap};
                 const std::uint32_t queue = t.Dev().PagingQueue().handle;
                 std::uint64_t fence = 0;
                 ddi::D3D12DDIARG_MAKERESIDENT_0001 resident{1, &queue, 1, &object, 0, &fence, 0};
                 // The count is taken around the call. S_OK together with one more runtime call
                 // shows that the request got through although the library faulted on hearing of
                 // it; the eviction below is checked the same way.
                 const std::size_t made = t.host.coreLayer.CallCount(ddi::CoreLayerCallback::MakeResident);
                 EXPECT_EQ(t.Core<sh::MakeResident>(62)(t.DeviceHandle(), &resident), S_OK);
                 EXPECT_EQ(t.host.coreLayer.CallCount(ddi::CoreLayerCallback::MakeResident), made + 1);
                 const ddi::D3D12DDIARG_EVICT evict{1, &object, 0};
                 const std::size_t evicted = t.host.coreLayer.CallCount(ddi::CoreLayerCallback::Evict);
                 EXPECT_EQ(t.Core<sh::Evict>(63)(t.DeviceHandle(), &evict), S_OK);
                 EXPECT_EQ(t.host.coreLayer.CallCount(ddi::CoreLayerCallback::Evict), evicted + 1);
             });
         }},
        {"TheLayoutLibraryFaultsDestroyingADevicesTranslationTables", none,
         [](H& t) {
             // Without live translation tables the fault would never be reached and the case would
             // pass without testing anything.
             ASSERT_GT(LiveTranslationManagers(), 0) << "the device has translation tables to give back";
             FaultLayoutOperation(layout::kDestroyManagerOperation);
             t.SecondDevice();
         }},
    };
}

TEST_P(HostileAnswers, LeaveTheProcessAliveAndTheDeviceWorking)
{
    // Has to run before Create, since several cases need the fault in place when the adapter opens
    // and the device is made.
    GetParam().arrange(*this);
    Create();
    ASSERT_TRUE(device->Created());
    ASSERT_EQ(Activate(kSession), S_OK);
    // One full cycle comes before the snapshot, so whatever a first run leaves held is counted in
    // it and does not look like a leak later.
    Cycle();
    const Held before = Holding();
    host.coreLayer.ClearCalls();

    GetParam().provoke(*this);
    // From here the siblings behave again. The errors the case provoked are dropped too, so the
    // check below sees the last cycle alone.
    ResetModes();
    host.coreLayer.ClearCalls();
    Cycle();
    EXPECT_TRUE(DeviceErrors().empty());
    EXPECT_EQ(Holding(), before);
}

INSTANTIATE_TEST_SUITE_P(Siblings, HostileAnswers, testing::ValuesIn(HostileAnswers::Cases()),
                         [](const testing::TestParamInfo<HostileAnswer>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace diagtest

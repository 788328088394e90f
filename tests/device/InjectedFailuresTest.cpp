// Creates, the metacommand initialization and a queue's first execution with a failure injected at
// each of their allocations and runtime callbacks in turn, the 1st, the 2nd, ... until one runs through
// without meeting it. Each failure is reported (the create's code, or through the error callbacks),
// what the failed call made is gone again (the fake kernel driver's and the stand-ins' live objects
// are back; the sanitizer build finds no leak), and the same call then succeeds.
#include "DeviceFixture.h"

#include "commands/FailingAllocation.h"
#include "metacommands/MetaCommandSupport.h"
#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/PipelineArgs.h"
#include "platform/ddi/RootSignatureArgs.h"
#include "platform/runtime/DdiTableSizes.h"
#include "platform/runtime/HandleMemory.h"
#include "platform/runtime/MetaCommandDescriptions.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace test {
namespace {

namespace sh = ddi::shape;
namespace C = ddi::CoreLayerCallback;
using VANTO::E_OUTOFMEMORY;
using VANTO::HRESULT;
using VANTO::S_OK;
using Handle = rt::HandleMemory;

// Where the failure is put.
enum class Site { Allocation, KernelCallback, CoreLayerCallback };

// A snapshot of what is alive, taken before and after an injected call and compared as a whole.
// The defaulted equality covers each field, so a single object left over in one of the counts
// makes two snapshots differ. The kernel and layout counts reach beyond the device, while the list
// and queue counts are read from the driver's device object and need one to be alive.
struct Held {
    rt::LiveCounts kernel;
    int layouts = 0;
    std::size_t lists = 0;
    std::uint32_t queues = 0;
    bool operator==(const Held&) const = default;
};

class InjectedFailures : public DeviceFixture {
protected:
    // Cold cases get this device too, and destroy it as the first step of the test body.
    void SetUp() override { MakeDevice(); }
    void TearDown() override
    {
        // The body has to leave a device standing on each way out, because DestroyDevice goes
        // through its handle. The adapter is still open at this point, so the zero counts checked
        // next are those of an open adapter without a device.
        DestroyDevice();
        EXPECT_EQ(host.kmd.Live(), rt::LiveCounts{});
    }

    // A device with its tables, a root signature, shaders, a queue, an allocator and a recorder.
    void MakeDevice()
    {
        // CreateDevice opens the adapter only when it is not open yet, so the repeated calls of a
        // cold case put one device after another on the same adapter.
        device = CreateDevice();
        ASSERT_TRUE(device->Created());
        // The three tables are sized for the interface CreateDevice uses by default, so the slot
        // numbers passed to Core and List fit the device.
        const std::uint64_t version = ddi::MakeInterfaceVersion(kNewestInterface, rt::RuntimeDevice::kNewestBuild >> 16);
        ASSERT_EQ(runtime.FillTable(ddi::TableType::DeviceCore, core, rt::DdiTableSize(0, version)), S_OK);
        ASSERT_EQ(runtime.FillTable(ddi::TableType::CommandList, lists, rt::DdiTableSize(1, version)), S_OK);
        ASSERT_EQ(runtime.FillTable(ddi::TableType::CommandQueue, queues, rt::DdiTableSize(2, version)), S_OK);
        // Metacommands are recorded only on lists of a device whose adapter was asked for them.
        std::uint32_t support = 0;
        ASSERT_EQ(runtime.Caps(1071, nullptr, &support, sizeof support), S_OK);
        MakeShaders();
        MakeRecording();
    }
    void DestroyDevice()
    {
        // Taken apart in the reverse order of the making: the recording objects first, then the
        // shaders, then the root signature the shaders were created with, and the device last.
        DestroyRecording();
        for (Handle* shader : {&vertex, &pixel, &compute}) {
            Core<sh::DestroyShader>(25)(Dev(), shader->As<ddi::D3D12DDI_HSHADER>());
        }
        Core<sh::DestroyRootSignature>(56)(Dev(), root.As<ddi::D3D12DDI_HROOTSIGNATURE>());
        device->Destroy();
    }

    ddi::D3D12DDI_HDEVICE Dev() { return device->Handle(); }
    template <typename Shape>
    ddi::Pfn<Shape> Core(unsigned slot)
    {
        // The caller's Shape has to match the slot, since the cast checks nothing. A slot past the
        // end of the filled table throws from at() instead of reading beyond it.
        return reinterpret_cast<ddi::Pfn<Shape>>(core.at(slot));
    }
    template <typename Shape>
    ddi::Pfn<Shape> List(unsigned slot)
    {
        return reinterpret_cast<ddi::Pfn<Shape>>(lists.at(slot));
    }

    Held Holding()
    {
        // Goes through the device handle to the driver's own object, so it may be called only
        // between MakeDevice and DestroyDevice.
        VANTO::Device& d = DeviceOf(*device);
        return {host.kmd.Live(), LiveLayouts(), d.CommandLists().Count(), d.CommandQueueCount().load()};
    }
    // Failures reported through the error callbacks since the calls were last cleared.
    std::size_t Reported()
    {
        // Calls without a result show their failure only here. The device callback and the command
        // list callback are added up, because which of them is used depends on the object that
        // failed.
        return host.coreLayer.CallCount(C::pfnSetErrorCb) + host.coreLayer.CallCount(C::pfnSetCommandListErrorCb);
    }
    std::string ReportedText()
    {
        std::string text;
        // Lists the device reports first and then the command list reports, whatever order they
        // came in. A report of E_OUTOFMEMORY reads " reported 0x8007000E".
        for (unsigned position : {C::pfnSetErrorCb, C::pfnSetCommandListErrorCb}) {
            for (const auto& call : host.coreLayer.Calls(position)) {
                char line[48];
                std::snprintf(line, sizeof line, " reported 0x%08X", call.args.at(1));
                text += line;
            }
        }
        return text;
    }

    // Sets up one failure at the chosen site. The count is of the calls let through first, so 0
    // fails the first one and 2 fails the third.
    void Arm(Site site, std::size_t after)
    {
        switch (site) {
        case Site::Allocation:
            // This site is given no code: the driver has to turn the missing memory into
            // E_OUTOFMEMORY itself. The two callback sites answer that code to the driver
            // directly.
            FailAllocationAfter(after);
            break;
        case Site::KernelCallback:
            host.kernel.FailCallAfter(after, E_OUTOFMEMORY);
            break;
        case Site::CoreLayerCallback:
            host.coreLayer.FailCallAfter(after, E_OUTOFMEMORY);
            break;
        }
    }
    // Whether the failure came; none is left waiting.
    bool Disarm(Site site)
    {
        bool taken = false;
        switch (site) {
        case Site::Allocation:
            // Each site is asked first and cleared afterwards. The clearing is also done when the
            // failure never came, as it would otherwise hit the undo or the next prepare.
            taken = AllocationFailureTaken();
            ClearAllocationFailure();
            break;
        case Site::KernelCallback:
            taken = host.kernel.FailedCallTaken();
            host.kernel.ClearFailedCall();
            break;
        case Site::CoreLayerCallback:
            taken = host.coreLayer.FailedCallTaken();
            host.coreLayer.ClearFailedCall();
            break;
        }
        return taken;
    }

    // A root signature with one table, a vertex, a pixel and a compute shader, as the runtime makes them.
    ddi::D3D12DDIARG_CREATE_ROOT_SIGNATURE RootArgs()
    {
        // The description points to the parameter and the parameter to the range. All three are
        // members, so the pointers in the returned arguments stay good after this method ends.
        // Filling the parameter after its address was taken is fine, as only the address is stored
        // here.
        rootDesc = {1, &rootParameter, 0, nullptr, 0};
        rootParameter.ParameterType = ddi::RootParameterType::DescriptorTable;
        rootParameter.DescriptorTable = {1, &rootRange, 0};
        return {ddi::kRootSignatureVersion1_1, &rootDesc};
    }
    void MakeShaders()
    {
        const ddi::D3D12DDIARG_CREATE_ROOT_SIGNATURE args = RootArgs();
        ASSERT_EQ(Core<sh::CreateRootSignature>(55)(Dev(), &args, root.As<ddi::D3D12DDI_HROOTSIGNATURE>()), S_OK);
        tokens.assign(16, 0);
        // A made-up token stream of 16 words: word 1 carries the length in words, and the words
        // from 2 on are filler that differs from word to word, starting with 0x9E3779BB. The three
        // shaders share the stream and differ only in the slot that creates them.
        tokens[0] = 0x00050050;
        tokens[1] = static_cast<std::uint32_t>(tokens.size());
        for (std::uint32_t i = 2; i < tokens.size(); ++i) {
            tokens[i] = 0x9E3779B9u + i;
        }
        ddi::D3D12DDIARG_CREATESHADER_FIELDS shader{};
        shader.hRootSignature = root.As<ddi::D3D12DDI_HROOTSIGNATURE>();
        shader.pTokens = tokens.data();
        Core<sh::CreateShader>(16)(Dev(), &shader, vertex.As<ddi::D3D12DDI_HSHADER>());
        Core<sh::CreateShader>(17)(Dev(), &shader, pixel.As<ddi::D3D12DDI_HSHADER>());
        Core<sh::CreateShader>(19)(Dev(), &shader, compute.As<ddi::D3D12DDI_HSHADER>());
        // CreateShader is used without a result, so a failure would show only as a report. The
        // calls are not cleared before this, so reports from making the device count as well. In
        // the cold loop the count starts clean because the repeated call clears the calls and then
        // has to succeed.
        ASSERT_EQ(Reported(), 0u);
    }
    // Builds the same description on each call, with everything not named here zero. The warm run
    // and the injected runs therefore ask for the same pipeline.
    ddi::D3D12DDIARG_CREATE_PIPELINE_STATE GraphicsArgs()
    {
        ddi::D3D12DDIARG_CREATE_PIPELINE_STATE g{};
        g.hVertexShader = vertex.As<ddi::D3D12DDI_HSHADER>();
        g.hPixelShader = pixel.As<ddi::D3D12DDI_HSHADER>();
        g.hRootSignature = root.As<ddi::D3D12DDI_HROOTSIGNATURE>();
        g.Word8 = 0xFFFFFFFF;   // sample mask
        g.Words12[1] = 3;       // triangles
        g.Words12[2] = 1;       // one render target
        g.Words12[3] = 28;      // R8G8B8A8_UNORM
        g.SampleCount = 1;
        return g;
    }
    ddi::D3D12DDIARG_CREATE_PIPELINE_STATE ComputeArgs()
    {
        ddi::D3D12DDIARG_CREATE_PIPELINE_STATE c{};
        c.hComputeShader = compute.As<ddi::D3D12DDI_HSHADER>();
        c.hRootSignature = root.As<ddi::D3D12DDI_HROOTSIGNATURE>();
        return c;
    }

    // The queue, allocator and recorder the lists of the cases use.
    void MakeRecording()
    {
        const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0050 queueArgs{1, 1, 0};
        const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{1, 1};
        const ddi::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{1, 1};
        // The runtime's own handle for the queue is the address of a fixture member, which stays
        // valid until after the teardown has destroyed the queue.
        ASSERT_EQ(Core<sh::CreateCommandQueue>(27)(Dev(), &queueArgs, queue.As<ddi::D3D12DDI_HCOMMANDQUEUE>(),
                                                   {&runtimeQueue}),
                  S_OK);
        ASSERT_EQ(Core<sh::CreateCommandAllocator>(30)(Dev(), &allocatorArgs, Allocator()), S_OK);
        ASSERT_EQ(Core<sh::CreateCommandRecorder>(93)(Dev(), &recorderArgs, Recorder()), S_OK);
        // The recorder has to be pointed at the allocator before a list is reset through it, so
        // RecordingList depends on this call.
        Core<sh::CommandRecorderSetCommandPoolAsTarget>(95)(Dev(), Recorder(), Allocator());
    }
    void DestroyRecording()
    {
        // The recorder still has the allocator as its target, so it goes first.
        Core<sh::DestroyCommandRecorder>(94)(Dev(), Recorder());
        Core<sh::DestroyCommandAllocator>(31)(Dev(), Allocator());
        Core<sh::DestroyCommandQueue>(28)(Dev(), queue.As<ddi::D3D12DDI_HCOMMANDQUEUE>());
    }
    ddi::D3D12DDI_HCOMMANDALLOCATOR Allocator() { return allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>(); }
    ddi::D3D12DDI_HCOMMANDRECORDER Recorder() { return recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>(); }

    HRESULT CreateList(Handle& list)
    {
        const ddi::D3D12DDIARG_CREATECOMMANDLIST args{0, 1, Allocator(), {nullptr}, 1};
        return Core<sh::CreateCommandList>(37)(Dev(), &args, list.As<ddi::D3D12DDI_HCOMMANDLIST>(), {&runtimeList});
    }
    // A list bound anew through the recorder, keeping timing records (so markers record work).
    HRESULT RecordingList(Handle& list)
    {
        // The code handed back is that of the create; the reset that follows gives none.
        const HRESULT hr = CreateList(list);
        const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{Recorder(), {nullptr}, 0, 0, 1};
        List<sh::ResetCommandList>(1)(list.As<ddi::D3D12DDI_HCOMMANDLIST>(), &reset);
        return hr;
    }
    // The list, and what it recorded back into the allocator.
    void DestroyList(Handle& list)
    {
        // The list goes before the reset, since an allocator may not be reset while a list is
        // recording into it. The cases share one allocator, so without the reset the records of
        // each point would pile up in it and upset the comparison of snapshots.
        Core<sh::DestroyCommandList>(38)(Dev(), list.As<ddi::D3D12DDI_HCOMMANDLIST>());
        Core<sh::ResetCommandAllocator>(32)(Dev(), Allocator());
    }
    HRESULT CreatePipeline(const ddi::D3D12DDIARG_CREATE_PIPELINE_STATE& args, Handle& made)
    {
        std::uint8_t runtimeState = 0;
        return Core<sh::CreatePipelineState>(34)(Dev(), &args, made.As<ddi::D3D12DDI_HPIPELINESTATE>(),
                                                 ddi::D3D12DDI_HRTPIPELINESTATE{&runtimeState});
    }
    void DestroyPipeline(Handle& made)
    {
        Core<sh::DestroyPipelineState>(35)(Dev(), made.As<ddi::D3D12DDI_HPIPELINESTATE>());
    }
    HRESULT CreateMetaCommand(Handle& made)
    {
        return Core<sh::CreateMetaCommand>(102)(Dev(), rt::kGemmMetaCommand, 1u, static_cast<const void*>(block.data()),
                                                block.size(), made.As<ddi::D3D12DDI_HMETACOMMAND>(),
                                                ddi::D3D12DDI_HRTMETACOMMAND{&made});
    }
    void DestroyMetaCommand(Handle& made)
    {
        Core<sh::DestroyMetaCommand>(103)(Dev(), made.As<ddi::D3D12DDI_HMETACOMMAND>());
    }

    std::unique_ptr<rt::RuntimeDevice> device;
    std::vector<ddi::DdiFunction> core, lists, queues;
    ddi::D3D12DDI_DESCRIPTOR_RANGE_1_1 rootRange{ddi::DescriptorRangeType::Srv, 1, 0, 0, 0, 0};
    ddi::D3D12DDI_ROOT_PARAMETER_1_1 rootParameter{};
    ddi::D3D12DDI_ROOT_SIGNATURE_DESC_1_1 rootDesc{};
    std::vector<std::uint32_t> tokens;
    const std::vector<std::uint8_t> block = rt::GemmCreationBlock();   // made before any failure is armed
    Handle root, vertex, pixel, compute, queue, allocator, recorder;
    // Only the addresses of these two are used, as runtime handles; their values play no part.
    int runtimeQueue = 0, runtimeList = 0;
};

// Declared ahead because the functions in Injected take the fixture, while the fixture's parameter
// type in turn holds an Injected.
class Injection;

// One call under injection: what it needs made first, the call, and the taking apart of both. The call
// answers a failure or S_OK (calls without a result: S_OK unless the driver reported a failure).
struct Injected {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // Runs with no failure armed, and what it makes is not part of the call under test.
    std::function<void(Injection&)> prepare;
    std::function<HRESULT(Injection&)> call;
    // The flag tells whether the call answered S_OK. What prepare made has to go in either case,
    // what the call made only when the flag is set.
    std::function<void(Injection&, bool made)> undo;
    // A failed create holds nothing at once; a list keeps what it recorded until it goes.
    bool standsAlone = true;
    // An execution the driver's own allocations failed submitted nothing.
    bool submits = false;
};

// Warm: the call ran once before on the device, so what its first run makes for good is made. Cold:
// every failure meets the call on a device of its own, made just before.
enum class Mode { Warm, Cold };

struct InjectionCase {
    Injected what;
    Site site;
    Mode mode;
};

// Calls is a static member so that its lambdas may use the protected helpers of the fixture
// through an Injection reference. It is public because AllCases, a free function, needs the list.
class Injection : public InjectedFailures, public testing::WithParamInterface<InjectionCase> {
public:
    static std::vector<Injected> Calls();
};

// The lambdas run in the tests, long after this function has returned. The handles are therefore
// static, which also lets the lambdas use them without a capture. The entries share them, so each
// undo has to finish before the next prepare.
std::vector<Injected> Injection::Calls()
{
    using T = Injection;
    // A handle of each kind the calls make, one at a time.
    static Handle made, list, metaCommand;
    const auto nothing = [](T&) {};
    // Gives a call without a result one to check. A report of whatever code counts as
    // E_OUTOFMEMORY, and the count is right only if the recorded calls were cleared just before
    // the call.
    const auto reported = [](T& t) { return t.Reported() == 0 ? S_OK : E_OUTOFMEMORY; };
    return {
        {"CreateCommandList", nothing, [](T& t) { return t.CreateList(made); },
         [](T& t, bool ok) {
             // A failed create left no object behind the handle, so there is nothing to destroy.
             // The other creates follow the same rule.
             if (ok) {
                 t.DestroyList(made);
             }
         }},
        {"CreateRootSignature", nothing,
         [](T& t) {
             const ddi::D3D12DDIARG_CREATE_ROOT_SIGNATURE args = t.RootArgs();
             return t.Core<sh::CreateRootSignature>(55)(t.Dev(), &args, made.As<ddi::D3D12DDI_HROOTSIGNATURE>());
         },
         [](T& t, bool ok) {
             if (ok) {
                 t.Core<sh::DestroyRootSignature>(56)(t.Dev(), made.As<ddi::D3D12DDI_HROOTSIGNATURE>());
             }
         }},
        {"CreateGraphicsPipelineState", nothing, [](T& t) { return t.CreatePipeline(t.GraphicsArgs(), made); },
         [](T& t, bool ok) {
             if (ok) {
                 t.DestroyPipeline(made);
             }
         }},
        {"CreateComputePipelineState", nothing, [](T& t) { return t.CreatePipeline(t.ComputeArgs(), made); },
         [](T& t, bool ok) {
             if (ok) {
                 t.DestroyPipeline(made);
             }
         }},
        {"CreateCommandSignature", nothing,
         [](T& t) {
             const ddi::D3D12DDI_INDIRECT_ARGUMENT_DESC dispatch{ddi::IndirectArgumentType::Dispatch, {}};
             // The stride of 12 bytes is one dispatch argument: three 32-bit group counts.
             const ddi::D3D12DDIARG_CREATE_COMMAND_SIGNATURE args{12, 1, &dispatch, {nullptr}};
             return t.Core<sh::CreateCommandSignature>(72)(t.Dev(), &args, made.As<ddi::D3D12DDI_HCOMMANDSIGNATURE>());
         },
         [](T& t, bool ok) {
             if (ok) {
                 t.Core<sh::DestroyCommandSignature>(73)(t.Dev(), made.As<ddi::D3D12DDI_HCOMMANDSIGNATURE>());
             }
         }},
        {"CreateMetaCommand", nothing, [](T& t) { return t.CreateMetaCommand(made); },
         [](T& t, bool ok) {
             if (ok) {
                 t.DestroyMetaCommand(made);
             }
         }},
        // On a fresh list, with a metacommand made before.
        {"InitializeMetaCommand",
         [](T& t) {
             // The metacommand and the list are made here, before the failure is armed, so that
             // only the initialization itself meets it.
             ASSERT_EQ(t.CreateMetaCommand(metaCommand), S_OK);
             ASSERT_EQ(t.RecordingList(list), S_OK);
         },
         [reported](T& t) {
             // Five 64-bit values, 40 bytes in all, with the third left at 0.
             const std::uint64_t resources[5] = {0x100000, 0x200000, 0, 0x500000, 0x600000};
             t.List<sh::MetaCommandCall>(58)(list.As<ddi::D3D12DDI_HCOMMANDLIST>(),
                                              metaCommand.As<ddi::D3D12DDI_HMETACOMMAND>(),
                                              static_cast<const void*>(resources), sizeof resources);
             return reported(t);
         },
         [](T& t, bool) {
             // Both objects come from prepare, so they go whatever the call answered. The list
             // goes first, as it may have recorded the use of the metacommand.
             t.DestroyList(list);
             t.DestroyMetaCommand(metaCommand);
         },
         false},
        // A fresh queue's first execution of a closed list.
        {"FirstExecuteCommandLists",
         [](T& t) {
             // A new queue on each run keeps the execution the queue's first, in warm mode as
             // well, where only what the device keeps has been made before.
             const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0050 queueArgs{1, 1, 0};
             ASSERT_EQ(t.Core<sh::CreateCommandQueue>(27)(t.Dev(), &queueArgs, made.As<ddi::D3D12DDI_HCOMMANDQUEUE>(),
                                                          {&t.runtimeQueue}),
                       S_OK);
             ASSERT_EQ(t.RecordingList(list), S_OK);
             // Gives the list some work, so that there is something to submit.
             t.List<sh::SetMarker>(49)(list.As<ddi::D3D12DDI_HCOMMANDLIST>(), 1u, 0u);
             // Only a closed list may be executed.
             t.List<sh::CloseCommandList>(0)(list.As<ddi::D3D12DDI_HCOMMANDLIST>());
         },
         [reported](T& t) {
             const ddi::D3D12DDI_HCOMMANDLIST handles[] = {list.As<ddi::D3D12DDI_HCOMMANDLIST>()};
             reinterpret_cast<ddi::Pfn<sh::ExecuteCommandLists>>(t.queues.at(0))(
                 made.As<ddi::D3D12DDI_HCOMMANDQUEUE>(), 1, handles);
             return reported(t);
         },
         [](T& t, bool) {
             // Here the shared handle holds the queue made by prepare and not a product of the
             // call, which is why the flag is ignored.
             t.DestroyList(list);
             t.Core<sh::DestroyCommandQueue>(28)(t.Dev(), made.As<ddi::D3D12DDI_HCOMMANDQUEUE>());
         },
         false, true},
    };
}

// Crosses the calls with the sites and modes: 8 calls, 3 sites and 2 modes give 48 cases. It runs
// while the tests are being registered, when no fixture exists, so building the list may not touch
// a device.
std::vector<InjectionCase> AllCases()
{
    std::vector<InjectionCase> cases;
    for (const Injected& what : Injection::Calls()) {
        for (Site site : {Site::Allocation, Site::KernelCallback, Site::CoreLayerCallback}) {
            for (Mode mode : {Mode::Warm, Mode::Cold}) {
                cases.push_back({what, site, mode});
            }
        }
    }
    return cases;
}

std::string CaseName(const testing::TestParamInfo<InjectionCase>& info)
{
    // Indexed by the value of the enumerator, so both arrays have to keep the order of Site and
    // Mode. A name comes out as "CreateCommandList_KernelCallbacks_Cold".
    static const char* const kSites[] = {"Allocations", "KernelCallbacks", "CoreLayerCallbacks"};
    static const char* const kModes[] = {"Warm", "Cold"};
    return std::string(info.param.what.name) + "_" + kSites[static_cast<int>(info.param.site)] + "_" +
           kModes[static_cast<int>(info.param.mode)];
}

// Moves the failure one point further on each round until the call no longer reaches it. A call
// with three allocations fails at points 0, 1 and 2, runs through at point 3, and 3 is recorded as
// its number of points.
TEST_P(Injection, EachFailureIsReportedLeavesNothingAndTheCallThenSucceeds)
{
    const Injected& what = GetParam().what;
    const Site site = GetParam().site;
    const bool cold = GetParam().mode == Mode::Cold;
    // The part of Held that can still be read when no device exists.
    struct Adapterwide {
        rt::LiveCounts kernel;
        int layouts;
        bool operator==(const Adapterwide&) const = default;
    };
    Adapterwide withoutDevice{};
    if (cold) {
        DestroyDevice();
        // Taken with the adapter open and the device gone, the state each cold round has to come
        // back to.
        withoutDevice = {host.kmd.Live(), LiveLayouts()};
    } else {
        // One full run without a failure, so that what the device keeps from a first run is
        // already counted in the first snapshot of the loop.
        what.prepare(*this);
        host.coreLayer.ClearCalls();
        ASSERT_EQ(what.call(*this), S_OK) << ReportedText();
        what.undo(*this, true);
    }

    // Keeps the loop finite should the failure be met at every point. Running into the bound
    // leaves points equal to it, which the check after the loop turns into a test failure.
    constexpr std::size_t kMostPoints = 20000;
    std::size_t points = 0;
    for (; points < kMostPoints; ++points) {
        SCOPED_TRACE("failure at point " + std::to_string(points));
        if (cold) {
            MakeDevice();
        }
        // Two snapshots are needed: this one is what undo has to restore, and the one after
        // prepare is what a failed create has to leave untouched.
        const Held before = Holding();
        what.prepare(*this);
        host.coreLayer.ClearCalls();
        const Held prepared = Holding();
        // Only the growth of the submission list counts, as earlier rounds have already added to
        // it.
        const std::size_t submitted = host.kmd.Submissions().size();
        // Armed after prepare and both snapshots and disarmed right after the call, so that only
        // what happens during the call is counted and can fail.
        Arm(site, points);
        const HRESULT hr = what.call(*this);
        const bool taken = Disarm(site);
        // The call had no more than this many points, so it ran undisturbed and has to succeed.
        // This is the regular end of the loop.
        if (!taken) {
            EXPECT_EQ(hr, S_OK) << "no failure met;" << ReportedText();
            what.undo(*this, hr == S_OK);
            break;   // the device stays for the teardown
        }
        // The driver may meet a failure and still answer S_OK. The code is then not checked, but
        // the objects have to balance and the repeat has to succeed all the same.
        if (hr != S_OK) {
            EXPECT_EQ(hr, E_OUTOFMEMORY) << "the failure's code";
            // A cold device may keep what the failed call made for good (its caches, its pools).
            if (what.standsAlone && !cold) {
                EXPECT_EQ(Holding(), prepared) << "nothing of the failed call stays";
            }
            if (what.submits && site == Site::Allocation) {
                EXPECT_EQ(host.kmd.Submissions().size(), submitted) << "a failure submitted nothing";
            }
        }
        what.undo(*this, hr == S_OK);
        if (!cold) {
            EXPECT_EQ(Holding(), before) << "nothing stays once its objects are gone";
        }

        // The same call again on the same device with nothing armed, which shows that the failure
        // left the driver usable.
        what.prepare(*this);
        host.coreLayer.ClearCalls();
        EXPECT_EQ(what.call(*this), S_OK) << "the same call then succeeds;" << ReportedText();
        what.undo(*this, true);
        if (cold) {
            DestroyDevice();
            // This is where a cold round checks for leftovers: whatever the device kept for good
            // has to be gone with it.
            EXPECT_EQ((Adapterwide{host.kmd.Live(), LiveLayouts()}), withoutDevice) << "nothing outlives the device";
        }
        // The expectations above do not stop the test, so the first failing point ends it here
        // instead of repeating the same messages for each later point.
        if (HasFailure()) {
            if (cold) {
                MakeDevice();   // for the teardown
            }
            break;
        }
    }
    EXPECT_LT(points, kMostPoints);
    RecordProperty("points", static_cast<int>(points));
}

INSTANTIATE_TEST_SUITE_P(Calls, Injection, testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace test

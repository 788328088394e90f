// The demo host: the runtime stand-in driving the driver through its main job, step by step, and
// saying what each step did. Today it opens the adapter, negotiates a version, asks a capability,
// creates a device, fills every DDI table, creates a committed buffer and texture, maps the buffer,
// writes it and reads it back at its GPU address, creates a command queue, an allocator, a direct
// command list and a bundle through the create DDIs, records into the list what can be recorded so
// far (protected content, markers, the bundle with a marker of its own), closes and executes it on the
// queue, signals and waits on the runtime's fence behind it, prints the submission and its packets
// decoded, destroys everything and closes the adapter; each piece of work the driver grows into
// (draws, dispatches, copies) joins the recording below.
#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/ResourceArgs.h"
#include "platform/runtime/ApplicationFence.h"
#include "platform/runtime/CommandStreamReader.h"
#include "platform/runtime/DdiTableSizes.h"
#include "platform/runtime/DriverLibrary.h"
#include "platform/runtime/HresultText.h"
#include "platform/runtime/ResourceDescriptions.h"
#include "platform/runtime/RuntimeDevice.h"

#include "core/Core.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace {

using namespace platform::runtime;
namespace ddi = platform::ddi;

namespace sh = platform::ddi::shape;

// A committed resource: the handle memory of its heap and of itself, of the sizes the driver asked for.
struct Committed {
    const char* name;
    std::vector<std::uint8_t> heap;
    std::vector<std::uint8_t> resource;
    int runtimeObject = 0;   // its address is the runtime's resource handle

    ddi::D3D12DDI_HHEAP Heap() { return {heap.data()}; }
    ddi::D3D12DDI_HRESOURCE Resource() { return {resource.data()}; }
};

// Everything a runtime holds for one adapter.
struct Runtime {
    DriverLibrary driver;
    RuntimeHost host{driver.OpenAdapter()};
    std::uint64_t version = 0;
    std::unique_ptr<RuntimeDevice> device;
    std::vector<ddi::DdiFunction> deviceCore;
    std::vector<ddi::DdiFunction> directList;
    std::vector<ddi::DdiFunction> bundleList;
    std::vector<ddi::DdiFunction> queue;
    Committed buffer{"buffer"};
    Committed texture{"texture"};

    template <typename Shape, typename... A>
    auto Call(unsigned slot, A... args)
    {
        return reinterpret_cast<ddi::Pfn<Shape>>(deviceCore.at(slot))(device->Handle(), args...);
    }
};

// One object's handle memory: the driver's 12 bytes and room for the video DLL's part.
struct HandleMemory {
    void* words[8] = {};
    template <typename H>
    H As()
    {
        return H{words};
    }
};

// A step prints what it did and says whether the next one can run.
using Step = bool (*)(Runtime&);

void PrintKernelObjects(const char* when, const LiveCounts& live)
{
    std::printf("%-9s kernel objects: %zu allocations, %zu paging queues, %zu sync objects, %zu contexts\n", when,
                live.allocations, live.pagingQueues, live.syncObjects, live.contexts);
}

bool OpenAdapter(Runtime& rt)
{
    std::printf("loaded    %s\n", rt.driver.Path().c_str());
    RuntimeAdapter& adapter = rt.host.adapter;
    const ddi::HRESULT hr = adapter.Open();
    std::printf("OpenAdapter_Ryl9 (info block: stamp %u, %u adapter) -> %s\n", adapter.Info().Stamp(),
                adapter.Info().Count(), HresultText(hr).c_str());
    if (VANTO::Failed(hr)) {
        std::printf("the driver does not open the adapter; nothing more to do\n");
        return false;
    }
    const ddi::D3D12DDI_ADAPTERFUNCS& f = adapter.Functions();
    unsigned filled = 0;
    for (auto entry : {reinterpret_cast<void*>(f.pfnCalcPrivateDeviceSize), reinterpret_cast<void*>(f.pfnCreateDevice),
                       reinterpret_cast<void*>(f.pfnCloseAdapter), reinterpret_cast<void*>(f.pfnGetSupportedVersions),
                       reinterpret_cast<void*>(f.pfnGetCaps), reinterpret_cast<void*>(f.pfnGetOptionalDdiTables),
                       reinterpret_cast<void*>(f.pfnFillDdiTable), reinterpret_cast<void*>(f.pfnDestroyDevice)}) {
        filled += entry != nullptr ? 1 : 0;
    }
    std::printf("adapter   handle %p, %u of 8 adapter functions filled, count now %u\n", adapter.Handle().pDrvPrivate,
                filled, adapter.Info().Count());
    return true;
}

bool NegotiateVersion(Runtime& rt)
{
    std::uint32_t count = 0;
    std::vector<std::uint64_t> versions;
    const ddi::HRESULT hr = rt.host.adapter.SupportedVersions(count, &versions);
    if (VANTO::Failed(hr) || count == 0) {
        std::printf("GetSupportedVersions -> %s\n", HresultText(hr).c_str());
        return false;
    }
    rt.version = versions.back();
    std::printf("versions  %u offered, newest interface 0x%X build 0x%X\n", count, unsigned(rt.version >> 32),
                unsigned(rt.version >> 16) & 0xFFFF);
    return true;
}

bool AskCaps(Runtime& rt)
{
    std::uint32_t levels[4] = {};
    const ddi::HRESULT hr = rt.host.adapter.Caps(1000, nullptr, levels, sizeof levels);
    std::printf("GetCaps   Type 1000 -> %s {%u, %u, %u, %u}\n", HresultText(hr).c_str(), levels[0], levels[1],
                levels[2], levels[3]);
    return true;
}

bool CreateDevice(Runtime& rt)
{
    rt.device = std::make_unique<RuntimeDevice>(rt.host, std::uint32_t(rt.version >> 32), std::uint32_t(rt.version));
    const ddi::HRESULT hr = rt.device->Create();
    std::printf("CreateDevice (%zu bytes of handle memory) -> %s\n", rt.device->PrivateSize(), HresultText(hr).c_str());
    if (VANTO::Failed(hr)) {
        return false;
    }
    const void* const* record = reinterpret_cast<const void* const*>(rt.device->Memory().data());
    std::printf("device    object %p, video part %p\n", record[0], record[1]);
    PrintKernelObjects("device", rt.host.kmd.Live());
    return true;
}

bool FillTables(Runtime& rt)
{
    for (std::uint32_t type : kDdiTableTypes) {
        const std::uint32_t size = DdiTableSize(type, rt.version);
        std::vector<ddi::DdiFunction> table;
        const ddi::HRESULT fill = rt.host.adapter.FillTable(type, table, size);
        unsigned filled = 0;
        for (ddi::DdiFunction entry : table) {
            filled += entry != nullptr ? 1 : 0;
        }
        std::printf("FillDdiTable type %2u, %3u bytes -> %s, %u of %zu entries\n", type, size, HresultText(fill).c_str(),
                    filled, table.size());
        if (type == ddi::TableType::DeviceCore) {
            rt.deviceCore = table;
        } else if (type == ddi::TableType::CommandList) {
            rt.directList = table;
        } else if (type == ddi::TableType::CommandQueue) {
            rt.queue = table;
        }
    }
    return true;
}

bool CreateCommitted(Runtime& rt, Committed& c, ddi::D3D12DDIARG_CREATERESOURCE desc, std::uint32_t cpuPage)
{
    ddi::D3D12DDIARG_CREATEHEAP_0001 heapDesc{};
    heapDesc.ByteSize = 0x10000;
    heapDesc.CPUPageProperty = cpuPage;
    const std::uint64_t sizes =
        rt.Call<sh::CalcPrivateHeapAndResourceSizes>(59, &heapDesc, &desc, ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{});
    c.heap.assign(static_cast<std::uint32_t>(sizes), 0);
    c.resource.assign(static_cast<std::uint32_t>(sizes >> 32), 0);
    const ddi::HRESULT hr = rt.Call<sh::CreateHeapAndResource>(
        60, &heapDesc, c.Heap(), ddi::D3D10DDI_HRTRESOURCE{&c.runtimeObject}, &desc, nullptr,
        ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{}, c.Resource());
    const std::uint64_t address = VANTO::Succeeded(hr) ? rt.Call<sh::CheckResourceVirtualAddress>(74, c.Resource()) : 0;
    std::printf("CreateHeapAndResource %-7s (%zu + %zu bytes of handle memory) -> %s, GPU address 0x%012llx\n",
                c.name, c.heap.size(), c.resource.size(), HresultText(hr).c_str(),
                static_cast<unsigned long long>(address));
    return VANTO::Succeeded(hr);
}

bool CreateResources(Runtime& rt)
{
    constexpr std::uint32_t kRgba8 = 28;   // R8G8B8A8_UNORM
    const bool made = CreateCommitted(rt, rt.buffer, BufferResource(0x1000), 1) &&
                      CreateCommitted(rt, rt.texture, Texture2DResource(kRgba8, 0, 256, 256), 0);
    PrintKernelObjects("resources", rt.host.kmd.Live());
    return made;
}

bool MapWriteRead(Runtime& rt)
{
    void* data = nullptr;
    const ddi::HRESULT hr = rt.Call<sh::MapHeap>(57, rt.buffer.Heap(), &data);
    std::printf("MapHeap buffer -> %s, CPU address %p\n", HresultText(hr).c_str(), data);
    if (VANTO::Failed(hr)) {
        return false;
    }
    static const char kText[] = "written through the mapping, read at the GPU address";
    std::memcpy(data, kText, sizeof kText);
    rt.Call<sh::UnmapHeap>(58, rt.buffer.Heap());
    const std::uint64_t address = rt.Call<sh::CheckResourceVirtualAddress>(74, rt.buffer.Resource());
    const std::vector<std::uint8_t> read = rt.host.kmd.ReadGpu(address, sizeof kText);
    std::printf("UnmapHeap buffer; at 0x%012llx the GPU sees \"%s\" (%s)\n", static_cast<unsigned long long>(address),
                reinterpret_cast<const char*>(read.data()),
                std::memcmp(read.data(), kText, sizeof kText) == 0 ? "the bytes written" : "NOT the bytes written");
    return true;
}

template <typename Shape, typename... A>
void CallList(Runtime& rt, unsigned slot, A... args)
{
    reinterpret_cast<ddi::Pfn<Shape>>(rt.directList.at(slot))(args...);
}

template <typename Shape, typename... A>
void CallBundle(Runtime& rt, unsigned slot, A... args)
{
    reinterpret_cast<ddi::Pfn<Shape>>(rt.bundleList.at(slot))(args...);
}

std::uint32_t Word(const Submission& submission, unsigned index)
{
    std::uint32_t v = 0;
    std::memcpy(&v, submission.privateData.data() + 4 * index, 4);
    return v;
}

void PrintSubmission(Runtime& rt, const Submission& s)
{
    std::printf("submitted %u bytes at 0x%016llx to %s 0x%x; private data %zu bytes: dword 0 0x%x, dword 2 0x%x, "
                "dword 7 0x%x\n",
                s.length, static_cast<unsigned long long>(s.gpuAddress),
                s.target == Submission::Target::Context ? "context" : "hardware queue", s.handle, s.privateData.size(),
                Word(s, 0), Word(s, 2), Word(s, 7));
    if (s.tags.mode != 0) {
        std::printf("submission tags: mode %u, tag base %u, %zu marker entries:", s.tags.mode, s.tags.value,
                    s.tags.entries.size());
        for (std::uint32_t entry : s.tags.entries) {
            std::printf(" %u", entry);
        }
        std::printf("\n");
    }
    const DecodedStream stream = CommandStreamReader(rt.host.kmd).Read(s.gpuAddress);
    std::printf("the submission, decoded:\n%s", CommandStreamReader::Format(stream).c_str());
}

bool RecordAndSubmit(Runtime& rt)
{
    rt.host.adapter.FillTable(ddi::TableType::CommandList, rt.bundleList, DdiTableSize(1, rt.version),
                              ddi::CommandListVariant::Bundle);
    HandleMemory queue, allocator, recorder, list, bundle;
    int runtimeQueue = 0, runtimeList = 0, runtimeBundle = 0;
    const auto queueHandle = queue.As<ddi::D3D12DDI_HCOMMANDQUEUE>();
    const auto pool = allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>();
    const auto recorderHandle = recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>();
    const auto listHandle = list.As<ddi::D3D12DDI_HCOMMANDLIST>();
    const auto bundleHandle = bundle.As<ddi::D3D12DDI_HCOMMANDLIST>();
    const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0050 queueArgs{1, 1, 0};
    const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{1, 1};
    const ddi::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{1, 1};
    const ddi::D3D12DDIARG_CREATECOMMANDLIST listArgs{0, 1, pool, {nullptr}, 1};
    const ddi::D3D12DDIARG_CREATECOMMANDLIST bundleArgs{1, 1, pool, {nullptr}, 1};
    ddi::HRESULT hr = rt.Call<sh::CreateCommandQueue>(27, &queueArgs, queueHandle,
                                                      ddi::D3D12DDI_HRTCOMMANDQUEUE{&runtimeQueue});
    const auto contexts = rt.host.kmd.ContextsOf(&runtimeQueue);
    std::printf("CreateCommandQueue -> %s, %zu context, its set-up batch submitted\n", HresultText(hr).c_str(),
                contexts.size());
    bool made = VANTO::Succeeded(hr) && !contexts.empty();
    hr = rt.Call<sh::CreateCommandAllocator>(30, &allocatorArgs, pool);
    made &= VANTO::Succeeded(hr);
    rt.Call<sh::CreateCommandRecorder>(93, &recorderArgs, recorderHandle);
    rt.Call<sh::CommandRecorderSetCommandPoolAsTarget>(95, recorderHandle, pool);
    hr = rt.Call<sh::CreateCommandList>(37, &listArgs, listHandle, ddi::D3D12DDI_HRTCOMMANDLIST{&runtimeList});
    made &= VANTO::Succeeded(hr);
    hr = rt.Call<sh::CreateCommandList>(37, &bundleArgs, bundleHandle, ddi::D3D12DDI_HRTCOMMANDLIST{&runtimeBundle});
    made &= VANTO::Succeeded(hr);
    std::printf("CreateCommandAllocator, CreateCommandRecorder, CreateCommandList (direct and bundle) -> %s\n",
                made ? "all made" : "not all made");
    if (made) {
        // Creation flag bit 0: the list keeps a timing record, which markers write their timestamps to.
        const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{recorderHandle, {nullptr}, 0, 0, 1};
        int session = 0;
        CallList<sh::ResetCommandList>(rt, 1, listHandle, static_cast<const void*>(&reset));
        CallList<sh::SetProtectedResourceSession>(rt, 55, listHandle,
                                                  ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{&session});
        CallList<sh::SetMarker>(rt, 49, listHandle, 10u, 0u);
        CallBundle<sh::SetMarker>(rt, 49, bundleHandle, 5u, 1u);
        CallList<sh::ExecuteBundle>(rt, 15, listHandle, bundleHandle);
        CallList<sh::CloseCommandList>(rt, 0, listHandle);
        std::printf("recorded: protected content entered, a marker (10), the bundle with its marker (5) replayed; "
                    "closed, so protected content is left again\n");

        const std::size_t before = rt.host.kmd.SubmissionsTo(contexts[0].handle).size();
        reinterpret_cast<ddi::Pfn<sh::ExecuteCommandLists>>(rt.queue.at(0))(queueHandle, 1, &listHandle);
        // The runtime signals its own fence behind the lists, on the queue's context, and waits for it.
        ApplicationFence fence(rt.host.kernel, const_cast<void*>(rt.device->Args().hRTDevice.handle));
        const ddi::HRESULT signal = fence.SignalFromContext(contexts[0].handle, 1);
        const ddi::HRESULT wait = fence.WaitFromCpu(1);
        std::printf("ExecuteCommandLists; the runtime's fence signalled -> %s, waited for -> %s, completed value %llu\n",
                    HresultText(signal).c_str(), HresultText(wait).c_str(),
                    static_cast<unsigned long long>(fence.CompletedValue()));
        const auto submitted = rt.host.kmd.SubmissionsTo(contexts[0].handle, before);
        for (const Submission& s : submitted) {
            PrintSubmission(rt, s);
        }
        made = submitted.size() == 1;
        std::printf("%zu errors reported\n", rt.host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetErrorCb) +
                                                 rt.host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetCommandListErrorCb));
    }
    rt.Call<sh::DestroyCommandList>(38, bundleHandle);
    rt.Call<sh::DestroyCommandList>(38, listHandle);
    rt.Call<sh::DestroyCommandRecorder>(94, recorderHandle);
    rt.Call<sh::DestroyCommandAllocator>(31, pool);
    rt.Call<sh::DestroyCommandQueue>(28, queueHandle);
    std::printf("destroyed: list word 0 %p, queue word 0 %p\n", list.words[0], queue.words[0]);
    return made;
}

bool DestroyResources(Runtime& rt)
{
    for (Committed* c : {&rt.buffer, &rt.texture}) {
        rt.Call<sh::DestroyHeapAndResource>(61, c->Heap(), c->Resource());
    }
    std::printf("DestroyHeapAndResource buffer and texture; %zu errors reported\n",
                rt.host.coreLayer.Calls(ddi::CoreLayerCallback::pfnSetErrorCb).size());
    PrintKernelObjects("destroyed", rt.host.kmd.Live());
    return true;
}

bool DestroyDevice(Runtime& rt)
{
    rt.device->Destroy();
    const void* const* record = reinterpret_cast<const void* const*>(rt.device->Memory().data());
    std::printf("DestroyDevice: handle word 0 now %p\n", record[0]);
    PrintKernelObjects("after", rt.host.kmd.Live());
    return true;
}

bool CloseAdapter(Runtime& rt)
{
    std::printf("CloseAdapter -> %s\n", HresultText(rt.host.adapter.Close()).c_str());
    return false;
}

constexpr Step kSteps[] = {OpenAdapter,     NegotiateVersion, AskCaps,           CreateDevice,
                           FillTables,      CreateResources,  MapWriteRead,      RecordAndSubmit,
                           DestroyResources, DestroyDevice,   CloseAdapter};

}  // namespace

int main()
{
    std::printf("vanto demo: the Ryl9 driver under the runtime stand-in\n");
    try {
        Runtime rt;
        for (Step step : kSteps) {
            if (!step(rt)) {
                break;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vanto demo: %s\n", e.what());
        return 1;
    }
    return 0;
}

// The demo host's steps: it opens the adapter, negotiates a version, asks a capability, creates a
// device, fills every DDI table, creates two committed buffers and a texture, maps the first buffer,
// writes it and reads it back at its GPU address, creates a root signature, shaders and a graphics and
// a compute pipeline state and a GEMM metacommand, creates a command queue, an allocator, a direct
// command list and a bundle through the create DDIs, records into the list protected content, markers,
// the bundle with a marker of its own, a triangle (root signature, render target, viewport, scissor,
// vertex buffer, topology and its draw), a dispatch of the compute pipeline state, a copy of the first
// buffer's first 256 bytes into the second and the metacommand's initialization and execution, closes
// and executes it on the queue, signals and waits on the runtime's fence behind it, prints the
// submission and what it ran, destroys everything and closes the adapter. A step that fails ends the
// run.
#include "DemoSteps.h"

#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/FixedFunctionArgs.h"
#include "platform/ddi/PipelineArgs.h"
#include "platform/ddi/ResourceArgs.h"
#include "platform/ddi/RootSignatureArgs.h"
#include "platform/ddi/ViewArgs.h"
#include "platform/runtime/ApplicationFence.h"
#include "platform/runtime/CommandStreamReader.h"
#include "platform/runtime/DdiTableSizes.h"
#include "platform/runtime/DriverLibrary.h"
#include "platform/runtime/HresultText.h"
#include "platform/runtime/MetaCommandDescriptions.h"
#include "platform/runtime/ResourceDescriptions.h"
#include "platform/runtime/RuntimeDevice.h"

#include "core/Core.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <vector>

namespace {

using namespace platform::runtime;
namespace ddi = platform::ddi;

namespace sh = platform::ddi::shape;

// A committed resource: the handle memory of its heap and of itself, of the sizes the driver asked for.
struct Committed {
    const char* name;
    // Both blocks get their size in CreateCommitted, before the driver sees them. They must not be
    // resized while the objects live, since the handles point into them.
    std::vector<std::uint8_t> heap;
    std::vector<std::uint8_t> resource;
    // Only the address matters, so a Committed has to stay where it is while its resource exists.
    int runtimeObject = 0;   // its address is the runtime's resource handle

    ddi::D3D12DDI_HHEAP Heap() { return {heap.data()}; }
    ddi::D3D12DDI_HRESOURCE Resource() { return {resource.data()}; }
};

// The driver library, loaded unless the options name another open-adapter entry.
struct Driver {
    explicit Driver(const demo::DemoOptions& options)
    {
        if (options.openAdapter == nullptr) {
            library = std::make_unique<DriverLibrary>();
        }
        // The library has to be loaded by now, as the entry is looked up in it when the options
        // give none.
        openAdapter = options.openAdapter != nullptr ? options.openAdapter : library->OpenAdapter();
    }
    std::string Path() const { return library != nullptr ? library->Path() : "(an open-adapter entry given to the demo)"; }

    // Stays null when the options bring their own entry. Otherwise it must outlive every call into
    // the driver, whose code it holds.
    std::unique_ptr<DriverLibrary> library;
    ddi::PFND3D12DDI_OPENADAPTER openAdapter = nullptr;
};

// One object's handle memory: the driver's 12 bytes and room for the video DLL's part.
struct HandleMemory {
    // Eight words are 64 bytes on a 64-bit platform. They start at zero, so a word 0 that is null
    // again after a destroy call shows that the driver cleared it.
    void* words[8] = {};
    template <typename H>
    H As()
    {
        // The handle is the address of this object's words, so the object must not be moved or
        // copied while the driver uses the handle.
        return H{words};
    }
};

// The root signature, shaders and pipeline states the demo makes; the triangle draws with the graphics
// one, so they live from their step until the one after the recording.
struct PipelineObjects {
    HandleMemory root, vertex, pixel, compute, graphicsState, computeState;
    bool made = false;
};

// Everything a runtime holds for one adapter.
struct Runtime {
    explicit Runtime(const demo::DemoOptions& options) : out(options.out), driver(options), host(driver.openAdapter) {}

    // printf to the demo's output.
    void Say(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        std::vfprintf(out, format, args);
        va_end(args);
    }

    std::FILE* out;
    // The order of these members matters: the host is built from the driver's entry, and the
    // device from the host. Destruction runs the other way round, so the library is released after
    // the host and device that call into it.
    Driver driver;
    RuntimeHost host;
    // The interface number is in the upper 32 bits and the build number in bits 16 to 31.
    std::uint64_t version = 0;
    std::unique_ptr<RuntimeDevice> device;
    // FillTables copies the device, direct list and queue tables here. The bundle's table follows
    // in RecordAndSubmit.
    std::vector<ddi::DdiFunction> deviceCore;
    std::vector<ddi::DdiFunction> directList;
    std::vector<ddi::DdiFunction> bundleList;
    std::vector<ddi::DdiFunction> queue;
    Committed buffer{"buffer", {}, {}};
    Committed copyTarget{"copy", {}, {}};   // where the recording copies the buffer's first bytes
    Committed texture{"texture", {}, {}};
    PipelineObjects pipelines;
    HandleMemory metaCommand;   // the GEMM metacommand, made when the adapter offers it
    bool metaCommandMade = false;

    template <typename Shape, typename... A>
    auto Call(unsigned slot, A... args)
    {
        // The device handle goes in front of the arguments, so this works only after CreateDevice
        // and FillTables. A slot beyond the table makes at() throw, which RunDemo catches and
        // reports. The shape must match the slot, because the cast hides any mistake from the
        // compiler.
        return reinterpret_cast<ddi::Pfn<Shape>>(deviceCore.at(slot))(device->Handle(), args...);
    }
};

// A step prints what it did and says whether the next one can run.
using Step = bool (*)(Runtime&);

void PrintKernelObjects(Runtime& rt, const char* when)
{
    // The steps print these counts after creating and after destroying, so an object that was left
    // behind shows up when the lines are compared.
    const LiveCounts live = rt.host.kmd.Live();
    rt.Say("%-9s kernel objects: %zu allocations, %zu paging queues, %zu sync objects, %zu contexts\n", when,
           live.allocations, live.pagingQueues, live.syncObjects, live.contexts);
}

std::size_t ErrorsReported(Runtime& rt)
{
    // Many device entries return nothing and can tell of a failure only through these two
    // callbacks. The count grows over the whole run, so a step notes it first and looks at the
    // difference afterwards.
    return rt.host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetErrorCb) +
           rt.host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetCommandListErrorCb);
}

bool OpenAdapter(Runtime& rt)
{
    rt.Say("loaded    %s\n", rt.driver.Path().c_str());
    RuntimeAdapter& adapter = rt.host.adapter;
    const ddi::HRESULT hr = adapter.Open();
    rt.Say("OpenAdapter_Ryl9 (info block: stamp %u, %u adapter) -> %s\n", adapter.Info().Stamp(), adapter.Info().Count(),
           HresultText(hr).c_str());
    if (VANTO::Failed(hr)) {
        rt.Say("the driver does not open the adapter; nothing more to do\n");
        return false;
    }
    const ddi::D3D12DDI_ADAPTERFUNCS& f = adapter.Functions();
    unsigned filled = 0;
    // The entries have different types and are cast to plain pointers just to be compared with
    // null.
    for (auto entry : {reinterpret_cast<void*>(f.pfnCalcPrivateDeviceSize), reinterpret_cast<void*>(f.pfnCreateDevice),
                       reinterpret_cast<void*>(f.pfnCloseAdapter), reinterpret_cast<void*>(f.pfnGetSupportedVersions),
                       reinterpret_cast<void*>(f.pfnGetCaps), reinterpret_cast<void*>(f.pfnGetOptionalDdiTables),
                       reinterpret_cast<void*>(f.pfnFillDdiTable), reinterpret_cast<void*>(f.pfnDestroyDevice)}) {
        filled += entry != nullptr ? 1 : 0;
    }
    rt.Say("adapter   handle %p, %u of 8 adapter functions filled, adapter count in the info block now %u\n",
           adapter.Handle().pDrvPrivate, filled, adapter.Info().Count());
    // A single missing adapter function ends the run, since the later steps call through this
    // table.
    return filled == 8;
}

bool NegotiateVersion(Runtime& rt)
{
    std::uint32_t count = 0;
    std::vector<std::uint64_t> versions;
    const ddi::HRESULT hr = rt.host.adapter.SupportedVersions(count, &versions);
    // An empty list has to stop here as well, because back() below needs at least one element.
    if (VANTO::Failed(hr) || count == 0) {
        rt.Say("GetSupportedVersions -> %s, %u versions\n", HresultText(hr).c_str(), count);
        return false;
    }
    // Takes the last entry as the newest, which relies on the driver listing its versions in
    // ascending order.
    rt.version = versions.back();
    // A version of 0x0000006500020000, for example, prints as interface 0x65 build 0x2. The lowest
    // 16 bits are not shown.
    rt.Say("versions  %u interface versions offered; the newest, interface 0x%X build 0x%X, is used\n", count,
           unsigned(rt.version >> 32), unsigned(rt.version >> 16) & 0xFFFF);
    return true;
}

bool AskCaps(Runtime& rt)
{
    // Starts at zero so that the line printed below is well defined even if the driver writes
    // nothing.
    std::uint32_t levels[4] = {};
    const ddi::HRESULT hr = rt.host.adapter.Caps(1000, nullptr, levels, sizeof levels);
    rt.Say("GetCaps   capability type 1000 -> %s, its four words {%u, %u, %u, %u}\n", HresultText(hr).c_str(),
           levels[0], levels[1], levels[2], levels[3]);
    // The four words are for the reader of the output; just the result code decides whether the
    // run goes on.
    return VANTO::Succeeded(hr);
}

bool CreateDevice(Runtime& rt)
{
    // The version is handed over in two halves, the interface as the upper 32 bits and the rest as
    // the lower, so NegotiateVersion must have run.
    rt.device = std::make_unique<RuntimeDevice>(rt.host, std::uint32_t(rt.version >> 32), std::uint32_t(rt.version));
    const ddi::HRESULT hr = rt.device->Create();
    rt.Say("CreateDevice (%zu bytes of handle memory) -> %s\n", rt.device->PrivateSize(), HresultText(hr).c_str());
    if (VANTO::Failed(hr)) {
        return false;
    }
    // The first two pointers of the device's handle memory are the driver's object and the video
    // part. DestroyDevice looks at the first one again.
    const void* const* record = reinterpret_cast<const void* const*>(rt.device->Memory().data());
    rt.Say("device    driver object %p, video part %p\n", record[0], record[1]);
    PrintKernelObjects(rt, "device");
    return true;
}

bool FillTables(Runtime& rt)
{
    bool filledAll = true;
    for (std::uint32_t type : kDdiTableTypes) {
        // The size of a table depends on the negotiated version, so filling tables cannot come
        // before that step.
        const std::uint32_t size = DdiTableSize(type, rt.version);
        std::vector<ddi::DdiFunction> table;
        const ddi::HRESULT fill = rt.host.adapter.FillTable(type, table, size);
        // Null entries are counted but are no failure: a driver may leave out what it does not
        // offer.
        unsigned filled = 0;
        for (ddi::DdiFunction entry : table) {
            filled += entry != nullptr ? 1 : 0;
        }
        rt.Say("FillDdiTable type %2u, %3u bytes -> %s, %u of %zu entries filled (the rest the driver leaves null)\n",
               type, size, HresultText(fill).c_str(), filled, table.size());
        // Collects the result instead of returning, so that every table gets its line even after
        // one has failed.
        filledAll &= VANTO::Succeeded(fill);
        // Just these three tables are kept, as the later steps call through them. The other types
        // are filled for the check and then dropped.
        if (type == ddi::TableType::DeviceCore) {
            rt.deviceCore = table;
        } else if (type == ddi::TableType::CommandList) {
            rt.directList = table;
        } else if (type == ddi::TableType::CommandQueue) {
            rt.queue = table;
        }
    }
    return filledAll;
}

bool CreateCommitted(Runtime& rt, Committed& c, ddi::D3D12DDIARG_CREATERESOURCE desc, std::uint32_t cpuPage)
{
    ddi::D3D12DDIARG_CREATEHEAP_0001 heapDesc{};
    heapDesc.ByteSize = 0x10000;
    heapDesc.CPUPageProperty = cpuPage;
    // The driver answers both handle sizes in one 64-bit value, the heap's in the lower half and
    // the resource's in the upper. An answer of 0x0000003000000010 means 16 bytes for the heap and
    // 48 for the resource.
    const std::uint64_t sizes =
        rt.Call<sh::CalcPrivateHeapAndResourceSizes>(59, &heapDesc, &desc, ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{});
    // The blocks must have their final size before the handles are taken from them in the create
    // call.
    c.heap.assign(static_cast<std::uint32_t>(sizes), 0);
    c.resource.assign(static_cast<std::uint32_t>(sizes >> 32), 0);
    const ddi::HRESULT hr = rt.Call<sh::CreateHeapAndResource>(
        60, &heapDesc, c.Heap(), ddi::D3D10DDI_HRTRESOURCE{&c.runtimeObject}, &desc, nullptr,
        ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{}, c.Resource());
    // The address is asked for only after success, as the resource handle holds no object
    // otherwise. A failure prints address 0.
    const std::uint64_t address = VANTO::Succeeded(hr) ? rt.Call<sh::CheckResourceVirtualAddress>(74, c.Resource()) : 0;
    rt.Say("CreateHeapAndResource %-7s (%zu + %zu bytes of handle memory) -> %s, GPU address 0x%012llx\n", c.name,
           c.heap.size(), c.resource.size(), HresultText(hr).c_str(), static_cast<unsigned long long>(address));
    return VANTO::Succeeded(hr);
}

bool CreateResources(Runtime& rt)
{
    constexpr std::uint32_t kRgba8 = 28;   // R8G8B8A8_UNORM
    // The first buffer alone gets CPU page property 1, because MapWriteRead maps it. The && chain
    // stops at the first resource that fails.
    const bool made = CreateCommitted(rt, rt.buffer, BufferResource(0x1000), 1) &&
                      CreateCommitted(rt, rt.copyTarget, BufferResource(0x1000), 0) &&
                      CreateCommitted(rt, rt.texture, Texture2DResource(kRgba8, 0, 256, 256), 0);
    // Printed on failure too, so the output shows what had been allocated by then.
    PrintKernelObjects(rt, "resources");
    return made;
}

bool MapWriteRead(Runtime& rt)
{
    void* data = nullptr;
    const ddi::HRESULT hr = rt.Call<sh::MapHeap>(57, rt.buffer.Heap(), &data);
    rt.Say("MapHeap buffer -> %s, CPU address %p\n", HresultText(hr).c_str(), data);
    // Success with a null pointer counts as a failure as well, since the copy below writes through
    // it.
    if (VANTO::Failed(hr) || data == nullptr) {
        return false;
    }
    static const char kText[] = "written through the mapping, read at the GPU address";
    // The size includes the closing zero byte. This text also becomes the triangle's input:
    // RecordTriangle reads the buffer's first 36 bytes as vertices, and the copy takes its first
    // 256 bytes.
    std::memcpy(data, kText, sizeof kText);
    rt.Call<sh::UnmapHeap>(58, rt.buffer.Heap());
    const std::uint64_t address = rt.Call<sh::CheckResourceVirtualAddress>(74, rt.buffer.Resource());
    // Reads by GPU address through the fake kernel driver and not through the mapping, so a match
    // shows that both lead to the same memory.
    const std::vector<std::uint8_t> read = rt.host.kmd.ReadGpu(address, sizeof kText);
    const bool same = std::memcmp(read.data(), kText, sizeof kText) == 0;
    // The precision leaves out the closing zero, which the comparison above did include.
    rt.Say("UnmapHeap buffer; at 0x%012llx the GPU sees \"%.*s\" (%s)\n", static_cast<unsigned long long>(address),
           static_cast<int>(sizeof kText - 1), reinterpret_cast<const char*>(read.data()),
           same ? "the bytes written" : "NOT the bytes written");
    return same;
}

template <typename Shape, typename... A>
void CallList(Runtime& rt, unsigned slot, A... args)
{
    // No device handle is added here, unlike in Runtime::Call: the callers pass the command list
    // as the first argument themselves.
    reinterpret_cast<ddi::Pfn<Shape>>(rt.directList.at(slot))(args...);
}

template <typename Shape, typename... A>
void CallBundle(Runtime& rt, unsigned slot, A... args)
{
    // A bundle has a table of its own, so its calls must not go through the direct list's. The
    // table is empty until RecordAndSubmit fills it, and at() throws before then.
    reinterpret_cast<ddi::Pfn<Shape>>(rt.bundleList.at(slot))(args...);
}

// The runtime asks for metacommand support first (so command lists can record metacommands), then makes
// a GEMM metacommand; the recording step initializes and executes it.
bool CreateMetaCommand(Runtime& rt)
{
    std::uint32_t support = 0;
    const ddi::HRESULT caps = rt.host.adapter.Caps(1071, nullptr, &support, sizeof support);
    const std::vector<std::uint8_t> block = GemmCreationBlock();
    // The handle memory lies in the Runtime because the metacommand has to last from this step to
    // DestroyMetaCommand, beyond the recording in between.
    const ddi::HRESULT hr =
        rt.Call<sh::CreateMetaCommand>(102, kGemmMetaCommand, 1u, static_cast<const void*>(block.data()), block.size(),
                                       rt.metaCommand.As<ddi::D3D12DDI_HMETACOMMAND>(),
                                       ddi::D3D12DDI_HRTMETACOMMAND{&rt.metaCommand});
    // RecordAndSubmit and DestroyMetaCommand test this flag before they use the handle.
    rt.metaCommandMade = VANTO::Succeeded(hr);
    rt.Say("GetCaps   capability type 1071 (metacommand support) -> %s, %u; CreateMetaCommand (GEMM, A [1, 1, 4, 8] "
           "managed, B [1, 1, 8, 5]) -> %s\n",
           HresultText(caps).c_str(), support, HresultText(hr).c_str());
    // Both calls have to succeed. The support value itself is printed but not judged.
    return VANTO::Succeeded(caps) && rt.metaCommandMade;
}

// InitializeMetaCommand and ExecuteMetaCommand on the list: A, B, C, the output, the persistent and the
// temporary resource as addresses of the runtime's choosing.
void RecordMetaCommand(Runtime& rt, ddi::D3D12DDI_HCOMMANDLIST list)
{
    const auto handle = rt.metaCommand.As<ddi::D3D12DDI_HMETACOMMAND>();
    // Five addresses: A, B, no C (0), persistent and temporary. Execution takes the output
    // 0x400000 in fourth place and repeats the same persistent and temporary addresses, so it
    // works on what the initialization prepared.
    const std::uint64_t initialize[5] = {0x100000, 0x200000, 0, 0x500000, 0x600000};
    const std::uint64_t execute[6] = {0x100000, 0x200000, 0, 0x400000, 0x500000, 0x600000};
    // sizeof sees the whole array, so the driver is told 40 bytes here and 48 for the execution.
    CallList<sh::MetaCommandCall>(rt, 58, list, handle, static_cast<const void*>(initialize), sizeof initialize);
    CallList<sh::MetaCommandCall>(rt, 59, list, handle, static_cast<const void*>(execute), sizeof execute);
}

// The kernels the submission ran, each walker's descriptor index, data address and groups: the list's
// dispatch comes first (it was recorded before the metacommand), then the metacommand's kernels.
void PrintKernels(Runtime& rt, const Submission& s)
{
    // The label depends on order alone: the first walker of a submission counts as the dispatch
    // and the rest as the metacommand's kernels. Recording the metacommand earlier would swap the
    // labels.
    bool dispatch = true;
    for (const DecodedPacket& p : s.walk.packets) {
        // Dword 12 is the highest one read below, hence at least 13.
        if (p.Name() == "ComputeWalker" && p.dwords.size() >= 13) {
            // The descriptor index is the low six bits of dword 1. In dword 3 the low six bits are
            // cleared, leaving an address that is a multiple of 64.
            rt.Say("%s descriptor %u, %s at 0x%x, groups %u x %u x %u\n", dispatch ? "dispatch " : "kernel   ",
                   p.dwords[1] & 0x3F, dispatch ? "data" : "payload", p.dwords[3] & ~0x3Fu, p.dwords[7], p.dwords[10],
                   p.dwords[12]);
            dispatch = false;
        }
    }
}

bool DestroyMetaCommand(Runtime& rt)
{
    if (rt.metaCommandMade) {
        rt.Call<sh::DestroyMetaCommand>(103, rt.metaCommand.As<ddi::D3D12DDI_HMETACOMMAND>());
    }
    rt.Say("DestroyMetaCommand: handle word 0 %p\n", rt.metaCommand.words[0]);
    // The step succeeds when the driver has cleared the first word of the handle memory.
    return rt.metaCommand.words[0] == nullptr;
}

// The triangle's render target: a view of the texture in a heap of one descriptor. The vertices are the
// buffer's first 36 bytes; the root signature and the pipeline state are the demo's graphics ones.
struct Triangle {
    HandleMemory heap;
    std::size_t target = 0;   // the view's CPU descriptor handle

    bool Make(Runtime& rt)
    {
        // A render-target heap, whose descriptors the CPU writes.
        const ddi::D3D12DDIARG_CREATE_DESCRIPTOR_HEAP heapArgs{2, 1, ddi::kDescriptorHeapFlagCpuVisible, 0};
        // The heap's handle memory has a fixed size, so the driver's demand is checked before it
        // may write there. If it does not fit, -1 takes the place of the result, which is a
        // negative HRESULT and so a failure.
        const bool fits = rt.Call<sh::CalcPrivateSize>(42, &heapArgs) <= sizeof heap.words;
        const ddi::HRESULT views = fits ? rt.Call<sh::CreateDescriptorHeap>(43, &heapArgs, Heap()) : -1;
        if (VANTO::Failed(views)) {
            rt.Say("CreateDescriptorHeap -> %s\n", HresultText(views).c_str());
            return false;
        }
        // Descriptor 0 is the heap's only one, so the start of the heap is also the handle of the
        // view.
        target = rt.Call<sh::GetCpuDescriptorHandleForHeapStart>(46, Heap());
        ddi::D3D12DDIARG_CREATE_RENDER_TARGET_VIEW view{};
        view.hDrvResource = rt.texture.Resource();
        view.Format = 28;   // R8G8B8A8_UNORM
        view.ResourceDimension = ddi::ViewDimension::Texture2D;
        view.Tex2D = {0, 0, 1, 0};
        // The call returns nothing. A view the driver refuses shows up in the error count that
        // RecordAndSubmit checks at its end.
        rt.Call<sh::CreateView>(52, &view, ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE{target});
        return true;
    }
    // Valid only after Make has succeeded, and only once the GPU is done with the list that uses
    // the view.
    void Destroy(Runtime& rt) { rt.Call<sh::DestroyDescriptorHeap>(44, Heap()); }
    ddi::D3D12DDI_HDESCRIPTORHEAP Heap() { return heap.As<ddi::D3D12DDI_HDESCRIPTORHEAP>(); }
};

// The triangle's state and its draw: the graphics pipeline state, a render target, a 256 x 256 viewport and scissor, three vertices
// of 12 bytes, a triangle list and DrawInstanced(3, 1, 0, 0).
void RecordTriangle(Runtime& rt, Triangle& triangle, ddi::D3D12DDI_HCOMMANDLIST list)
{
    // Slot 32 sets the root signature for draws and slot 31 the one for dispatches. They are
    // separate bindings, which is why RecordDispatchAndCopy sets the same signature again.
    CallList<sh::SetRootSignature>(rt, 32, list, rt.pipelines.root.As<ddi::D3D12DDI_HROOTSIGNATURE>());
    CallList<sh::SetPipelineState>(rt, 29, list, rt.pipelines.graphicsState.As<ddi::D3D12DDI_HPIPELINESTATE>());
    const ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE target{triangle.target};
    // One render target, and a null pointer for no depth-stencil view.
    CallList<sh::OmSetRenderTargets>(rt, 48, list, 1u, &target, 0u,
                                     static_cast<const ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE*>(nullptr));
    const ddi::D3D12DDI_VIEWPORT viewport{0, 0, 256, 256, 0, 1};
    CallList<sh::RsSetViewports>(rt, 25, list, 1u, static_cast<const void*>(&viewport));
    const ddi::D3D12DDI_RECT scissor{0, 0, 256, 256};
    CallList<sh::RsSetScissorRects>(rt, 26, list, 1u, static_cast<const void*>(&scissor));
    // The view gives the buffer's address, a size of 3 * 12 = 36 bytes and a stride of 12, so it
    // ends exactly behind the third vertex.
    const ddi::D3D12DDI_VERTEX_BUFFER_VIEW vertices{rt.Call<sh::CheckResourceVirtualAddress>(74, rt.buffer.Resource()),
                                                    3 * 12, 12};
    CallList<sh::IaSetVertexBuffers>(rt, 46, list, 0u, 1u, static_cast<const void*>(&vertices));
    CallList<sh::IaSetTopology>(rt, 24, list, 4u);   // triangle list
    // Three vertices and one instance, both counted from 0. All the state above has to be set
    // before this call, as the draw uses what is bound at that moment.
    CallList<sh::DrawInstanced>(rt, 2, list, 3u, 1u, 0u, 0u);
}

// A dispatch of the compute pipeline state (4 x 2 x 1 groups) under the demo's root signature, and a copy
// of the buffer's first 256 bytes into the copy target.
void RecordDispatchAndCopy(Runtime& rt, ddi::D3D12DDI_HCOMMANDLIST list)
{
    CallList<sh::SetRootSignature>(rt, 31, list, rt.pipelines.root.As<ddi::D3D12DDI_HROOTSIGNATURE>());
    // A list has one current pipeline state, so this replaces the triangle's. The dispatch must
    // therefore be recorded after the draw, or the draw would need its state set again.
    CallList<sh::SetPipelineState>(rt, 29, list, rt.pipelines.computeState.As<ddi::D3D12DDI_HPIPELINESTATE>());
    CallList<sh::Dispatch>(rt, 4, list, 4u, 2u, 1u);
    // The destination comes first, then the source. Both start at offset 0, and 256 bytes fit well
    // within the 0x1000 bytes of each buffer.
    CallList<sh::CopyBufferRegion>(rt, 13, list, ddi::D3D12DDI_BUFFER_LOCATION{rt.copyTarget.Resource(), 0},
                                   ddi::D3D12DDI_BUFFER_LOCATION{rt.buffer.Resource(), 0}, std::uint64_t{256});
}

std::uint32_t Word(const Submission& submission, unsigned index)
{
    std::uint32_t v = 0;
    // Copies the bytes because private data is a plain byte block. The index counts dwords, so
    // index 7 reads bytes 28 to 31 and the block must hold at least 32 bytes for the calls below.
    std::memcpy(&v, submission.privateData.data() + 4 * index, 4);
    return v;
}

void PrintSubmission(Runtime& rt, const Submission& s)
{
    rt.Say("submitted %u bytes at 0x%016llx to %s 0x%x, with %zu bytes of private data for the kernel driver: "
           "dword 0 (submission kind) 0x%x, dword 2 (flags) 0x%x, dword 7 0x%x\n",
           s.length, static_cast<unsigned long long>(s.gpuAddress),
           s.target == Submission::Target::Context ? "context" : "hardware queue", s.handle, s.privateData.size(),
           Word(s, 0), Word(s, 2), Word(s, 7));
    // Mode 0 means the submission carries no tags, and the whole line is left out.
    if (s.tags.mode != 0) {
        rt.Say("submission tags: mode %u (%s), tag base %u (the newest marker's high word), %zu marker entries, each a "
               "marker's low word (in a replayed bundle added to the list's marker before it):",
               s.tags.mode, s.tags.mode == 3 ? "chained lists" : "markers", s.tags.value, s.tags.entries.size());
        for (std::uint32_t entry : s.tags.entries) {
            rt.Say(" %u", entry);
        }
        rt.Say("\n");
    }
    rt.Say("what the GPU runs from the submitted address to the batch end, as the command-stream reader decodes it "
           "(address, packet, its first dwords):\n%s",
           CommandStreamReader::Format(s.walk).c_str());
}

// The draws the submission ran, with their counts, and the rectangles the blit engine drew for the copy:
// a rectangle list, whose first vertex (read back where the vertex-buffer packet before it points)
// holds the rectangle's extent in texels.
void PrintPrimitives(Runtime& rt, const Submission& s)
{
    constexpr std::uint32_t kRectangleList = 0xF;
    // Topology and vertex address are state that earlier packets set and later primitives use, so
    // the loop remembers the latest of each while it walks the packets in order.
    std::uint32_t topology = 0;
    std::uint64_t vertices = 0;
    std::size_t draws = 0;
    for (const DecodedPacket& p : s.walk.packets) {
        if (p.Name() == "VfTopology" && p.dwords.size() >= 2) {
            topology = p.dwords[1] & 0x3F;
        } else if (p.Name() == "VertexBuffers" && p.dwords.size() >= 5) {
            // The address has 48 bits: dword 2 is the lower part and the low 16 bits of dword 3
            // the upper. With 0x00010000 and 0x1234 it is 0x123400010000.
            vertices = p.dwords[2] | std::uint64_t{p.dwords[3] & 0xFFFF} << 32;
        } else if (p.Name() == "Primitive" && p.dwords.size() >= 6 && topology == kRectangleList) {
            // Eight bytes are the first vertex's two floats, the width and height. This read needs
            // the submission's memory to be still there, so printing comes before anything is
            // destroyed.
            const std::vector<std::uint8_t> corner = rt.host.kmd.ReadGpu(vertices, 8);
            float extent[2] = {};
            std::memcpy(extent, corner.data(), sizeof extent);
            rt.Say("copy      a rectangle of %g x %g texels (%u vertices, the vertex record at 0x%012llx)\n", extent[0],
                   extent[1], p.dwords[2], static_cast<unsigned long long>(vertices));
        } else if (p.Name() == "Primitive" && p.dwords.size() >= 6) {
            // Reached by primitives with any other topology, since the rectangle case is tested
            // first. The blit's rectangles therefore do not count as draws.
            rt.Say("draw      %u vertices from %u, %u instances from %u\n", p.dwords[2], p.dwords[3], p.dwords[4],
                   p.dwords[5]);
            ++draws;
        }
    }
    if (draws == 0) {
        rt.Say("draw      no primitive\n");
    }
}

bool RecordAndSubmit(Runtime& rt)
{
    // The bundle variant of the command list table is fetched here, as FillTables keeps just the
    // direct one.
    rt.host.adapter.FillTable(ddi::TableType::CommandList, rt.bundleList, DdiTableSize(1, rt.version),
                              ddi::CommandListVariant::Bundle);
    // These handles live in this function, so everything created in them is destroyed before it
    // returns.
    HandleMemory queue, allocator, recorder, list, bundle;
    // The values are not used. Their addresses serve as the runtime's handles, and the queue's
    // also finds its contexts below.
    int runtimeQueue = 0, runtimeList = 0, runtimeBundle = 0;
    const auto queueHandle = queue.As<ddi::D3D12DDI_HCOMMANDQUEUE>();
    const auto pool = allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>();
    const auto recorderHandle = recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>();
    const auto listHandle = list.As<ddi::D3D12DDI_HCOMMANDLIST>();
    const auto bundleHandle = bundle.As<ddi::D3D12DDI_HCOMMANDLIST>();
    const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0050 queueArgs{1, 1, 0};
    const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{1, 1};
    const ddi::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{1, 1};
    // The two argument blocks differ in their first word, the list type: 0 is a direct list and 1
    // a bundle. Both name the same allocator.
    const ddi::D3D12DDIARG_CREATECOMMANDLIST listArgs{0, 1, pool, {nullptr}, 1};
    const ddi::D3D12DDIARG_CREATECOMMANDLIST bundleArgs{1, 1, pool, {nullptr}, 1};
    // Taken before the first create call, so that the check at the end covers creation, recording
    // and destruction together.
    const std::size_t errors = ErrorsReported(rt);
    ddi::HRESULT hr = rt.Call<sh::CreateCommandQueue>(27, &queueArgs, queueHandle,
                                                      ddi::D3D12DDI_HRTCOMMANDQUEUE{&runtimeQueue});
    // Looks up the kernel contexts that were created for this queue, by the runtime handle given
    // above.
    const auto contexts = rt.host.kmd.ContextsOf(&runtimeQueue);
    rt.Say("CreateCommandQueue -> %s, %zu context, its set-up batch submitted\n", HresultText(hr).c_str(),
           contexts.size());
    // The code below signals and searches on contexts[0], so a queue without a context must count
    // as not made.
    bool made = VANTO::Succeeded(hr) && !contexts.empty();
    hr = rt.Call<sh::CreateCommandAllocator>(30, &allocatorArgs, pool);
    made &= VANTO::Succeeded(hr);
    // Neither this call nor the next returns a result; a failure appears in the error count at the
    // end of the function.
    rt.Call<sh::CreateCommandRecorder>(93, &recorderArgs, recorderHandle);
    // The recorder needs its pool before the list is reset with it, because the reset is what ties
    // the list to the recorder.
    rt.Call<sh::CommandRecorderSetCommandPoolAsTarget>(95, recorderHandle, pool);
    hr = rt.Call<sh::CreateCommandList>(37, &listArgs, listHandle, ddi::D3D12DDI_HRTCOMMANDLIST{&runtimeList});
    made &= VANTO::Succeeded(hr);
    hr = rt.Call<sh::CreateCommandList>(37, &bundleArgs, bundleHandle, ddi::D3D12DDI_HRTCOMMANDLIST{&runtimeBundle});
    made &= VANTO::Succeeded(hr);
    rt.Say("CreateCommandAllocator, CreateCommandRecorder, CreateCommandList (direct and bundle) -> %s\n",
           made ? "all made" : "not all made");
    Triangle triangle;
    // Make is skipped when something above failed. The result is kept on its own because it
    // decides later whether there is a heap to destroy.
    const bool drawable = made && triangle.Make(rt);
    made &= drawable;
    bool ran = false;
    if (made) {
        // Creation flag bit 0: the list keeps a timing record, which markers write their timestamps to.
        const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{recorderHandle, {nullptr}, 0, 0, 1};
        // Just the address is used, as a session handle that is not null.
        int session = 0;
        CallList<sh::ResetCommandList>(rt, 1, listHandle, static_cast<const void*>(&reset));
        // Set before the work is recorded, so that the markers, the triangle, the dispatch and the
        // metacommand all lie within protected content.
        CallList<sh::SetProtectedResourceSession>(rt, 55, listHandle,
                                                  ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{&session});
        // The two markers have different low and high words (10 and 0 here, 5 and 1 in the
        // bundle), so that the tag line of PrintSubmission can tell them apart.
        CallList<sh::SetMarker>(rt, 49, listHandle, 10u, 0u);
        // Recorded through the bundle's own table, and before the list replays the bundle in the
        // next call.
        CallBundle<sh::SetMarker>(rt, 49, bundleHandle, 5u, 1u);
        CallList<sh::ExecuteBundle>(rt, 15, listHandle, bundleHandle);
        if (drawable) {
            RecordTriangle(rt, triangle, listHandle);
        }
        RecordDispatchAndCopy(rt, listHandle);
        if (rt.metaCommandMade) {
            RecordMetaCommand(rt, listHandle);
        }
        // Closing ends the recording; the list can go to the queue only after that.
        CallList<sh::CloseCommandList>(rt, 0, listHandle);
        rt.Say("recorded: protected content entered, a marker (low word 10, high word 0), the bundle with its marker "
               "(low word 5, high word 1) replayed, a triangle (root signature, graphics pipeline state, render target, "
               "viewport, scissor, three vertices of the buffer, triangle list, DrawInstanced(3, 1, 0, 0)), a dispatch "
               "of the compute pipeline state (Dispatch(4, 2, 1)), CopyBufferRegion of the buffer's first 256 bytes, the "
               "GEMM metacommand initialized and executed; closed, so protected content is left again\n");

        // The context already has the queue's set-up batch. Noting the count here lets the lookup
        // below return just the submissions that this list caused.
        const std::size_t before = rt.host.kmd.SubmissionsTo(contexts[0].handle).size();
        // A call through the queue's table, which takes the queue handle first and not the device.
        reinterpret_cast<ddi::Pfn<sh::ExecuteCommandLists>>(rt.queue.at(0))(queueHandle, 1, &listHandle);
        // The runtime signals its own fence behind the lists, on the queue's context, and waits for it.
        ApplicationFence fence(rt.host.kernel, const_cast<void*>(rt.device->Args().hRTDevice.handle));
        // The signal goes to the same context as the list, so the fence reaches 1 only after the
        // work ahead of it.
        const ddi::HRESULT signal = fence.SignalFromContext(contexts[0].handle, 1);
        // Once this wait has succeeded the GPU has finished, which the readbacks in the prints and
        // the destroy calls below depend on.
        const ddi::HRESULT wait = fence.WaitFromCpu(1);
        rt.Say("ExecuteCommandLists; the runtime's fence signalled behind it -> %s, waited for -> %s, "
               "completed value %llu\n",
               HresultText(signal).c_str(), HresultText(wait).c_str(),
               static_cast<unsigned long long>(fence.CompletedValue()));
        const auto submitted = rt.host.kmd.SubmissionsTo(contexts[0].handle, before);
        for (const Submission& s : submitted) {
            PrintSubmission(rt, s);
            PrintPrimitives(rt, s);
            PrintKernels(rt, s);
        }
        // A list that led to no submission at all fails the step, even if the fence worked.
        ran = !submitted.empty() && VANTO::Succeeded(signal) && VANTO::Succeeded(wait);
    }
    // Stands outside the recording block, next to the other clean-up, and runs exactly when Make
    // succeeded.
    if (drawable) {
        triangle.Destroy(rt);
    }
    // The reverse of the order of creation: the lists go before the recorder and allocator they
    // record with, and the queue goes last.
    rt.Call<sh::DestroyCommandList>(38, bundleHandle);
    rt.Call<sh::DestroyCommandList>(38, listHandle);
    rt.Call<sh::DestroyCommandRecorder>(94, recorderHandle);
    rt.Call<sh::DestroyCommandAllocator>(31, pool);
    rt.Call<sh::DestroyCommandQueue>(28, queueHandle);
    const std::size_t reported = ErrorsReported(rt) - errors;
    rt.Say("destroyed the lists, recorder, allocator and queue: list handle word 0 %p, queue handle word 0 %p; "
           "%zu errors reported\n",
           list.words[0], queue.words[0], reported);
    // The two handle words are only printed; what counts is that all was made, the work ran and no
    // error was reported.
    return made && ran && reported == 0;
}

// A pipeline state's shader comment has one record per placed kernel: printed one line each, its
// stage and the disassembler's summary line (the one after the driver's header line).
void PrintPlacedKernels(Runtime& rt, const char* what, HandleMemory& pipeline)
{
    const auto state = pipeline.As<ddi::D3D12DDI_HPIPELINESTATE>();
    std::uint32_t size = 0;
    // The first call passes no buffer and learns the size in bytes. The second fetches the text
    // into a buffer of half as many 16-bit characters.
    rt.Call<ddi::shape::RetrieveShaderComment>(83, state, static_cast<char16_t*>(nullptr), &size);
    std::vector<char16_t> wide(size / 2);
    const ddi::HRESULT hr = rt.Call<ddi::shape::RetrieveShaderComment>(83, state, wide.data(), &size);
    std::string text;
    // Narrows the text for printf: zero characters are dropped and anything beyond ASCII becomes a
    // question mark.
    for (char16_t c : wide) {
        if (c != 0) {
            text += c < 0x80 ? static_cast<char>(c) : '?';
        }
    }
    rt.Say("%-9s placed kernels (RetrieveShaderComment -> %s):\n", what, HresultText(hr).c_str());
    const std::string stage = "stage=\"";
    const std::string body = "<![CDATA[";
    // Each record is found by its stage attribute. Searching on from at + 1 passes the current
    // match, so the loop ends after the last record.
    for (std::size_t at = text.find(stage); at != std::string::npos; at = text.find(stage, at + 1)) {
        const std::size_t end = text.find('"', at + stage.size());
        const std::size_t header = text.find(body, end);
        // Finds the end of the header line. For a body of "header", a newline and "; 12
        // instructions", the summary line starts right after this newline.
        const std::size_t summary = header != std::string::npos ? text.find('\n', header) : std::string::npos;
        // Takes the text up to the next newline. If there is none, the length becomes very large
        // and substr stops at the end of the text.
        const std::string line =
            summary != std::string::npos ? text.substr(summary + 1, text.find('\n', summary + 1) - summary - 1) : "";
        // rfind from position 0 asks whether the line begins with a semicolon. Any other line, an
        // empty one included, prints as "(no kernel)".
        rt.Say("          %s %s\n", text.substr(at + stage.size(), end - at - stage.size()).c_str(),
               line.rfind(";", 0) == 0 ? line.c_str() : "(no kernel)");
    }
}

bool CreatePipelines(Runtime& rt)
{
    // The range, parameter, description and argument block form a chain of pointers to local
    // variables, so all of them must exist until the create call has returned.
    const ddi::D3D12DDI_DESCRIPTOR_RANGE_1_1 range{ddi::DescriptorRangeType::Srv, 1, 0, 0, 0, 0};
    ddi::D3D12DDI_ROOT_PARAMETER_1_1 parameter{};
    parameter.ParameterType = ddi::RootParameterType::DescriptorTable;
    parameter.DescriptorTable = {1, &range};
    const ddi::D3D12DDI_ROOT_SIGNATURE_DESC_1_1 description{1, &parameter, 0, nullptr, 0};
    const ddi::D3D12DDIARG_CREATE_ROOT_SIGNATURE rootArgs{ddi::kRootSignatureVersion1_1, &description};
    PipelineObjects& p = rt.pipelines;
    // References into the Runtime and not local memory, since the recording step and
    // DestroyPipelines use the same handles later.
    HandleMemory &root = p.root, &vertex = p.vertex, &pixel = p.pixel, &compute = p.compute;
    HandleMemory &graphicsState = p.graphicsState, &computeState = p.computeState;
    const ddi::HRESULT rootHr = rt.Call<ddi::shape::CreateRootSignature>(
        55, static_cast<const void*>(&rootArgs), root.As<ddi::D3D12DDI_HROOTSIGNATURE>());
    rt.Say("CreateRootSignature (one descriptor table) -> %s\n", HresultText(rootHr).c_str());
    // The shaders and both pipeline states name this root signature, so nothing more can be made
    // without it.
    if (VANTO::Failed(rootHr)) {
        return false;
    }
    // A token stream: the version token, its length in words, a pattern the compiler stand-in compiles.
    std::vector<std::uint32_t> tokens(16);
    tokens[0] = 0x00050050;
    // The second word counts the whole stream, these first two words included: 16.
    tokens[1] = static_cast<std::uint32_t>(tokens.size());
    for (std::uint32_t i = 2; i < tokens.size(); ++i) {
        tokens[i] = 0x9E3779B9u + i;
    }
    ddi::D3D12DDIARG_CREATESHADER_FIELDS shader{};
    shader.hRootSignature = root.As<ddi::D3D12DDI_HROOTSIGNATURE>();
    shader.pTokens = tokens.data();
    // All three shaders are made from the same arguments and tokens; the slot alone decides the
    // stage.
    const struct {
        const char* name;
        unsigned slot;
        HandleMemory* handle;
    } shaders[] = {{"Vertex", 16, &vertex}, {"Pixel", 17, &pixel}, {"Compute", 19, &compute}};
    // CreateShader returns nothing, so failures are seen as a rise of this count.
    std::size_t errors = ErrorsReported(rt);
    for (const auto& s : shaders) {
        rt.Call<ddi::shape::CreateShader>(s.slot, static_cast<const void*>(&shader), s.handle->As<ddi::D3D12DDI_HSHADER>());
        // The count is not taken afresh for each shader, so after one failure the remaining lines
        // say FAILED as well.
        rt.Say("Create%sShader (16 tokens) -> %s\n", s.name, ErrorsReported(rt) == errors ? "made" : "FAILED");
    }
    if (ErrorsReported(rt) != errors) {
        return false;
    }
    // Everything not set below stays zero. The numbered words are fields known here by position,
    // each with its meaning beside it.
    ddi::D3D12DDIARG_CREATE_PIPELINE_STATE graphics{};
    graphics.hVertexShader = vertex.As<ddi::D3D12DDI_HSHADER>();
    graphics.hPixelShader = pixel.As<ddi::D3D12DDI_HSHADER>();
    graphics.hRootSignature = root.As<ddi::D3D12DDI_HROOTSIGNATURE>();
    graphics.Word8 = 0xFFFFFFFF;   // sample mask
    graphics.Words12[1] = 3;       // triangles
    graphics.Words12[2] = 1;       // one render target
    graphics.Words12[3] = 28;      // R8G8B8A8_UNORM
    graphics.SampleCount = 1;
    // The compute state needs a shader and a root signature and nothing of the graphics fields.
    // Both kinds go through the same create slot, 34.
    ddi::D3D12DDIARG_CREATE_PIPELINE_STATE computeArgs{};
    computeArgs.hComputeShader = compute.As<ddi::D3D12DDI_HSHADER>();
    computeArgs.hRootSignature = root.As<ddi::D3D12DDI_HROOTSIGNATURE>();
    std::uint8_t runtimeGraphics = 0, runtimeCompute = 0;
    const ddi::HRESULT g = rt.Call<ddi::shape::CreatePipelineState>(
        34, static_cast<const void*>(&graphics), graphicsState.As<ddi::D3D12DDI_HPIPELINESTATE>(),
        ddi::D3D12DDI_HRTPIPELINESTATE{&runtimeGraphics});
    rt.Say("CreatePipelineState (graphics: vertex and pixel shaders) -> %s\n", HresultText(g).c_str());
    const ddi::HRESULT c = rt.Call<ddi::shape::CreatePipelineState>(
        34, static_cast<const void*>(&computeArgs), computeState.As<ddi::D3D12DDI_HPIPELINESTATE>(),
        ddi::D3D12DDI_HRTPIPELINESTATE{&runtimeCompute});
    rt.Say("CreatePipelineState (compute) -> %s\n", HresultText(c).c_str());
    // The shader comment is asked for only if the state exists, as its handle holds no object
    // otherwise.
    if (VANTO::Succeeded(g)) {
        PrintPlacedKernels(rt, "graphics", graphicsState);
    }
    if (VANTO::Succeeded(c)) {
        PrintPlacedKernels(rt, "compute", computeState);
    }
    p.made = VANTO::Succeeded(g) && VANTO::Succeeded(c);
    return p.made;
}

bool DestroyPipelines(Runtime& rt)
{
    PipelineObjects& p = rt.pipelines;
    const std::size_t errors = ErrorsReported(rt);
    // The states go first, then the shaders and last the root signature, so nothing is destroyed
    // while an object that was made from it still exists.
    rt.Call<ddi::shape::DestroyPipelineState>(35, p.graphicsState.As<ddi::D3D12DDI_HPIPELINESTATE>());
    rt.Call<ddi::shape::DestroyPipelineState>(35, p.computeState.As<ddi::D3D12DDI_HPIPELINESTATE>());
    for (HandleMemory* shader : {&p.vertex, &p.pixel, &p.compute}) {
        // Slot 25 destroys shaders of every stage, although each stage has its own create slot.
        rt.Call<ddi::shape::DestroyShader>(25, shader->As<ddi::D3D12DDI_HSHADER>());
    }
    rt.Call<ddi::shape::DestroyRootSignature>(56, p.root.As<ddi::D3D12DDI_HROOTSIGNATURE>());
    const std::size_t reported = ErrorsReported(rt) - errors;
    rt.Say("DestroyPipelineState, DestroyShader, DestroyRootSignature; %zu errors reported\n", reported);
    return reported == 0;
}

bool DestroyResources(Runtime& rt)
{
    const std::size_t errors = ErrorsReported(rt);
    for (Committed* c : {&rt.buffer, &rt.copyTarget, &rt.texture}) {
        // Heap and resource were created in one call and are destroyed in one. The byte blocks
        // behind the handles stay until the Runtime goes.
        rt.Call<sh::DestroyHeapAndResource>(61, c->Heap(), c->Resource());
    }
    const std::size_t reported = ErrorsReported(rt) - errors;
    rt.Say("DestroyHeapAndResource buffers and texture; %zu errors reported\n", reported);
    // Compare this with the line of the "device" step: the allocations of the three resources
    // should be gone again.
    PrintKernelObjects(rt, "destroyed");
    return reported == 0;
}

bool DestroyDevice(Runtime& rt)
{
    rt.device->Destroy();
    // The device's handle memory is still readable after Destroy, so the first word can show
    // whether the driver cleared it.
    const void* const* record = reinterpret_cast<const void* const*>(rt.device->Memory().data());
    rt.Say("DestroyDevice: handle word 0 now %p\n", record[0]);
    PrintKernelObjects(rt, "after");
    // Every kernel object count has to be zero again, so an allocation, queue, sync object or
    // context that the driver forgot fails this step.
    return rt.host.kmd.Live() == LiveCounts{};
}

bool CloseAdapter(Runtime& rt)
{
    const ddi::HRESULT hr = rt.host.adapter.Close();
    rt.Say("CloseAdapter -> %s\n", HresultText(hr).c_str());
    return VANTO::Succeeded(hr);
}

// Every submission of the run, in the order made, in the reader's dump form.
bool WriteDump(Runtime& rt, const std::string& path)
{
    // Binary mode keeps line ends the same on every platform, and an older dump is overwritten.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::vector<Submission> submissions = rt.host.kmd.Submissions();
    for (const Submission& s : submissions) {
        file << CommandStreamReader::Dump(s.walk);
    }
    // Closed before the test because buffered data may be written only now. The one check then
    // covers a failed open, a failed write and a failed close.
    file.close();
    if (!file) {
        return false;
    }
    rt.Say("dump      %zu submissions written to %s\n", submissions.size(), path.c_str());
    return true;
}

// The order is part of the program: each step uses what earlier ones left in the Runtime, and the
// destroy steps undo the create steps in reverse. A new step that creates something needs its
// counterpart at the mirrored place.
constexpr Step kSteps[] = {OpenAdapter,     NegotiateVersion, AskCaps,          CreateDevice,
                           FillTables,      CreateResources,  MapWriteRead,     CreatePipelines,
                           CreateMetaCommand, RecordAndSubmit, DestroyMetaCommand, DestroyPipelines,
                           DestroyResources, DestroyDevice,  CloseAdapter};

}  // namespace

namespace demo {

int RunDemo(const DemoOptions& options)
{
    std::fprintf(options.out, "vanto demo: the Ryl9 driver under the runtime stand-in\n");
    try {
        // Built inside the try block, so an exception while the driver library loads or the host
        // starts is reported like any other.
        Runtime rt(options);
        bool ok = true;
        for (Step step : kSteps) {
            // The first failure ends the loop, and the destroy steps behind it are skipped too,
            // because they rely on objects that may not exist.
            if (!step(rt)) {
                rt.Say("vanto demo: that step failed; the demo stops here\n");
                ok = false;
                break;
            }
        }
        // A submission the fake kernel driver refused fails the run too.
        for (const std::string& error : rt.host.kmd.SubmissionErrors()) {
            rt.Say("vanto demo: %s\n", error.c_str());
            ok = false;
        }
        // Also reached after a failed step, so the dump holds whatever had been submitted up to
        // then. Without a file name, WriteDump is not called.
        if (!options.dumpFile.empty() && !WriteDump(rt, options.dumpFile)) {
            rt.Say("vanto demo: the dump could not be written to %s\n", options.dumpFile.c_str());
            ok = false;
        }
        rt.Say("vanto demo: %s\n", ok ? "every step succeeded" : "FAILED");
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        // Prints straight to the output because the Runtime and its Say no longer exist at this
        // point.
        std::fprintf(options.out, "vanto demo: %s\nvanto demo: FAILED\n", e.what());
        return 1;
    }
}

}  // namespace demo

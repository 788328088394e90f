// The device-child protocol through the device-core table the runtime gets: private sizes, creates and
// destroys, the video DLL's turn after the driver's, command lists of video queues, the per-thread
// requests the creates take, and the older layouts' variants.
#include "device/DeviceFixture.h"

#include "commands/CommandAllocator.h"
#include "commands/CommandList.h"
#include "commands/CommandQueue.h"
#include "commands/CommandRecorder.h"
#include "commands/Fence.h"
#include "core/Exception.h"
#include "entry/PixelShaderMatchList.h"
#include "entry/device/ThreadRequests.h"
#include "pipeline/StateObjects.h"
#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/QueryHeapArgs.h"
#include "platform/ddi/RootSignatureArgs.h"
#include "platform/ddi/StateArgs.h"
#include "platform/runtime/DdiTableSizes.h"
#include "shadercache/HashDwords64.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace test {
namespace {

namespace sh = ddi::shape;
namespace C = ddi::CoreLayerCallback;
using VANTO::E_INVALIDARG;
using VANTO::E_NOTIMPL;
using VANTO::HRESULT;
using VANTO::S_OK;

// Handle memory as the runtime allocates it: the driver's 12 bytes, then the video DLL's part.
struct HandleMemory {
    // The fill is neither zero nor a likely address, so a word the driver cleared can be told from
    // one it did not touch. The tests rely on this when they expect words 1 and 2 to be 0 and word
    // 3 to hold the pattern still.
    HandleMemory() { words.fill(0xCDCDCDCD); }
    // Eight words are 32 bytes: the driver's 12 and the 20 that VideoSize asks for.
    std::array<std::uint32_t, 8> words;
    void* Data() { return words.data(); }
    // Word 0 holds the object's address, so an address has to fit in 32 bits here. The result
    // means something once a create or a destroy has written word 0; before that it is the fill
    // pattern, which is not null.
    void* Object() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(words[0])); }
    // The handle holds nothing but the address of this memory. It can therefore go into an
    // argument record before the create that fills the memory has run, and each handle made from
    // one HandleMemory names the same object.
    template <typename Handle>
    Handle As()
    {
        return Handle{Data()};
    }
};

// The video DLL's entries the tests install: each records word 0 of the handle memory it is given.
struct VideoLog {
    // The table entries are plain functions without a context argument, so the log has to be
    // static. SetUp empties it, and a test empties it again between its create and destroy phases.
    static inline std::vector<std::pair<unsigned, std::uint32_t>> calls;   // slot, word 0 at the call
    static void Note(unsigned slot, const void* handleMemory)
    {
        // The word is read during the call, not afterwards, which makes the order of driver and
        // video DLL visible: a destroy logs 0 if the driver cleared the word first and the
        // object's address if it did not. A null handle is logged as 0 as well.
        calls.emplace_back(slot, handleMemory != nullptr ? *static_cast<const std::uint32_t*>(handleMemory) : 0);
    }
};

// The DDI signature does not say which slot was called, so the slot is a template argument and
// each slot gets a function of its own.
template <unsigned Slot>
std::size_t VANTO_STDCALL VideoSize(ddi::D3D12DDI_HDEVICE, const void*)
{
    // Added to the driver's 12 this gives 32, so a sum, the driver's part alone and the video part
    // alone are three different answers.
    return 20;
}
template <unsigned Slot, typename Handle>
void VANTO_STDCALL VideoDestroy(ddi::D3D12DDI_HDEVICE, Handle handle)
{
    VideoLog::Note(Slot, handle.pDrvPrivate);
}
// It leaves the handle memory as it found it, so the driver's object can still be read from word 0
// after the create.
template <unsigned Slot, typename Handle>
void VANTO_STDCALL VideoCreate(ddi::D3D12DDI_HDEVICE, const void*, Handle handle)
{
    VideoLog::Note(Slot, handle.pDrvPrivate);
}
HRESULT VANTO_STDCALL VideoCreateQueue(ddi::D3D12DDI_HDEVICE, const void*, ddi::D3D12DDI_HCOMMANDQUEUE handle,
                                       ddi::D3D12DDI_HRTCOMMANDQUEUE)
{
    // A call that should not have come shows in the log, whatever the caller does with the result.
    VideoLog::Note(27, handle.pDrvPrivate);
    return E_NOTIMPL;   // never checked
}
// The video DLL's command list of a video queue: it writes its own object into word 0.
HRESULT VANTO_STDCALL VideoCreateList(ddi::D3D12DDI_HDEVICE, const void*, ddi::D3D12DDI_HCOMMANDLIST handle,
                                      ddi::D3D12DDI_HRTCOMMANDLIST)
{
    *static_cast<std::uint32_t*>(handle.pDrvPrivate) = 0x7E57;
    // Logged after the write above, so the entry carries 0x7E57 and not what the memory held
    // before.
    VideoLog::Note(37, handle.pDrvPrivate);
    return S_OK;
}

// Each test gets a new device and a table filled for its interface. A test installs the video
// entries it needs with Video, calls the driver through Slot, and reads the outcome from the
// handle memory, the error callback's record and the driver's own objects.
class DeviceChildren : public DeviceFixture {
protected:
    // The test framework calls this after the constructors have run, so a derived fixture can
    // choose its interface by setting version_ in its constructor.
    void SetUp() override
    {
        VideoLog::calls.clear();
        device_ = CreateDevice(std::uint32_t(version_ >> 32));
        // The interface number given to the device goes into the table size too, so the table is
        // asked for at the size of the layout the device was made with.
        const std::uint64_t negotiated = ddi::MakeInterfaceVersion(std::uint32_t(version_ >> 32), kBuild);
        ASSERT_EQ(runtime.FillTable(ddi::TableType::DeviceCore, table_, rt::DdiTableSize(0, negotiated)), S_OK);
        // Calls made while the device and the table were set up are dropped, so a test's error
        // counts start from 0.
        host.coreLayer.ClearCalls();
    }
    // A parked request belongs to the thread, not to the device. One left behind by a test that
    // stopped early would be taken by the next matching create on this thread.
    void TearDown() override { VANTO::ClearThreadRequest(); }

    // The cast is unchecked: the shape has to be that of the slot in the layout the fixture
    // negotiated. Slot 27, for instance, is called as CreateCommandQueue here and as
    // CreateCommandQueueLegacy by OlderDeviceChildren. An index past the table throws from at().
    template <typename Shape>
    ddi::Pfn<Shape> Slot(unsigned slot)
    {
        return reinterpret_cast<ddi::Pfn<Shape>>(table_.at(slot));
    }
    // The entry goes into the adapter's table after the driver's own table was filled. It takes
    // effect nevertheless, since the driver looks it up at the call: the size test gets 12 from
    // slot 26 before installing an entry and 32 after, on one device.
    template <typename Shape>
    void Video(unsigned slot, ddi::Pfn<Shape> entry)
    {
        GetAdapter().DdiTables().videoDeviceCore[slot] = reinterpret_cast<ddi::DdiFunction>(entry);
    }
    ddi::D3D12DDI_HDEVICE Device() { return device_->Handle(); }
    VANTO::Device& DeviceObject() { return DeviceOf(*device_); }
    std::size_t ErrorReports() { return host.coreLayer.CallCount(C::pfnSetErrorCb); }

    // The description of the layout's size is copied, the rest of the object's copy stays zero.
    void ExpectDepthStencilCopy(std::size_t copied)
    {
        // The buffer has the newest layout's 72 bytes for each layout. With a shorter one the
        // bytes behind its end are 0xAB too, so reading too far would show up in the object's
        // copy.
        std::array<std::uint8_t, 72> description;
        description.fill(0xAB);
        HandleMemory memory;
        Slot<sh::CreateDepthStencilState>(10)(Device(), description.data(), memory.As<ddi::D3D12DDI_HDEPTHSTENCILSTATE>());
        const auto* state = static_cast<VANTO::DepthStencilState*>(memory.Object());
        ASSERT_NE(state, nullptr);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&state->description);
        // With 60 bytes copied, bytes 0 to 59 have to be 0xAB and the others 0. The comparison has
        // to come before the destroy below, which gives the object back.
        for (std::size_t i = 0; i < sizeof state->description; ++i) {
            EXPECT_EQ(bytes[i], i < copied ? 0xAB : 0) << "byte " << i;
        }
        Slot<sh::DestroyDepthStencilState>(11)(Device(), memory.As<ddi::D3D12DDI_HDEPTHSTENCILSTATE>());
    }
    // The second argument of the callback is the error code. There has to be at least one report
    // since the calls were cleared, because back() on an empty list is undefined.
    HRESULT LastError() { return HRESULT(host.coreLayer.Calls(C::pfnSetErrorCb).back().args.at(1)); }

    // The build the runtime stand-in negotiates with every interface.
    static constexpr std::uint32_t kBuild = rt::RuntimeDevice::kNewestBuild >> 16;
    // SetUp reads this once; changing it in a test body has no effect on the device already made.
    std::uint64_t version_ = ddi::MakeInterfaceVersion(0xC0050, kBuild);
    std::unique_ptr<rt::RuntimeDevice> device_;
    std::vector<ddi::DdiFunction> table_;
};

// These slots are called with the size query's signature. For the kinds the tests create, the
// create sits one slot further and the destroy two: 26, 27 and 28 for queues, 39, 40 and 41 for
// fences.
constexpr unsigned kSizeSlots[] = {3, 6, 9, 12, 15, 20, 22, 26, 29, 33, 36, 39, 54, 68, 71, 85, 92, 96, 120};

TEST_F(DeviceChildren, WithoutADeviceEverySizeQueryAnswersZeroAndReportsNothing)
{
    // The argument pointer is not null, so the device handle is the one thing missing.
    int args = 0;
    for (unsigned slot : kSizeSlots) {
        EXPECT_EQ(Slot<sh::CalcPrivateSize>(slot)({nullptr}, &args), 0u) << "slot " << slot;
    }
    EXPECT_EQ(ErrorReports(), 0u);
}

TEST_F(DeviceChildren, SizesAreTwelvePlusTheVideoAnswer)
{
    // The second word is the stream's length in dwords, so these two words are a whole stream.
    const std::uint32_t tokens[2] = {0xFFFE0200, 2};
    ddi::D3D12DDIARG_CREATESHADER_FIELDS shader{};
    shader.pTokens = tokens;
    const ddi::D3D12DDIARG_CREATESHADER_FIELDS noStream{};
    for (unsigned slot : kSizeSlots) {
        const void* args = slot == 15 || slot == 22 || slot == 120 ? static_cast<const void*>(&shader) : &shader;
        // Slot 96 answers 0 while no video entry is installed, because the driver has no part of
        // its own in that size.
        EXPECT_EQ(Slot<sh::CalcPrivateSize>(slot)(Device(), args), slot == 96 ? 0u : 12u) << "slot " << slot;
    }
    // Entries go into three of the slots: 26 shows the plain sum, 96 a size without a driver part,
    // and 15 a size that depends on the argument's contents.
    Video<sh::CalcPrivateSize>(15, &VideoSize<15>);
    Video<sh::CalcPrivateSize>(26, &VideoSize<26>);
    Video<sh::CalcPrivateSize>(96, &VideoSize<96>);
    EXPECT_EQ(Slot<sh::CalcPrivateSize>(26)(Device(), &shader), 32u);
    EXPECT_EQ(Slot<sh::CalcPrivateSize>(96)(Device(), &shader), 20u) << "the video DLL's alone";
    EXPECT_EQ(Slot<sh::CalcPrivateSize>(15)(Device(), &shader), 32u);
    // The driver's part falls from 12 to 0 while the video DLL is still asked, so the answer is 0
    // + 20. This is not treated as an error; the count of 1 below belongs to slot 36.
    EXPECT_EQ(Slot<sh::CalcPrivateSize>(15)(Device(), &noStream), 20u) << "no token stream: the video part only";
    // A command list's size needs its arguments.
    EXPECT_EQ(Slot<sh::CalcPrivateSize>(36)(Device(), nullptr), 0u);
    EXPECT_EQ(ErrorReports(), 1u);
    EXPECT_EQ(LastError(), E_INVALIDARG);
}

TEST_F(DeviceChildren, CreatesClearTheHandleRecordAndDestroysClearWordZeroBeforeTheVideoDllHears)
{
    // This is the one create among the entries installed here; the others are destroys. That is
    // why a single call is expected after nine creates.
    Video<sh::CreateElementLayout>(4, &VideoCreate<4, ddi::D3D12DDI_HELEMENTLAYOUT>);
    Video<sh::DestroyElementLayout>(5, &VideoDestroy<5, ddi::D3D12DDI_HELEMENTLAYOUT>);
    Video<sh::DestroyBlendState>(8, &VideoDestroy<8, ddi::D3D12DDI_HBLENDSTATE>);
    Video<sh::DestroyDepthStencilState>(11, &VideoDestroy<11, ddi::D3D12DDI_HDEPTHSTENCILSTATE>);
    Video<sh::DestroyRasterizerState>(14, &VideoDestroy<14, ddi::D3D12DDI_HRASTERIZERSTATE>);
    Video<sh::DestroyCommandQueue>(28, &VideoDestroy<28, ddi::D3D12DDI_HCOMMANDQUEUE>);
    Video<sh::DestroyCommandAllocator>(31, &VideoDestroy<31, ddi::D3D12DDI_HCOMMANDALLOCATOR>);
    Video<sh::DestroyFence>(41, &VideoDestroy<41, ddi::D3D12DDI_HFENCE>);
    Video<sh::DestroyQueryHeap>(70, &VideoDestroy<70, ddi::D3D12DDI_HQUERYHEAP>);
    Video<sh::DestroyCommandRecorder>(94, &VideoDestroy<94, ddi::D3D12DDI_HCOMMANDRECORDER>);

    HandleMemory layout, blend, depth, raster, queue, allocator, fence, queryHeap, recorder;
    const ddi::D3D12DDIARG_INPUT_ELEMENT_DESC element{0, 0, 2, 0, 0, 0};
    const ddi::D3D12DDIARG_CREATEELEMENTLAYOUT layoutArgs{&element, 1};
    std::array<std::uint8_t, 336> description{};   // the newest blend description is the longest
    const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0050 queueArgs{1, 1, 0};
    const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{1, 1};
    const ddi::D3D12DDIARG_CREATE_FENCE fenceArgs{0, nullptr};
    const ddi::D3D12DDIARG_CREATE_QUERY_HEAP queryArgs{1, 16, 1};
    const ddi::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{1, 1};
    int runtimeQueue = 0;

    Slot<sh::CreateElementLayout>(4)(Device(), &layoutArgs, layout.As<ddi::D3D12DDI_HELEMENTLAYOUT>());
    Slot<sh::CreateBlendState>(7)(Device(), description.data(), blend.As<ddi::D3D12DDI_HBLENDSTATE>());
    Slot<sh::CreateDepthStencilState>(10)(Device(), description.data(), depth.As<ddi::D3D12DDI_HDEPTHSTENCILSTATE>());
    Slot<sh::CreateRasterizerState>(13)(Device(), description.data(), raster.As<ddi::D3D12DDI_HRASTERIZERSTATE>());
    EXPECT_EQ(Slot<sh::CreateCommandQueue>(27)(Device(), &queueArgs, queue.As<ddi::D3D12DDI_HCOMMANDQUEUE>(),
                                               {&runtimeQueue}),
              S_OK);
    EXPECT_EQ(Slot<sh::CreateCommandAllocator>(30)(Device(), &allocatorArgs,
                                                   allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>()),
              S_OK);
    EXPECT_EQ(Slot<sh::CreateFence>(40)(Device(), fence.As<ddi::D3D12DDI_HFENCE>(), &fenceArgs), S_OK);
    EXPECT_EQ(Slot<sh::CreateQueryHeap>(69)(Device(), &queryArgs, queryHeap.As<ddi::D3D12DDI_HQUERYHEAP>()), S_OK);
    EXPECT_EQ(Slot<sh::CreateCommandRecorder>(93)(Device(), &recorderArgs,
                                                  recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>()),
              S_OK);
    EXPECT_EQ(ErrorReports(), 0u);
    // Words 0 to 2 are the driver's 12 bytes. A create has to put a 16-byte aligned object into
    // word 0 and clear the other two, and it may not write word 3, where the video DLL's part
    // begins.
    for (HandleMemory* h : {&layout, &blend, &depth, &raster, &queue, &allocator, &fence, &queryHeap, &recorder}) {
        EXPECT_NE(h->Object(), nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(h->Object()) % 16, 0u);
        EXPECT_EQ(h->words[1], 0u);
        EXPECT_EQ(h->words[2], 0u);
        EXPECT_EQ(h->words[3], 0xCDCDCDCDu) << "the video DLL's part is not the driver's";
    }
    // The video DLL's create came after the driver's object was in place.
    ASSERT_EQ(VideoLog::calls.size(), 1u);
    EXPECT_EQ(VideoLog::calls[0], (std::pair{4u, layout.words[0]}));
    // These objects keep the address of their handle memory, so that memory has to stay where it
    // is for as long as the object lives.
    EXPECT_EQ(static_cast<VANTO::ElementLayout*>(layout.Object())->HandleMemory(), layout.Data());
    EXPECT_EQ(static_cast<VANTO::CommandQueue*>(queue.Object())->HandleMemory(), queue.Data());
    EXPECT_EQ(static_cast<VANTO::CommandAllocator*>(allocator.Object())->HandleMemory(), allocator.Data());

    // The create's entry is dropped, so the list compared below holds the destroys alone.
    VideoLog::calls.clear();
    Slot<sh::DestroyElementLayout>(5)(Device(), layout.As<ddi::D3D12DDI_HELEMENTLAYOUT>());
    Slot<sh::DestroyBlendState>(8)(Device(), blend.As<ddi::D3D12DDI_HBLENDSTATE>());
    Slot<sh::DestroyDepthStencilState>(11)(Device(), depth.As<ddi::D3D12DDI_HDEPTHSTENCILSTATE>());
    Slot<sh::DestroyRasterizerState>(14)(Device(), raster.As<ddi::D3D12DDI_HRASTERIZERSTATE>());
    Slot<sh::DestroyCommandQueue>(28)(Device(), queue.As<ddi::D3D12DDI_HCOMMANDQUEUE>());
    Slot<sh::DestroyCommandAllocator>(31)(Device(), allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>());
    Slot<sh::DestroyFence>(41)(Device(), fence.As<ddi::D3D12DDI_HFENCE>());
    Slot<sh::DestroyQueryHeap>(70)(Device(), queryHeap.As<ddi::D3D12DDI_HQUERYHEAP>());
    Slot<sh::DestroyCommandRecorder>(94)(Device(), recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>());
    // The second number of each pair is word 0 as the video DLL saw it. A driver that called it
    // before clearing the word would leave an object's address here instead of 0.
    EXPECT_EQ(VideoLog::calls, (std::vector<std::pair<unsigned, std::uint32_t>>{
                                   {5, 0}, {8, 0}, {11, 0}, {14, 0}, {28, 0}, {31, 0}, {41, 0}, {70, 0}, {94, 0}}));
    EXPECT_EQ(ErrorReports(), 0u);
    // The destroy has to take the queue out of the device's count as well as free its object.
    EXPECT_EQ(DeviceObject().CommandQueueCount().load(), 0u);
}

TEST_F(DeviceChildren, MissingArgumentsOrHandleMemoryAreRefusedAndLeaveNothing)
{
    HandleMemory memory;
    const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0050 queueArgs{1, 1, 0};
    // The three queue creates leave out one thing each: the arguments, the handle memory and the
    // device.
    EXPECT_EQ(Slot<sh::CreateCommandQueue>(27)(Device(), nullptr, memory.As<ddi::D3D12DDI_HCOMMANDQUEUE>(), {nullptr}),
              E_INVALIDARG);
    EXPECT_EQ(Slot<sh::CreateCommandQueue>(27)(Device(), &queueArgs, {nullptr}, {nullptr}), E_INVALIDARG);
    EXPECT_EQ(Slot<sh::CreateCommandQueue>(27)({nullptr}, &queueArgs, memory.As<ddi::D3D12DDI_HCOMMANDQUEUE>(),
                                               {nullptr}),
              E_INVALIDARG);
    EXPECT_EQ(Slot<sh::CreateFence>(40)(Device(), memory.As<ddi::D3D12DDI_HFENCE>(), nullptr), E_INVALIDARG);
    // Void creates report; blend and rasterizer find their description missing after the allocation and
    // give the object back.
    Slot<sh::CreateBlendState>(7)(Device(), nullptr, memory.As<ddi::D3D12DDI_HBLENDSTATE>());
    // The memory started with the fill pattern, so 0 here was written by the driver: after a
    // refusal no address of a freed object may be left behind.
    EXPECT_EQ(memory.words[0], 0u);
    Slot<sh::CreateRasterizerState>(13)(Device(), nullptr, memory.As<ddi::D3D12DDI_HRASTERIZERSTATE>());
    EXPECT_EQ(memory.words[0], 0u);
    Slot<sh::CreateDepthStencilState>(10)(Device(), nullptr, memory.As<ddi::D3D12DDI_HDEPTHSTENCILSTATE>());
    // One report for each of the three void creates. The four refusals before them came back as an
    // HRESULT and were not reported in addition.
    EXPECT_EQ(ErrorReports(), 3u);
    EXPECT_EQ(LastError(), E_INVALIDARG);
    // An input register the vertex-elements packet has no room for.
    const ddi::D3D12DDIARG_INPUT_ELEMENT_DESC outside{0, 0, 2, 0, 0, 32};
    const ddi::D3D12DDIARG_CREATEELEMENTLAYOUT outsideArgs{&outside, 1};
    Slot<sh::CreateElementLayout>(4)(Device(), &outsideArgs, memory.As<ddi::D3D12DDI_HELEMENTLAYOUT>());
    // The element layout create is void too, so its refusal adds a report and leaves word 0 empty.
    EXPECT_EQ(memory.words[0], 0u);
    EXPECT_EQ(ErrorReports(), 4u);
    EXPECT_EQ(LastError(), E_INVALIDARG);
    // A root signature without its description.
    const ddi::D3D12DDIARG_CREATE_ROOT_SIGNATURE rootArgs{2, nullptr};
    // The argument record is present here and the description it points to is null, so a check of
    // the record alone would not be enough.
    EXPECT_EQ(Slot<sh::CreateRootSignature>(55)(Device(), &rootArgs, memory.As<ddi::D3D12DDI_HROOTSIGNATURE>()),
              E_INVALIDARG);
    EXPECT_EQ(memory.words[0], 0u);
}

TEST_F(DeviceChildren, AVideoQueuesCommandListIsTheVideoDllsAloneAndADriverListIsNotShared)
{
    Video<sh::CreateCommandList>(37, &VideoCreateList);
    Video<sh::DestroyCommandList>(38, &VideoDestroy<38, ddi::D3D12DDI_HCOMMANDLIST>);
    HandleMemory video, direct;
    int runtimeList = 0;
    // This record and directArgs below differ in their second field alone: 0x20 sends the create
    // to the video DLL, 1 keeps it in the driver.
    const ddi::D3D12DDIARG_CREATECOMMANDLIST videoArgs{0, 0x20, {nullptr}, {nullptr}, 1};
    EXPECT_EQ(Slot<sh::CreateCommandList>(37)(Device(), &videoArgs, video.As<ddi::D3D12DDI_HCOMMANDLIST>(),
                                              {&runtimeList}),
              S_OK);
    EXPECT_EQ(video.words[0], 0x7E57u) << "word 0 as the video DLL left it";
    // The driver does not enter the list among its own. Word 0 is not one of its objects, and
    // treating 0x7E57 as an address would fault.
    EXPECT_EQ(DeviceObject().CommandLists().Count(), 0u);
    Slot<sh::DestroyCommandList>(38)(Device(), video.As<ddi::D3D12DDI_HCOMMANDLIST>());
    // Unlike the destroys of the other kinds, this one hands word 0 on unchanged: the video DLL
    // finds the 0x7E57 it wrote and not 0.
    EXPECT_EQ(VideoLog::calls, (std::vector<std::pair<unsigned, std::uint32_t>>{{37, 0x7E57}, {38, 0x7E57}}));

    VideoLog::calls.clear();
    const ddi::D3D12DDIARG_CREATECOMMANDLIST directArgs{0, 1, {nullptr}, {nullptr}, 1};
    EXPECT_EQ(Slot<sh::CreateCommandList>(37)(Device(), &directArgs, direct.As<ddi::D3D12DDI_HCOMMANDLIST>(),
                                              {&runtimeList}),
              S_OK);
    auto* list = static_cast<VANTO::CommandListRyl9*>(direct.Object());
    ASSERT_NE(list, nullptr);
    // The type comes from the first field of the arguments, which is 0.
    EXPECT_EQ(list->Type(), 0u);
    EXPECT_EQ(DeviceObject().CommandLists().Count(), 1u);
    // The runtime got the direct table for the list.
    const auto tables = host.coreLayer.Calls(C::pfnSetCommandListDDITableCb);
    ASSERT_EQ(tables.size(), 1u);
    // The first argument is the runtime's own handle for the list, here the address of
    // runtimeList, and not the driver's handle memory.
    EXPECT_EQ(tables[0].First(), std::uint32_t(reinterpret_cast<std::uintptr_t>(&runtimeList)));
    Slot<sh::DestroyCommandList>(38)(Device(), direct.As<ddi::D3D12DDI_HCOMMANDLIST>());
    EXPECT_EQ(direct.words[0], 0u);
    EXPECT_EQ(DeviceObject().CommandLists().Count(), 0u);
    EXPECT_TRUE(VideoLog::calls.empty()) << "the video DLL is not told of the driver's lists";
}

TEST_F(DeviceChildren, ACommandListOfAnUnknownTypeIsRefusedAfterItsConstruction)
{
    HandleMemory memory;
    int runtimeList = 0;
    // The first field is the type, and 2 is not a known one. The second field is 1, so the create
    // stays on the driver's path and does not go to the video DLL.
    const ddi::D3D12DDIARG_CREATECOMMANDLIST args{2, 1, {nullptr}, {nullptr}, 1};
    EXPECT_EQ(Slot<sh::CreateCommandList>(37)(Device(), &args, memory.As<ddi::D3D12DDI_HCOMMANDLIST>(),
                                              {&runtimeList}),
              E_INVALIDARG);
    // By the time the type is refused the list has been built, so the create has to undo that
    // work: word 0 is cleared and the device counts no list.
    EXPECT_EQ(memory.words[0], 0u);
    EXPECT_EQ(DeviceObject().CommandLists().Count(), 0u);
}

TEST_F(DeviceChildren, TheCreatesTakeThePendingRequestsOfTheirKindOnly)
{
    // The buffer plays the request's record. It is parked by address, as the check of
    // PendingThreadRequest below shows, so it has to outlive the create that takes it.
    std::vector<std::uint8_t> heap(512, 0);
    // Offsets are in bytes. Copying with memcpy avoids writing 32-bit values through a pointer
    // into a byte buffer.
    const auto set = [&](std::uint32_t offset, std::uint32_t value) { std::memcpy(&heap[offset], &value, 4); };
    // An element-layout request: two appended elements of 16 and 4 bytes in slot 0.
    set(0, VANTO::ThreadRequestKind::ElementLayoutAlt);
    set(36, 64);
    set(40, 2);
    const VANTO::ApplicationInputElement elements[2] = {{0, 0, 2, 0, VANTO::kAppendAligned, 0, 0},
                                                        {0, 0, 41, 0, VANTO::kAppendAligned, 0, 0}};
    // The 64 stored at byte 36 counts from byte 32, so the elements start at byte 96. Byte 40
    // holds their number.
    std::memcpy(&heap[32 + 64], elements, sizeof elements);
    VANTO::ParkThreadRequest(heap.data(), heap.size());

    HandleMemory queue, layout;
    const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0050 queueArgs{1, 1, 0};
    // The parked request is for an element layout, so the queue create has to leave it pending and
    // build a queue with the default selector of 0.
    ASSERT_EQ(Slot<sh::CreateCommandQueue>(27)(Device(), &queueArgs, queue.As<ddi::D3D12DDI_HCOMMANDQUEUE>(),
                                               {nullptr}),
              S_OK);
    EXPECT_EQ(VANTO::PendingThreadRequest().record, heap.data()) << "not the queue's";
    EXPECT_EQ(static_cast<VANTO::CommandQueue*>(queue.Object())->SubmissionFlagSelector(), 0u);

    const ddi::D3D12DDIARG_INPUT_ELEMENT_DESC element{0, 0, 2, 0, 0, 0};
    const ddi::D3D12DDIARG_CREATEELEMENTLAYOUT layoutArgs{&element, 1};
    Slot<sh::CreateElementLayout>(4)(Device(), &layoutArgs, layout.As<ddi::D3D12DDI_HELEMENTLAYOUT>());
    const auto* object = static_cast<VANTO::ElementLayout*>(layout.Object());
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->elements.size(), 2u) << "the request's elements, not the DDI's";
    // The first element takes bytes 0 to 15, so the appended second one starts at 16. Its register
    // 1 is not copied from the request; the driver numbers the elements itself.
    EXPECT_EQ(object->elements[1].AlignedByteOffset, 16u);
    EXPECT_EQ(object->elements[1].InputRegister, 1u);
    // A request serves one create: once taken it is gone, and the next layout would be built from
    // the DDI's own elements.
    EXPECT_FALSE(VANTO::PendingThreadRequest());

    set(0, VANTO::ThreadRequestKind::CommandQueueAlt);
    set(36, 255);
    // The buffer can be used again because the layout create has taken the earlier request. For a
    // queue, byte 36 holds the selector, so the 255 has to come back from the object.
    VANTO::ParkThreadRequest(heap.data(), heap.size());
    HandleMemory marked;
    ASSERT_EQ(Slot<sh::CreateCommandQueue>(27)(Device(), &queueArgs, marked.As<ddi::D3D12DDI_HCOMMANDQUEUE>(),
                                               {nullptr}),
              S_OK);
    EXPECT_EQ(static_cast<VANTO::CommandQueue*>(marked.Object())->SubmissionFlagSelector(), 255u);
    EXPECT_FALSE(VANTO::PendingThreadRequest());

    Slot<sh::DestroyElementLayout>(5)(Device(), layout.As<ddi::D3D12DDI_HELEMENTLAYOUT>());
    Slot<sh::DestroyCommandQueue>(28)(Device(), queue.As<ddi::D3D12DDI_HCOMMANDQUEUE>());
    Slot<sh::DestroyCommandQueue>(28)(Device(), marked.As<ddi::D3D12DDI_HCOMMANDQUEUE>());
    EXPECT_EQ(ErrorReports(), 0u);
}

TEST_F(DeviceChildren, AFenceKeepsACopyOfItsRecordsAndWhetherOneAsksForBitZero)
{
    // The fifth value of a record is the one tested for bit 0. The first record's 0x2 lacks the
    // bit and the second's 0x1 has it, so looking at the first record alone would give the wrong
    // flag.
    ddi::D3D12DDIARG_FENCE_RECORD records[2] = {{{1, 2, 3, 4}, 0x2, 0}, {{5, 6, 7, 8}, 0x1, 0}};
    const ddi::D3D12DDIARG_CREATE_FENCE args{2, records};
    HandleMemory memory;
    ASSERT_EQ(Slot<sh::CreateFence>(40)(Device(), memory.As<ddi::D3D12DDI_HFENCE>(), &args), S_OK);
    // The caller's record changes after the create. The fence has to go on answering 5, since the
    // runtime's array need not outlive the call.
    records[1].Words[0] = 99;
    const auto* fence = static_cast<VANTO::Fence*>(memory.Object());
    EXPECT_EQ(fence->Count(), 2u);
    EXPECT_EQ(fence->Records()[1].Words[0], 5u);
    EXPECT_TRUE(fence->Flag());
    Slot<sh::DestroyFence>(41)(Device(), memory.As<ddi::D3D12DDI_HFENCE>());
    EXPECT_EQ(memory.words[0], 0u);
}

TEST_F(DeviceChildren, ARecorderTargetsAnAllocatorAndAResetListBindsToIt)
{
    HandleMemory allocator, recorder, list;
    const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{1, 1};
    const ddi::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{1, 1};
    ASSERT_EQ(Slot<sh::CreateCommandAllocator>(30)(Device(), &allocatorArgs,
                                                   allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>()),
              S_OK);
    ASSERT_EQ(Slot<sh::CreateCommandRecorder>(93)(Device(), &recorderArgs,
                                                  recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>()),
              S_OK);
    Slot<sh::CommandRecorderSetCommandPoolAsTarget>(95)(Device(), recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>(),
                                                        allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>());
    // The target is the allocator's object, taken from word 0 of its handle memory, and not the
    // handle.
    EXPECT_EQ(static_cast<VANTO::CommandRecorder*>(recorder.Object())->Target(), allocator.Object());
    // This entry is void, so a missing allocator can be made known through the error callback
    // alone.
    Slot<sh::CommandRecorderSetCommandPoolAsTarget>(95)(Device(), recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>(),
                                                        {nullptr});
    EXPECT_EQ(LastError(), E_INVALIDARG);
    Slot<sh::ResetCommandAllocator>(32)(Device(), allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>());
    Slot<sh::ResetCommandAllocator>(32)(Device(), {nullptr});
    // One report for the null target and one for the null reset. Resetting the existing allocator
    // adds none.
    EXPECT_EQ(ErrorReports(), 2u);
    // The recorder goes first because it points to the allocator.
    Slot<sh::DestroyCommandRecorder>(94)(Device(), recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>());
    Slot<sh::DestroyCommandAllocator>(31)(Device(), allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>());
}

// A bound list that is reset is rebuilt as a new object at its handle: it is still the device's list,
// and its destroy releases it and what it holds.
TEST_F(DeviceChildren, AListRebuiltByItsResetIsStillTheDevicesToDestroy)
{
    HandleMemory allocator, recorder, list;
    int runtimeList = 0;
    const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{1, 1};
    const ddi::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{1, 1};
    // The allocator's handle is taken before the allocator exists. That works because it is just
    // the address of the memory; the object is looked up when the list is created.
    const ddi::D3D12DDIARG_CREATECOMMANDLIST listArgs{0, 1, allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>(),
                                                      {nullptr}, 1};
    // Taken before the first create, so the comparison at the end covers the allocator, the
    // recorder, the list and each rebuild.
    const rt::LiveCounts before = host.kmd.Live();
    Slot<sh::CreateCommandAllocator>(30)(Device(), &allocatorArgs, allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>());
    Slot<sh::CreateCommandRecorder>(93)(Device(), &recorderArgs, recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>());
    Slot<sh::CommandRecorderSetCommandPoolAsTarget>(95)(Device(), recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>(),
                                                        allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>());
    ASSERT_EQ(Slot<sh::CreateCommandList>(37)(Device(), &listArgs, list.As<ddi::D3D12DDI_HCOMMANDLIST>(),
                                              {&runtimeList}),
              S_OK);
    std::vector<ddi::DdiFunction> direct;
    ASSERT_EQ(runtime.FillTable(ddi::TableType::CommandList, direct, rt::DdiTableSize(1, version_)), S_OK);
    // Resetting a list is not a device-core call; it is slot 1 of the command list table.
    const auto reset = reinterpret_cast<ddi::Pfn<sh::ResetCommandList>>(direct.at(1));
    const ddi::D3D12DDIARG_RESETCOMMANDLIST args{recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>(), {nullptr}, 0, 0, 0};
    // Objects made between the rebuilds keep the new list from the old one's address.
    std::vector<std::unique_ptr<std::uint8_t[]>> spacers;
    // Each turn replaces the object in word 0. Several turns show that a rebuilt list can itself
    // be rebuilt.
    for (int i = 0; i < 3; ++i) {
        reset(list.As<ddi::D3D12DDI_HCOMMANDLIST>(), &args);
        spacers.push_back(std::make_unique<std::uint8_t[]>(sizeof(VANTO::CommandListRyl9)));
    }
    // The device knows a list by its handle memory, which stays the same over a reset. Looked up
    // by the object's address, a rebuilt list would be unknown, and the destroy below would not
    // find it as the driver's.
    EXPECT_TRUE(DeviceObject().CommandLists().Contains(list.Data()));
    Slot<sh::DestroyCommandList>(38)(Device(), list.As<ddi::D3D12DDI_HCOMMANDLIST>());
    EXPECT_EQ(list.Object(), nullptr);
    EXPECT_EQ(DeviceObject().CommandLists().Count(), 0u);
    Slot<sh::DestroyCommandRecorder>(94)(Device(), recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>());
    Slot<sh::DestroyCommandAllocator>(31)(Device(), allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>());
    EXPECT_EQ(host.kmd.Live(), before);
    EXPECT_EQ(ErrorReports(), 0u);
}

// The older layouts' bodies at the same slots.
class OlderDeviceChildren : public DeviceChildren {
protected:
    // version_ belongs to the base class, so it is assigned in the body and not in the initializer
    // list. This happens before SetUp reads it.
    explicit OlderDeviceChildren(std::uint64_t version = ddi::MakeInterfaceVersion(0xC000A, kBuild)) { version_ = version; }
};

class OldestDeviceChildren : public OlderDeviceChildren {
protected:
    OldestDeviceChildren() : OlderDeviceChildren(ddi::MakeInterfaceVersion(0xC0002, kBuild)) {}
};

TEST_F(DeviceChildren, TheNewestDepthStencilDescriptionIsCopiedWhole) { ExpectDepthStencilCopy(72); }
// The last four of the source's 72 bytes may not be read; they have to be 0 in the object.
TEST_F(OlderDeviceChildren, TheDepthStencilDescriptionOf000AIs68Bytes) { ExpectDepthStencilCopy(68); }
TEST_F(OldestDeviceChildren, TheDepthStencilDescriptionOf0002Is60Bytes) { ExpectDepthStencilCopy(60); }

TEST_F(OldestDeviceChildren, TheBlendDescriptionOf0002IsReadAs328BytesWithOnlyTheMaskBytesOfItsTargets)
{
    // Exactly the 328 bytes in memory of their own: a read past them is a fault under the sanitizers.
    auto description = std::make_unique<std::uint32_t[]>(ddi::kBlendDescSize0002 / 4);
    std::fill_n(description.get(), ddi::kBlendDescSize0002 / 4, 0);
    for (unsigned i = 0; i < 8; ++i) {
        // Two leading words are followed by ten words for each target, the mask being in the
        // tenth. Target 0's mask is word 11 and target 7's is 2 + 70 + 9 = 81, the last of the 82
        // words that make up 328 bytes.
        description[2 + 10 * i + 9] = 0xABCDEF00 | i;   // the write mask and three bytes behind it
    }
    HandleMemory memory;
    Slot<sh::CreateBlendState>(7)(Device(), description.get(), memory.As<ddi::D3D12DDI_HBLENDSTATE>());
    const auto* state = static_cast<VANTO::BlendState*>(memory.Object());
    ASSERT_NE(state, nullptr);
    for (unsigned i = 0; i < 8; ++i) {
        // The mask is the low byte: 0xABCDEF03 has to become 3. The three bytes behind it hold no
        // defined value in this layout and may not reach the object.
        EXPECT_EQ(state->description.RenderTarget[i].RenderTargetWriteMask, i) << "target " << i;
    }
    // These two words lie behind the end of the shorter description, so they have to be 0 and not
    // whatever follows it in memory.
    EXPECT_EQ(state->description.Words82To83[0], 0u);
    EXPECT_EQ(state->description.Words82To83[1], 0u);
    Slot<sh::DestroyBlendState>(8)(Device(), memory.As<ddi::D3D12DDI_HBLENDSTATE>());
    EXPECT_EQ(ErrorReports(), 0u);
}

TEST_F(OlderDeviceChildren, TheOlderQueueCreateTakesItsHandlesFromItsRecordAndAsksNoVideoDll)
{
    Video<sh::CreateCommandQueue>(27, &VideoCreateQueue);
    HandleMemory memory;
    int runtimeQueue = 0;
    // The older create has no handle parameters; the driver's and the runtime's handles are the
    // first two fields of the record.
    const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0002 args{memory.As<ddi::D3D12DDI_HCOMMANDQUEUE>(), {&runtimeQueue}, 1};
    // The installed video entry would answer E_NOTIMPL and leave a log entry; neither may appear.
    EXPECT_EQ(Slot<sh::CreateCommandQueueLegacy>(27)(Device(), &args), S_OK);
    auto* queue = static_cast<VANTO::CommandQueue*>(memory.Object());
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->QueueFlags(), 1u);
    // The older record has a single value after its handles, so the object's third field has no
    // source and stays 0.
    EXPECT_EQ(queue->ThirdField(), 0u);
    EXPECT_TRUE(VideoLog::calls.empty());
    EXPECT_EQ(Slot<sh::CalcPrivateSize>(26)(Device(), &args), 12u) << "the plain size, without the video DLL";
    Slot<sh::DestroyCommandQueue>(28)(Device(), memory.As<ddi::D3D12DDI_HCOMMANDQUEUE>());
}

TEST_F(OlderDeviceChildren, TheOlderAllocatorHoldsItsRecordingPart)
{
    HandleMemory memory;
    const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR_0002 args{memory.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>(), 1, 3};
    // In this layout the allocator's size query needs its arguments, as the command list's does:
    // null answers 0 and is reported.
    EXPECT_EQ(Slot<sh::CalcPrivateSize>(29)(Device(), nullptr), 0u);
    EXPECT_EQ(LastError(), E_INVALIDARG);
    EXPECT_EQ(Slot<sh::CreateCommandAllocatorLegacy>(30)(Device(), &args), S_OK);
    auto* combined = static_cast<VANTO::CombinedCommandAllocator*>(memory.Object());
    ASSERT_NE(combined, nullptr);
    // Here one handle stands for allocator and recorder together. The recorder is pointed at its
    // sibling by the create, without a CommandRecorderSetCommandPoolAsTarget call.
    EXPECT_EQ(combined->recorder.Target(), &combined->allocator);
    // The last field of the record, 3, goes to the recorder as its node mask.
    EXPECT_EQ(combined->recorder.NodeMask(), 3u);
    Slot<sh::ResetCommandAllocator>(32)(Device(), memory.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>());
    // One destroy releases both parts, since there is no separate handle for the recorder.
    Slot<sh::DestroyCommandAllocator>(31)(Device(), memory.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>());
    EXPECT_EQ(memory.words[0], 0u);
}

// The older create binds the list at once; a list whose binding fails is not left in the handle memory,
// since the runtime destroys nothing whose create failed.
TEST_F(OlderDeviceChildren, AListWhoseBindingFailsAtItsCreateIsGoneAgain)
{
    HandleMemory allocator, recorder, list;
    const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR_0002 allocatorArgs{allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>(), 1, 1};
    ASSERT_EQ(Slot<sh::CreateCommandAllocatorLegacy>(30)(Device(), &allocatorArgs), S_OK);
    // Without this the word would hold 0xCDCDCDCD, which reads as the address of an object and not
    // as a missing one.
    recorder.words[0] = 0;   // the recording part named holds no object
    int runtimeList = 0;
    const ddi::D3D12DDIARG_CREATECOMMANDLIST_0002 args{list.As<ddi::D3D12DDI_HCOMMANDLIST>(), {&runtimeList},
                                                       recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>(), 0, 1, 0,
                                                       allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>(), {nullptr}, 1};
    // Building the list succeeds and binding it does not, so the create has to return the error
    // and also take the list out of word 0 and out of the device's lists.
    EXPECT_EQ(Slot<sh::CreateCommandListLegacy>(37)(Device(), &args), E_INVALIDARG);
    EXPECT_EQ(list.words[0], 0u);
    EXPECT_EQ(DeviceObject().CommandLists().Count(), 0u);
    // The failed list create does not take the allocator with it; that one is still destroyed by
    // its own handle.
    Slot<sh::DestroyCommandAllocator>(31)(Device(), allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>());
}

TEST(PixelShaderMatchList, OnlyTheFirstRecordOfTheStreamsLengthDecides)
{
    const std::uint32_t stream[4] = {0xFFFF0200, 4, 0x11, 0x22};
    // The hash covers all four dwords, the two leading ones included.
    const std::uint64_t hash = HashDwords64(stream, 4);
    int handleA = 0, handleB = 0;
    VANTO::PixelShaderMatchList list;
    // A record is a length and a hash. {3, 1} is passed over for its length; {4, hash ^ 1} is the
    // first of length 4 and ends the search, so the exact record behind it is not reached.
    list.records = {{3, 1}, {4, hash ^ 1}, {4, hash}};
    list.enabled = true;
    list.Match(stream, &handleA);
    EXPECT_EQ(list.Find(hash), nullptr) << "the first record of length 4 holds another hash";
    // Without the wrong record, the exact one is now the first of length 4, and the same stream
    // matches.
    list.records = {{3, 1}, {4, hash}};
    list.Match(stream, &handleA);
    EXPECT_EQ(list.Find(hash), &handleA);
    list.Match(stream, &handleB);
    EXPECT_EQ(list.Find(hash), &handleB) << "a later shader takes the entry's place";
    // While the list is disabled Match changes nothing, so the entry keeps handleB. Find goes on
    // answering from what was recorded before.
    list.enabled = false;
    list.Match(stream, &handleA);
    EXPECT_EQ(list.Find(hash), &handleB);
}

}  // namespace
}  // namespace test

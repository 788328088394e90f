/*
 * Wraps small implementations in kEntry and calls the resulting entries as the runtime would,
 * checking where each failure ends up. An exception becomes a report on the device or command
 * list, a returned HRESULT, a zero answer or nothing, depending on the entry's shape and options.
 * The fixture builds a device over a fake kernel driver, then a list and a queue in handle memory,
 * and clears the callback log last so the tests count from zero. Later tests call real bodies
 * through filled tables, and the handle lookups run without a device.
 */
#include "AdapterFixture.h"

#include "commands/CommandList.h"
#include "commands/CommandQueue.h"
#include "entry/ddi/CommonBodies.h"
#include "entry/ddi/EntryBody.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/runtime/CallbackTable.h"
#include "platform/runtime/FakeKernelDriver.h"

#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

namespace entrytest {
namespace {

namespace sh = platform::ddi::shape;
namespace Core = platform::ddi::CoreLayerCallback;
using namespace VANTO::ddi;
using VANTO::E_FAIL;
using VANTO::E_INVALIDARG;
using VANTO::E_NOTIMPL;
using VANTO::E_OUTOFMEMORY;
using VANTO::HRESULT;
using VANTO::S_OK;

// A device, a command list and a queue in handle memory, with the runtime's core-layer callbacks
// recording every error report (from after the device's creation on).
class EntryBodies : public AdapterFixture {
protected:
    void SetUp() override
    {
        Open();
        // The fake driver is attached before the device is created, because creation receives both
        // callback tables.
        kmd.Attach(kernel, core);
        ddi::D3D12DDIARG_CREATEDEVICE_0003 args{};
        args.hRTDevice = ddi::D3D12DDI_HRTDEVICE{&runtimeDevice};
        args.Interface = 0xC0050;
        args.Version = 8u << 16;
        args.pKTCallbacks = kernel.Table();
        args.p12UMCallbacks = core.Table();
        // The private size has to be known before hDrvDevice can be set, since Device() points
        // into this vector. Resizing the vector later could move the handle memory.
        deviceMemory.assign(runtime.Functions().pfnCalcPrivateDeviceSize(runtime.Handle(), &args), 0);
        args.hDrvDevice = Device();
        ASSERT_EQ(runtime.Functions().pfnCreateDevice(runtime.Handle(), &args), S_OK);
        list.emplace(DeviceObject(), 0, listMemory, ddi::D3D12DDI_HRTCOMMANDLIST{&runtimeList}, 0, 0, 0);
        VANTO::CreateCommandQueueObject(DeviceObject(), 1, queueMemory, nullptr, 0);
        // The list is constructed directly and not through an entry, so its pointer is put into
        // the first handle word by hand. The queue's creator is given its handle memory instead,
        // and TearDown reads the queue back from there.
        listMemory[0] = &*list;
        core.ClearCalls();
    }

    void TearDown() override
    {
        // The queue and the list go first because both were created on the device, which is
        // destroyed last.
        VANTO::DestroyCommandQueueObject(static_cast<VANTO::CommandQueue*>(queueMemory[0]));
        list.reset();
        runtime.Functions().pfnDestroyDevice(Device());
    }

    ddi::D3D12DDI_HDEVICE Device() { return {deviceMemory.data()}; }
    // The first word of the handle memory is a pointer to the device, hence the two dereferences.
    // It is valid only after a successful creation.
    VANTO::Device& DeviceObject() { return **reinterpret_cast<VANTO::Device**>(deviceMemory.data()); }
    ddi::D3D12DDI_HCOMMANDLIST List() { return {listMemory}; }
    ddi::D3D12DDI_HCOMMANDQUEUE Queue() { return {queueMemory}; }

    // The (runtime handle, HRESULT) pairs reported at a position.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Reports(unsigned position)
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        for (const auto& call : core.Calls(position)) {
            // at() throws if a call was recorded with fewer than two arguments, so a malformed
            // report fails the test instead of being read out of bounds.
            out.emplace_back(call.args.at(0), call.args.at(1));
        }
        return out;
    }
    // Recorded arguments are 32-bit values, so the expected handle is narrowed in the same way
    // before comparing.
    std::uint32_t RuntimeDevice() const { return std::uint32_t(reinterpret_cast<std::uintptr_t>(&runtimeDevice)); }
    std::uint32_t RuntimeList() const { return std::uint32_t(reinterpret_cast<std::uintptr_t>(&runtimeList)); }
    using Reported = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

    platform::runtime::CoreLayerCallbackTable core;
    platform::runtime::KernelCallbackTable kernel;
    platform::runtime::FakeKernelDriver kmd;
    // Their values are irrelevant. Their addresses serve as two distinct runtime handles, so a
    // report sent to the wrong object is noticed.
    int runtimeDevice = 0, runtimeList = 0;
    std::vector<std::uint8_t> deviceMemory;
    void* listMemory[3] = {};
    void* queueMemory[3] = {};
    // Optional, so that the list can be built once the device exists and destroyed before it.
    std::optional<VANTO::CommandListRyl9> list;
};

// Implementations that fail in each of the ways an entry body must catch.
template <typename Failure, typename... A>
void FailWith(A...)
{
    // Any type other than the two tested here selects the last branch; the tests pass int to get a
    // foreign exception.
    if constexpr (std::is_same_v<Failure, VANTO::Exception>) {
        VANTO::Throw(E_OUTOFMEMORY);
    } else if constexpr (std::is_same_v<Failure, std::bad_alloc>) {
        throw std::bad_alloc();
    } else {
        throw std::runtime_error("not the driver's own");
    }
}

template <typename Failure, typename R, typename... A>
R FailWithResult(A... a)
{
    // FailWith throws on every branch, so the return below only satisfies the signature.
    FailWith<Failure, A...>(a...);
    return R{};
}

TEST_F(EntryBodies, ADeviceEntryReportsEveryKindOfFailureThroughTheDevice)
{
    kEntry<sh::CheckFormatSupport, FailWith<VANTO::Exception, VANTO::Device&, std::uint32_t, std::uint32_t*>>(
        Device(), 0, nullptr);
    kEntry<sh::CheckFormatSupport, FailWith<std::bad_alloc, VANTO::Device&, std::uint32_t, std::uint32_t*>>(
        Device(), 0, nullptr);
    kEntry<sh::CheckFormatSupport, FailWith<int, VANTO::Device&, std::uint32_t, std::uint32_t*>>(Device(), 0,
                                                                                                 nullptr);
    // The driver's own exception keeps its HRESULT, bad_alloc maps to E_OUTOFMEMORY, and any other
    // standard exception tested here becomes E_FAIL.
    EXPECT_EQ(Reports(Core::pfnSetErrorCb), (Reported{{RuntimeDevice(), std::uint32_t(E_OUTOFMEMORY)},
                                                       {RuntimeDevice(), std::uint32_t(E_OUTOFMEMORY)},
                                                       {RuntimeDevice(), std::uint32_t(E_FAIL)}}));
    EXPECT_TRUE(Reports(Core::pfnSetCommandListErrorCb).empty());
}

TEST_F(EntryBodies, WithoutADeviceThereIsNoOneToReportTo)
{
    auto entry = kEntry<sh::CheckFormatSupport, FailWith<VANTO::Exception, VANTO::Device&, std::uint32_t, std::uint32_t*>>;
    entry(ddi::D3D12DDI_HDEVICE{nullptr}, 0, nullptr);
    // The handle itself is valid here but its first word holds no object. It must be treated like
    // the null handle: no report, and no exception leaving the entry.
    void* empty[3] = {};
    entry(ddi::D3D12DDI_HDEVICE{empty}, 0, nullptr);
    EXPECT_TRUE(core.Calls().empty());
}

TEST_F(EntryBodies, ASizeEntryReportsAndAnswersZero)
{
    auto entry = kEntry<sh::CalcPrivateSize, FailWithResult<VANTO::Exception, std::size_t, VANTO::Device&, const void*>>;
    EXPECT_EQ(entry(Device(), nullptr), 0u);
    EXPECT_EQ(Reports(Core::pfnSetErrorCb), (Reported{{RuntimeDevice(), std::uint32_t(E_OUTOFMEMORY)}}));
}

HRESULT CreateQueryHeap(VANTO::Device&, const void*, ddi::D3D12DDI_HQUERYHEAP heap)
{
    // Throws instead of returning the code, so the test shows that the entry converts the
    // exception into its return value.
    if (heap.pDrvPrivate == nullptr) {
        VANTO::Throw(E_INVALIDARG);
    }
    return S_OK;
}

TEST_F(EntryBodies, ACreateWithNullHandleMemoryReturnsInvalidArgAndReportsNothing)
{
    auto create = kEntry<sh::CreateQueryHeap, CreateQueryHeap>;
    int args = 0;
    EXPECT_EQ(create(Device(), &args, ddi::D3D12DDI_HQUERYHEAP{nullptr}), E_INVALIDARG);
    // The heap handle is not null this time, so the implementation would return S_OK. The
    // E_INVALIDARG must come from the entry's own check of the device.
    EXPECT_EQ(create(ddi::D3D12DDI_HDEVICE{nullptr}, &args, ddi::D3D12DDI_HQUERYHEAP{&args}), E_INVALIDARG);
    EXPECT_TRUE(core.Calls().empty());
}

TEST_F(EntryBodies, ACommandListEntryReportsWithTheListsRuntimeHandleNeverTheDevice)
{
    kEntry<sh::DrawInstanced, FailWith<VANTO::Exception, VANTO::CommandListRyl9&, std::uint32_t, std::uint32_t,
                                       std::uint32_t, std::uint32_t>>(List(), 3, 1, 0, 0);
    EXPECT_EQ(Reports(Core::pfnSetCommandListErrorCb), (Reported{{RuntimeList(), std::uint32_t(E_OUTOFMEMORY)}}));
    EXPECT_TRUE(Reports(Core::pfnSetErrorCb).empty());
    // Without a list there is no runtime handle to report with, so the failure is dropped and the
    // total stays at the one report from above.
    kEntry<sh::DrawInstanced, NotImplemented>(ddi::D3D12DDI_HCOMMANDLIST{nullptr}, 3, 1, 0, 0);
    EXPECT_EQ(core.Calls().size(), 1u);
}

TEST_F(EntryBodies, AQueueEntryReportsThroughItsDevice)
{
    kEntry<sh::QueueNoOp, FailWith<VANTO::Exception, VANTO::CommandQueue&, std::uint32_t>>(Queue(), 0);
    // A queue has no error callback of its own in this path: the report carries the runtime handle
    // of the device the queue was created on.
    EXPECT_EQ(Reports(Core::pfnSetErrorCb), (Reported{{RuntimeDevice(), std::uint32_t(E_OUTOFMEMORY)}}));
    EXPECT_TRUE(Reports(Core::pfnSetCommandListErrorCb).empty());
}

TEST_F(EntryBodies, ASilentEntryDropsItsFailure)
{
    // Without kSilent this failure would be reported as E_NOTIMPL on the list, as the table test
    // below expects for ResolveQueryData.
    kEntry<sh::DrawInstanced, NotImplemented, kSilent>(List(), 3, 1, 0, 0);
    kEntry<sh::DrawInstanced, NotImplemented, kSilent>(ddi::D3D12DDI_HCOMMANDLIST{nullptr}, 3, 1, 0, 0);
    EXPECT_TRUE(core.Calls().empty());
}

// The video DLL's entries of the slots the tests use.
struct VideoCalls {
    static inline std::vector<std::uint32_t> formats;
    static void VANTO_STDCALL Check(ddi::D3D12DDI_HDEVICE, std::uint32_t format, std::uint32_t* support)
    {
        formats.push_back(format);
        *support |= 0x100;
    }
    static std::size_t VANTO_STDCALL Size(ddi::D3D12DDI_HDEVICE, const void*) { return 20; }
    // Raises a fault instead of answering, to show that the entry contains it and keeps the
    // driver's own answer.
    static std::size_t VANTO_STDCALL Faulting(ddi::D3D12DDI_HDEVICE, const void*) { platform::RaiseFault(); }
};

// Assigns instead of ORing, which makes the order visible: driver first and video second gives 1 |
// 0x100 = 0x101, the reverse would give 1.
void SetSupport(VANTO::Device&, std::uint32_t, std::uint32_t* support) { *support = 1; }
std::size_t Twelve(VANTO::Device&, const void*) { return 12; }

TEST_F(EntryBodies, ADeviceEntrySharesTheCallWithTheVideoDllsEntryOfItsSlot)
{
    auto& video = Adapter().DdiTables().videoDeviceCore;
    std::uint32_t support = 0;
    auto check = kEntry<sh::CheckFormatSupport, SetSupport, Shared(0)>;
    check(Device(), 28, &support);
    EXPECT_EQ(support, 1u);  // no video entry yet
    video[0] = reinterpret_cast<ddi::DdiFunction>(&VideoCalls::Check);
    check(Device(), 28, &support);
    EXPECT_EQ(support, 0x101u);
    // 28 appears once although check ran twice, because the first call found no video entry.
    EXPECT_EQ(VideoCalls::formats, std::vector<std::uint32_t>{28});

    auto size = kEntry<sh::CalcPrivateSize, Twelve, Shared(3, Video::AddAnswer)>;
    EXPECT_EQ(size(Device(), nullptr), 12u);
    video[3] = reinterpret_cast<ddi::DdiFunction>(&VideoCalls::Size);
    // AddAnswer sums both sizes: 12 + 20 = 32. With the faulting entry below, the sum falls back
    // to the driver's 12.
    EXPECT_EQ(size(Device(), nullptr), 32u);
    video[3] = reinterpret_cast<ddi::DdiFunction>(&VideoCalls::Faulting);
    EXPECT_EQ(size(Device(), nullptr), 12u);
    // A failing body does not reach the video DLL.
    kEntry<sh::CheckFormatSupport, NotImplemented, Shared(0)>(Device(), 29, &support);
    EXPECT_EQ(VideoCalls::formats, std::vector<std::uint32_t>{28});
    // The one report comes from the unimplemented body. The contained fault in the video entry is
    // therefore not reported.
    EXPECT_TRUE(Reports(Core::pfnSetErrorCb).size() == 1u);
    // The entries were written straight into the adapter's table, so they are taken out again
    // before the teardown.
    video[0] = video[3] = nullptr;
}

TEST_F(EntryBodies, TheFilledTablesRouteTheirUnbuiltBodiesAsTheFinishedOnesWill)
{
    runtime.CreateDevice(Version(0xC0050, 8));
    std::vector<ddi::DdiFunction> deviceCore, direct, bundle, queueTable;
    ASSERT_EQ(runtime.FillTable(0, deviceCore), S_OK);
    ASSERT_EQ(runtime.FillTable(1, direct, 0, 0), S_OK);
    // The last argument separates the two command-list tables: 0 fills the direct one above and 1
    // fills the bundle one.
    ASSERT_EQ(runtime.FillTable(1, bundle, 0, 1), S_OK);
    ASSERT_EQ(runtime.FillTable(2, queueTable), S_OK);

    // An unbuilt void body reports through the device as a built one does; a size body that fails
    // reports and answers 0.
    std::uint32_t support = 0;
    reinterpret_cast<ddi::Pfn<sh::DestroyMetaCommand>>(deviceCore[103])(Device(), {nullptr});
    EXPECT_EQ(reinterpret_cast<ddi::Pfn<sh::CalcPrivateSize>>(deviceCore[36])(Device(), nullptr), 0u);
    reinterpret_cast<ddi::Pfn<sh::SetPipelineStackSize>>(deviceCore[113])(Device(), {nullptr}, 64);
    // With a null device the creation returns its failure and adds no report. support only lends a
    // non-null address for the arguments.
    EXPECT_EQ(reinterpret_cast<ddi::Pfn<sh::CreateDescriptorHeap>>(deviceCore[43])(ddi::D3D12DDI_HDEVICE{nullptr},
                                                                                   &support, {nullptr}),
              E_INVALIDARG);
    // DestroyMetaCommand is built: its null driver handle reports E_INVALIDARG.
    EXPECT_EQ(Reports(Core::pfnSetErrorCb), (Reported{{RuntimeDevice(), std::uint32_t(E_INVALIDARG)},
                                                       {RuntimeDevice(), std::uint32_t(E_INVALIDARG)}}));

    // An unbuilt command-list slot's entry, as a table row holds it.
    kEntry<sh::ResolveQueryData, NotImplemented>(List(), {nullptr}, 0, 0, 1, {nullptr}, 0);
    reinterpret_cast<ddi::Pfn<sh::OmSetDepthBounds>>(direct[52])(List(), 0.0f, 1.0f);
    reinterpret_cast<ddi::Pfn<sh::DrawInstanced>>(bundle[2])(List(), 3, 1, 0, 0);
    // Only ResolveQueryData leaves a report. The depth-bounds and draw calls through the tables
    // must succeed on this list without adding one.
    EXPECT_EQ(Reports(Core::pfnSetCommandListErrorCb), (Reported{{RuntimeList(), std::uint32_t(E_NOTIMPL)}}));

    // A queue body reports through the queue's device (UpdateTileMappings, built: its null resource).
    reinterpret_cast<ddi::Pfn<sh::UpdateTileMappings>>(queueTable[3])(Queue(), {nullptr}, 0, nullptr, nullptr,
                                                                      {nullptr}, 0, nullptr, nullptr, nullptr, 0);
    // The log was not cleared, so this counts the two earlier device reports plus the one from
    // UpdateTileMappings.
    EXPECT_EQ(Reports(Core::pfnSetErrorCb).size(), 3u);
    EXPECT_EQ(Reports(Core::pfnSetErrorCb).back(), (std::pair{RuntimeDevice(), std::uint32_t(E_INVALIDARG)}));
}

TEST_F(EntryBodies, ThePlainSizeBodyAnswersTwelveWithADevice)
{
    runtime.CreateDevice(Version(0xC0002, 8));
    std::vector<ddi::DdiFunction> deviceCore;
    ASSERT_EQ(runtime.FillTable(0, deviceCore), S_OK);
    auto size = reinterpret_cast<ddi::Pfn<sh::CalcPrivateSize>>(deviceCore[3]);
    int args = 0;
    EXPECT_EQ(size(Device(), &args), 12u);
    // Without a device the size is 0, and unlike a failing body with a device this leaves no
    // report.
    EXPECT_EQ(size(ddi::D3D12DDI_HDEVICE{nullptr}, &args), 0u);
    EXPECT_TRUE(core.Calls().empty());
}

TEST(HandleLookup, NullHandleIsInvalidArgAndTheObjectIsTheFirstWord)
{
    int object = 0;
    void* memory[3] = {&object, nullptr, nullptr};
    // The memory holds a plain int, not a resource. That works because the lookup returns the
    // first word and only the address is compared.
    EXPECT_EQ(static_cast<void*>(VANTO::GetObjectFromHandle(ddi::D3D12DDI_HRESOURCE{memory})), &object);
    void* empty[3] = {};
    EXPECT_EQ(VANTO::GetObjectFromHandle(ddi::D3D12DDI_HRESOURCE{empty}), nullptr);
    try {
        VANTO::GetObjectFromHandle(ddi::D3D12DDI_HRESOURCE{nullptr});
        // Reached only if the lookup did not throw. Without it, a missing exception would let the
        // test pass unnoticed.
        FAIL() << "no exception";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), E_INVALIDARG);
    }
}

TEST(HandleLookup, TheHandleAccessorAnswers16BytesIntoTheObject)
{
    unsigned char object[32];
    void* memory[3] = {object, nullptr, nullptr};
    void* empty[3] = {};
    // The object's address is offset by 16 bytes, which stays inside the 32-byte array.
    EXPECT_EQ(HandleAccessor(memory), object + 16);
    // A null object must stay null and not become the address 16. A null handle is also accepted
    // here, whereas GetObjectFromHandle throws for it.
    EXPECT_EQ(HandleAccessor(empty), nullptr);
    EXPECT_EQ(HandleAccessor(nullptr), nullptr);
}

}  // namespace
}  // namespace entrytest

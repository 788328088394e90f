/*
 * Creates and destroys devices against a scripted runtime, kernel and core layer, then checks what
 * each step left in the handle memory, in the adapter and in the kernel double's live-object
 * counts. A test usually adjusts the adapter record, registry, module list or a callback answer
 * first, because creation reads these and a later change would come too late. CreateDevice and
 * Destroy then drive the entry points, and a teardown is judged by the live counts returning to
 * empty. Process-wide overrides, such as the module list and injected memory failures, outlive a
 * device, so the tests that set them also reset them.
 */
#include "DeviceFixture.h"

#include "entry/VideoDevicePart.h"
#include "entry/device/ContextPrivateData.h"
#include "pipeline/BufferChunkCursor.h"
#include "resources/memory/VirtualPagePool.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/VirtualMemory.h"
#include "platform/runtime/AdapterRegistry.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace test {
namespace {

using VANTO::Adapter;
using VANTO::Device;
namespace F = ddi::AdapterRecordField;
namespace K = ddi::KernelCallback;

// Adds helpers that look at a device from the runtime's side: the size it is asked to reserve and
// the raw handle memory. They go through the memory rather than the Device object, so they also
// work when creation failed or the device is already destroyed.
class DeviceCreationTest : public DeviceFixture {
protected:
    // Asks through the function table as the runtime would, with the newest interface, so the
    // answer varies with the adapter's enabled parts and not with the interface.
    std::size_t PrivateSize()
    {
        ddi::D3D12DDIARG_CREATEDEVICE_0003 args{};
        args.Interface = kNewestInterface;
        return runtime.Functions().pfnCalcPrivateDeviceSize(runtime.Handle(), &args);
    }

    // Compares each byte with the fill value the runtime double uses for fresh memory, so a single
    // early write by creation is enough to make it false.
    bool AllUntouched(rt::RuntimeDevice& device)
    {
        const auto& memory = device.Memory();
        return std::all_of(memory.begin(), memory.end(), [](std::uint8_t b) { return b == rt::RuntimeDevice::kUntouched; });
    }

    // Reads the pointer from the record at the start of the handle memory. That memory belongs to
    // the RuntimeDevice, so the read stays valid after Destroy, where the pointer is expected to
    // be null.
    static void* VideoPartOf(rt::RuntimeDevice& device)
    {
        return reinterpret_cast<VANTO::DeviceHandleRecord*>(device.Memory().data())->videoPart;
    }
};

// The size is a fixed 12 bytes plus one addend for each enabled part, and the parts do not
// influence each other's addend.
TEST_F(DeviceCreationTest, PrivateSizeAddsTheEnabledParts)
{
    struct Case {
        bool antiAliasing;
        bool sharpening;
        bool videoBit;
        std::size_t size;
    };
    // Both effects give 12 + 976 + 832 = 1820, and the video part's 4728 on top gives 6548.
    const Case cases[] = {
        {false, false, false, 12},
        {true, false, false, 12 + 976},
        {false, true, false, 12 + 832},
        {true, true, false, 1820},
        {true, true, true, 6548},
        {false, false, true, 12 + 4728},
    };
    OpenAdapter();
    Adapter& adapter = GetAdapter();
    // One adapter serves all the cases, so each pass sets all three switches and inherits nothing
    // from the pass before.
    for (const Case& c : cases) {
        adapter.InPlaceParts().antiAliasing = c.antiAliasing;
        adapter.InPlaceParts().sharpening = c.sharpening;
        // Clearing 0x40 alone takes the video part out of the sum; the other interface bits stay
        // set so that they cannot be the cause of a difference.
        adapter.Record().SetU32(F::InterfaceBits, c.videoBit ? ddi::kAllInterfaceBits : ddi::kAllInterfaceBits & ~0x40u);
        EXPECT_EQ(PrivateSize(), c.size) << c.antiAliasing << c.sharpening << c.videoBit;
    }
    // A failure answers 0, reported to no one.
    EXPECT_EQ(runtime.Functions().pfnCalcPrivateDeviceSize(ddi::D3D12DDI_HADAPTER{nullptr}, nullptr), 0u);
}

// Each case leaves no device, no allocation, no paging queue and no layout object behind.
TEST_F(DeviceCreationTest, FailuresLeaveNothingBehind)
{
    struct Case {
        const char* name;
        std::uint32_t interface;
        std::uint32_t addressingWord;
        bool withoutEscape;
        bool withoutKernelTable;
        bool withoutCoreTable;
        VANTO::HRESULT pagingQueueAnswer;
        VANTO::HRESULT expected;
        // True where creation has to stop before the paging-queue callback and before its first
        // write to the handle memory. False where it gets further, so the record has been written
        // and must hold a null device.
        bool beforeAnyAllocation;
    };
    // Bit 20 of the addressing word selects GPU virtual addressing. The cases that also set bit 0
    // ask for escapes, which makes the escape callback a requirement.
    const std::uint32_t gpuVa = 1u << 20;
    const VANTO::HRESULT pagingFailure = VANTO::MakeHr(0x887A0005u);
    const Case cases[] = {
        {"interface outside 12.x", 0xD0002, gpuVa, false, false, false, VANTO::S_OK, VANTO::E_INVALIDARG, true},
        {"no translation-table mode", kNewestInterface, 0, false, false, false, VANTO::S_OK, VANTO::E_INVALIDARG, false},
        {"paging queue refused", kNewestInterface, gpuVa, false, false, false, pagingFailure, pagingFailure, false},
        {"escapes wanted without an escape callback", kNewestInterface, gpuVa | 1, true, false, false, VANTO::S_OK,
         VANTO::E_FAIL, true},
        {"no kernel callback table", kNewestInterface, gpuVa | 1, false, true, false, VANTO::S_OK, VANTO::E_INVALIDARG,
         true},
        {"no core-layer callback table", kNewestInterface, gpuVa, false, false, true, VANTO::S_OK, VANTO::E_INVALIDARG,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenAdapter();
        // Taken before the attempt, because the adapter keeps the version of the last accepted
        // device and the comparison below needs the earlier value.
        const std::uint64_t versionBefore = GetAdapter().InterfaceVersion();
        GetAdapter().Record().SetU32(F::AddressingWord, c.addressingWord);
        // The answer is scripted for one call, so it does not leak into the next case's creation.
        if (c.pagingQueueAnswer != VANTO::S_OK) {
            host.kernel.AnswerOnce(K::pfnCreatePagingQueueCb, c.pagingQueueAnswer);
        }
        const int layoutsBefore = LiveLayouts();
        rt::RuntimeDevice device(host, c.interface);
        // Works on a copy of the callback table: clearing the entry in the host's own table would
        // take the escape callback away from the later cases too. The copy lives until the end of
        // the pass, past the last use of the device arguments.
        ddi::D3DDDI_DEVICECALLBACKS escapeless = *host.kernel.Table();
        escapeless.Entries[K::pfnEscapeCb] = nullptr;
        if (c.withoutEscape) {
            device.Args().pKTCallbacks = &escapeless;
        }
        if (c.withoutKernelTable) {
            device.Args().pKTCallbacks = nullptr;
        }
        if (c.withoutCoreTable) {
            device.Args().p12UMCallbacks = nullptr;
        }
        EXPECT_EQ(device.Create(), c.expected);
        // The two outcomes need different checks: an early stop leaves the fill bytes in place, so
        // reading a record out of them would yield a meaningless pointer, while a late stop has
        // written a record whose device is null.
        if (c.beforeAnyAllocation) {
            EXPECT_EQ(host.kernel.CallCount(K::pfnCreatePagingQueueCb), 0u);
            EXPECT_TRUE(AllUntouched(device)) << "the handle memory was written";
        } else {
            EXPECT_EQ(reinterpret_cast<VANTO::DeviceHandleRecord*>(device.Memory().data())->device, nullptr);
        }
        // The interface's upper half is the major version: 0xD0002 >> 16 is 13, so that case is
        // rejected, while the newest interface gives 12 and may update the adapter.
        if (c.interface >> 16 != 12) {
            EXPECT_EQ(GetAdapter().InterfaceVersion(), versionBefore) << "a rejected version was kept";
        }
        EXPECT_EQ(host.kmd.Live(), rt::LiveCounts{});
        EXPECT_EQ(LiveLayouts(), layoutsBefore);
        if (!c.beforeAnyAllocation) {
            // The runtime may still destroy it: nothing happens.
            runtime.Functions().pfnDestroyDevice(device.Handle());
            // The failure travels in the return value of the creation alone; destroying the failed
            // device must not raise an error through the core layer either.
            EXPECT_EQ(host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetErrorCb), 0u);
        }
        // Each pass opens the adapter anew, so it has to close here, and the recorded calls are
        // cleared because the next early-stop case expects a paging-queue count of zero.
        ASSERT_EQ(runtime.Close(), VANTO::S_OK);
        host.kernel.ClearCalls();
    }
}

TEST_F(DeviceCreationTest, RejectedVersionLeavesTheAdapterVersionOfTheLastDevice)
{
    auto first = CreateDevice(0xC0046);
    // The upper 32 bits hold the interface of the last device created, here 0xC0046. A refused
    // interface must leave the whole 64-bit value as it was.
    const std::uint64_t negotiated = GetAdapter().InterfaceVersion();
    EXPECT_EQ(negotiated >> 32, 0xC0046u);
    auto rejected = CreateDevice(0xD0002, VANTO::E_INVALIDARG);
    EXPECT_EQ(GetAdapter().InterfaceVersion(), negotiated);
}

// The part appears when the interface is at least 0xC001E: 0xC001D gets a null pointer and no
// trace registration, one step later both are there. Destroying the device clears the pointer and
// ends the registration.
TEST_F(DeviceCreationTest, VideoPartFromInterface001E)
{
    auto older = CreateDevice(0xC001D);
    EXPECT_EQ(VideoPartOf(*older), nullptr);
    EXPECT_FALSE(VANTO::CurrentVideoTraceState().registered);

    auto device = CreateDevice(0xC001E);
    auto* part = static_cast<VANTO::VideoDevicePart*>(VideoPartOf(*device));
    ASSERT_NE(part, nullptr);
    // The part sits inside memory the runtime supplied, so its 16-byte alignment has to be
    // produced by creation and is checked on the address itself.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(part) % 16, 0u);
    EXPECT_EQ(part->HandleMemory(), device->Memory().data());
    EXPECT_EQ(part->Values().interface, 0xC001Eu);
    EXPECT_FALSE(part->HevcDisabled() || part->Vp9Disabled() || part->Av1Disabled());
    EXPECT_EQ(part->Setting(), 0u);
    EXPECT_TRUE(VANTO::CurrentVideoTraceState().registered);

    device->Destroy();
    EXPECT_EQ(VideoPartOf(*device), nullptr);
    EXPECT_FALSE(VANTO::CurrentVideoTraceState().registered);
    // The older device has no part: its destruction looks for none.
    older->Destroy();

    // The part goes by the device's own interface, also while the adapter holds an older device's.
    auto newer = CreateDevice(0xC001E);
    // Creating the older interface second makes the adapter's version 0xC001D while the newer
    // device is alive. If teardown consulted the adapter, it would skip the newer device's part
    // and leave its registration behind.
    auto oldest = CreateDevice(0xC001D);
    ASSERT_EQ(GetAdapter().InterfaceVersion() >> 32, 0xC001Du);
    newer->Destroy();
    EXPECT_EQ(VideoPartOf(*newer), nullptr);
    EXPECT_FALSE(VANTO::CurrentVideoTraceState().registered);
    oldest->Destroy();
    EXPECT_EQ(host.kmd.Live(), rt::LiveCounts{});
}

// S_FALSE from the paging-queue callback is a success: the device lives on the queue it got.
TEST_F(DeviceCreationTest, APagingQueueAnsweredWithSFalseServesTheDevice)
{
    // The handler makes a real queue in the kernel double and changes just the success code, so
    // the live counts can show that the device both uses the queue and gives it back. A failure is
    // passed on unchanged.
    host.kernel.SetHandler(K::pfnCreatePagingQueueCb, [this](const rt::CallbackCall& call) -> VANTO::HRESULT {
        auto* args = call.Block<ddi::D3DDDI_CREATEPAGINGQUEUE>();
        const VANTO::HRESULT hr = args != nullptr ? host.kmd.CreatePagingQueue(*args) : VANTO::E_INVALIDARG;
        return hr == VANTO::S_OK ? VANTO::S_FALSE : hr;
    });
    auto device = CreateDevice(kNewestInterface, VANTO::S_OK);
    ASSERT_NE(reinterpret_cast<VANTO::DeviceHandleRecord*>(device->Memory().data())->device, nullptr);
    Device& d = DeviceOf(*device);
    EXPECT_NE(d.PagingQueue().handle, 0u);
    EXPECT_EQ(host.kmd.Live().pagingQueues, 1u);
    device->Destroy();
    EXPECT_EQ(host.kmd.Live(), rt::LiveCounts{});
}

// A layout library that answers no address-range table of its own leaves the adapter's.
TEST_F(DeviceCreationTest, ALayoutLibraryWithoutAnAddressRangeTableLeavesTheAdapters)
{
    OpenAdapter();
    // A copy is needed because the record's table is the very memory a layout library's answer
    // could replace; comparing against a pointer into it would compare the table with itself.
    std::array<std::uint8_t, VANTO::kGpuAddressRangeTableBytes> before{};
    std::memcpy(before.data(), GetAdapter().Record().At(F::AddressRanges), before.size());
    AnswerNoAddressRanges(true);
    auto device = CreateDevice();
    // The switch is turned back right after creation, before the assertions, so that a failed
    // ASSERT cannot leave it on for other tests.
    AnswerNoAddressRanges(false);
    ASSERT_NE(reinterpret_cast<VANTO::DeviceHandleRecord*>(device->Memory().data())->device, nullptr);
    EXPECT_EQ(std::memcmp(GetAdapter().Record().At(F::AddressRanges), before.data(), before.size()), 0);
    EXPECT_EQ(DeviceOf(*device).Memory().AddressRange(6).base, platform::runtime::Ryl9AddressRanges()[6].base);
    device->Destroy();
    EXPECT_EQ(host.kmd.Live(), rt::LiveCounts{});
}

// Device 0xC001E has a video part but does not consult the registry, while 0xC0028 asks once for
// each of three switches. A value of 1 disables its codec, 0x100 has a low byte of 0 and does not,
// and a value that is not set leaves the codec enabled.
TEST_F(DeviceCreationTest, CodecSwitchesComeFromTheAdapterKeyFrom0028)
{
    rt::SetAdapterRegistryDword("DisableVp9Codec", 1);
    rt::SetAdapterRegistryDword("DisableAv1Codec", 0x100);   // the low byte counts
    auto before = CreateDevice(0xC001E);
    // Checked between the two creations, because the three queries expected below must all come
    // from the second device.
    EXPECT_EQ(host.adapterCallbacks.CallCount(ddi::AdapterCallback::QueryAdapterInfo), 0u);
    auto device = CreateDevice(0xC0028);
    auto* part = static_cast<VANTO::VideoDevicePart*>(VideoPartOf(*device));
    EXPECT_FALSE(part->HevcDisabled());
    EXPECT_TRUE(part->Vp9Disabled());
    EXPECT_FALSE(part->Av1Disabled());
    const auto queries = host.adapterCallbacks.Calls(ddi::AdapterCallback::QueryAdapterInfo);
    ASSERT_EQ(queries.size(), 3u);
    // The runtime's adapter handle, as the adapter record holds it.
    EXPECT_EQ(queries[0].First(), GetAdapter().Record().U32(F::RuntimeAdapterHandle));
}

// Preset i takes component c from bit c of i, so preset 5, binary 0101, is 1, 0, 1, 0. The presets
// stand 64 bytes apart though a colour fills just 16.
TEST_F(DeviceCreationTest, BorderColourBlockHoldsTheSixteenPresets)
{
    auto device = CreateDevice();
    VANTO::BorderColorCache& cache = DeviceOf(*device).BorderColors();
    // The buffer starts with an empty node; the first reservation moved it to one with memory.
    VANTO::CommandBufferNode* block = cache.Buffer().Current();
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(block->HasMemory());
    // The last preset starts at 15 * 64 = 960 and ends at 976; the write position stays there, and
    // the next colour is aligned up to 1024.
    EXPECT_EQ(cache.Buffer().WriteOffset(*block), 15 * 64 + 16);
    for (unsigned i = 0; i < 16; ++i) {
        float color[4];
        std::memcpy(color, block->Cpu() + 64 * i, sizeof color);
        for (unsigned c = 0; c < 4; ++c) {
            EXPECT_EQ(color[c], float((i >> c) & 1)) << "colour " << i << " component " << c;
        }
    }
    float five[4];
    std::memcpy(five, block->Cpu() + 64 * 5, sizeof five);
    EXPECT_EQ(std::vector<float>(five, five + 4), (std::vector<float>{1, 0, 1, 0}));

    // The presets are no entries: an equal colour gets its own slot after them, then is found again.
    const VANTO::BorderColor black{0, 0, 0, 0x3F800000};
    const std::uint64_t address = cache.FindOrAdd(black);
    EXPECT_EQ(address, block->GpuAddress() + 16 * 64);
    EXPECT_EQ(cache.FindOrAdd(black), address);
    // Equal to black as floats but not as bits. The entry match goes by bits, so negative zero
    // gets the next slot, 64 bytes further on, and the count rises to 2.
    const VANTO::BorderColor negativeZero{0x80000000, 0, 0, 0x3F800000};
    EXPECT_EQ(cache.FindOrAdd(negativeZero), address + 64);
    EXPECT_EQ(cache.EntryCount(), 2u);
    // The static-sampler heap holds nothing yet.
    EXPECT_FALSE(DeviceOf(*device).SamplerStates().Buffer().Current()->HasMemory());
}

// Pins the state of a fresh device in GPU virtual address mode. Interface 0xC0032 is chosen below
// the 0xC003C limit, so that the older compile path shows as on.
TEST_F(DeviceCreationTest, MembersAsCreated)
{
    auto device = CreateDevice(0xC0032);
    Device& d = DeviceOf(*device);
    EXPECT_EQ(d.HandleMemory(), device->Memory().data());
    EXPECT_EQ(d.GetMemoryMode(), VANTO::MemoryMode::GpuVirtualAddress);
    EXPECT_EQ(d.Memory().oneKindPagePool, nullptr);
    EXPECT_EQ(d.BackgroundMode(), 3u);
    EXPECT_EQ(d.DrawLimit(0), 1000u);
    EXPECT_EQ(d.DrawLimit(5), 0xFFFFFFFFu);
    EXPECT_EQ(d.StateKeyedEntryLimit(), 16u);
    EXPECT_TRUE(d.LegacyCompile()) << "interfaces below 0xC003C compile the older way";
    EXPECT_EQ(d.Encoders().Size(), 8u);
    // The kinds are not contiguous: 6 to 12 have no encoder, so the eight are looked up by kind
    // and not by index.
    for (std::uint32_t kind : {0u, 1u, 2u, 3u, 4u, 5u, 13u, 14u}) {
        ASSERT_NE(d.Encoders().Find(kind), nullptr);
        EXPECT_EQ(d.Encoders().Find(kind)->device, &d);
    }
    EXPECT_EQ(d.BufferSet().Buffer().size, 4096u);
    EXPECT_EQ(d.BufferSet().GpuAddress(), d.BufferSet().Buffer().gpuAddress);
    EXPECT_FALSE(d.SystemRoutine().Installed());
    EXPECT_EQ(d.SystemRoutine().FlushTemplate()[0], 0x7A000004u);
    EXPECT_EQ(d.SystemRoutine().FlushTemplate()[1], 0u);
    EXPECT_EQ(d.SystemRoutine().RoutineAddressTemplate()[0], 0x61020001u);
    EXPECT_EQ(d.SystemRoutine().ScratchAddressTemplate()[0], 0x61040001u);
    EXPECT_EQ(d.CommandListSetup().InternalBuffer().Capacity(), 4096u);
    EXPECT_EQ(d.CommandListSetup().ComputeTemplate().pipeline, VANTO::HardwarePipeline::Compute);
    EXPECT_EQ(d.InPlacePartA(), nullptr);
    EXPECT_EQ(d.TranslationTables() != nullptr, true);

    auto newer = CreateDevice(kNewestInterface);
    EXPECT_FALSE(DeviceOf(*newer).LegacyCompile());
    // The profile switch overrides the interface: the newest one, which has just reported false,
    // now compiles the older way. It must be set before creation to reach the new device.
    GetAdapter().AppProfile().workaround6.enabled = true;
    auto switched = CreateDevice(kNewestInterface);
    EXPECT_TRUE(DeviceOf(*switched).LegacyCompile());
}

TEST_F(DeviceCreationTest, CpuPageModeReservesBothPagePoolsAndGivesThemBack)
{
    // Bit 21 without bit 20 selects CPU page mode, and it goes into the runtime's record before
    // the adapter is opened.
    runtime.Record().Set32(F::AddressingWord, 1u << 21);
    auto device = CreateDevice();
    Device& d = DeviceOf(*device);
    EXPECT_EQ(d.GetMemoryMode(), VANTO::MemoryMode::CpuPage);
    ASSERT_NE(d.Memory().oneKindPagePool, nullptr);
    ASSERT_NE(d.Memory().twoKindPagePool, nullptr);
    // The window base is the pool's low 32 bits sign-extended to 64: a base of 0x80000000 would
    // give 0xFFFFFFFF80000000, while one below that keeps its value. A plain widening would miss
    // the first kind.
    EXPECT_EQ(d.FirstRangePool(3).WindowBase(), std::uint64_t(std::int32_t(d.Memory().oneKindPagePool->Base())));
    device->Destroy();
    EXPECT_EQ(host.kmd.Live(), rt::LiveCounts{});
}

// A page pool whose pages cannot be committed hands out none: the first chunk the device takes fails
// its creation, which leaves nothing behind.
TEST_F(DeviceCreationTest, CpuPageModeWithoutCommittablePagesFailsCreation)
{
    runtime.Record().Set32(F::AddressingWord, 1u << 21);
    OpenAdapter();
    // Counted after the adapter is open, so the baseline includes anything the adapter itself
    // reserved and the later comparison covers the device alone.
    const int reservations = platform::LiveReservations();
    const int layoutsBefore = LiveLayouts();
    // Reserving address space still works and committing pages does not, so creation fails with
    // both pools already reserved and has to unwind them.
    platform::InjectMemoryFailure(platform::MemoryOp::Commit, platform::ERROR_NOT_ENOUGH_MEMORY);
    auto device = CreateDevice(kNewestInterface, VANTO::E_OUTOFMEMORY);
    platform::ClearMemoryFailures();
    EXPECT_EQ(reinterpret_cast<VANTO::DeviceHandleRecord*>(device->Memory().data())->device, nullptr);
    EXPECT_EQ(host.kmd.Live(), rt::LiveCounts{});
    EXPECT_EQ(LiveLayouts(), layoutsBefore);
    EXPECT_EQ(platform::LiveReservations(), reservations) << "both page pools are given back";
    EXPECT_EQ(host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetErrorCb), 0u);
}

// Pools 1 to 4 share one window, that of range 6. The range's end is exclusive, so the size is end
// minus base with nothing added.
TEST_F(DeviceCreationTest, FirstRangePoolsUseRangeSixInGpuVirtualAddressMode)
{
    auto device = CreateDevice();
    Device& d = DeviceOf(*device);
    const rt::AddressRange range6 = rt::Ryl9AddressRanges()[6];
    for (unsigned pool = 1; pool <= 4; ++pool) {
        EXPECT_EQ(d.FirstRangePool(pool).WindowBase(), range6.base);
        EXPECT_EQ(d.FirstRangePool(pool).WindowSize(), range6.end - range6.base);
    }
    EXPECT_EQ(d.WindowlessPool(1).Parameter(), 49u);
    EXPECT_EQ(d.WindowlessPool(4).Parameter(), 21u);
}

// The first list lacks dwmredir.dll and is refused although the other two are present. The second
// is complete and spells one name in capitals, so the comparison ignores case.
TEST_F(DeviceCreationTest, CompositorNeedsAllThreeModules)
{
    platform::SetProcessModuleList({u"app.exe", u"dwm.exe", u"dwmcore.dll"});
    EXPECT_FALSE(VANTO::IsCompositorProcess());
    platform::SetProcessModuleList({u"dwm.exe", u"dwmredir.dll", u"DWMCORE.DLL"});
    EXPECT_TRUE(VANTO::IsCompositorProcess());
    platform::ResetProcessIdentityOverrides();
}

// The first device shows that no context is made by default. The second gets exactly one, created
// and destroyed again within CreateDevice, which is why the live count is already zero while the
// device exists.
TEST_F(DeviceCreationTest, NotificationContextOnlyWhenTheProfileAsks)
{
    auto quiet = CreateDevice();
    EXPECT_EQ(host.kernel.CallCount(K::pfnCreateContextVirtualCb), 0u);

    // The alternate workaround is exercised with the compositor's modules loaded and bit 21 of the
    // queue word set; all three are in place before the second creation.
    platform::SetProcessModuleList({u"dwm.exe", u"dwmredir.dll", u"dwmcore.dll"});
    GetAdapter().AppProfile().workaround3Alternate = true;
    GetAdapter().Record().SetU32(F::QueueWord, 1u << 21);
    auto device = CreateDevice();
    const auto creates = host.kernel.Calls(K::pfnCreateContextVirtualCb);
    ASSERT_EQ(creates.size(), 1u);
    const auto create = creates[0].BlockAs<ddi::D3DDDICB_CREATECONTEXTVIRTUAL>();
    EXPECT_EQ(create.NodeOrdinal, 0u);
    EXPECT_EQ(create.EngineAffinity, 1u);
    EXPECT_EQ(create.Flags, 0x11u);
    EXPECT_EQ(create.PrivateDriverDataSize, 96u);
    // The private data as the kernel driver received it.
    const auto contexts = host.kernel.Calls(K::pfnDestroyContextCb);
    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_EQ(host.kmd.Live().contexts, 0u);
    platform::ResetProcessIdentityOverrides();

    const VANTO::ContextPrivateData data = VANTO::MakeNotificationPrivateData();
    EXPECT_EQ(data.compositor, 0u);
    EXPECT_EQ(data.one36, 1u);
    EXPECT_EQ(data.notification, 1u);
    EXPECT_EQ(data.seven84, 7u);
}

// The built-in workarounds switch the notification on for an application they know (id 66); the kernel
// driver gets the context with private byte 69 set. The test program itself is no known application, so
// its devices send none (NotificationContextOnlyWhenTheProfileAsks).
TEST_F(DeviceCreationTest, AKnownApplicationsWorkaroundSendsTheNotificationContext)
{
    platform::SetExecutablePath(u"C:\\Tools\\DummyPageValidation.exe");
    std::vector<std::uint8_t> seen;
    // Copies the private bytes during the callback, since the pointer belongs to the caller's
    // block and need not be valid once the call returns.
    host.kernel.SetHandler(K::pfnCreateContextVirtualCb, [&](const rt::CallbackCall& call) {
        const auto* create = call.Block<ddi::D3DDDICB_CREATECONTEXTVIRTUAL>();
        const auto* bytes = static_cast<const std::uint8_t*>(create->pPrivateDriverData);
        seen.assign(bytes, bytes + create->PrivateDriverDataSize);
        return VANTO::S_OK;
    });
    auto device = CreateDevice();
    EXPECT_TRUE(GetAdapter().AppProfile().workaround3.enabled);
    ASSERT_EQ(seen.size(), 96u);
    EXPECT_EQ(seen[69], 1u);
    platform::ResetProcessIdentityOverrides();
}

// The notification is optional: neither a failure nor S_FALSE may fail the device. Unlike the
// paging queue, S_FALSE here does not count as a context made, so no destroy call may follow it.
TEST_F(DeviceCreationTest, NotificationResultsFailNoDevice)
{
    OpenAdapter();
    GetAdapter().AppProfile().workaround3.enabled = true;
    host.kernel.AnswerOnce(K::pfnCreateContextVirtualCb, VANTO::S_FALSE);
    auto device = CreateDevice(kNewestInterface, VANTO::S_OK);
    host.kernel.AnswerOnce(K::pfnCreateContextVirtualCb, VANTO::E_FAIL);
    auto second = CreateDevice(kNewestInterface, VANTO::S_OK);
    EXPECT_EQ(host.kernel.CallCount(K::pfnDestroyContextCb), 0u) << "no context was made";
}

// The loaded modules are examined during creation and the answer is kept per device, so the list
// has to be set before each CreateDevice.
TEST_F(DeviceCreationTest, NineOnTwelveIsSeenAtCreation)
{
    platform::SetProcessModuleList({u"app.exe", u"d3d9on12.dll"});
    auto device = CreateDevice();
    EXPECT_TRUE(DeviceOf(*device).D3d9On12Loaded());
    platform::ResetProcessIdentityOverrides();
    platform::SetProcessModuleList({u"app.exe"});
    auto plain = CreateDevice();
    EXPECT_FALSE(DeviceOf(*plain).D3d9On12Loaded());
    platform::ResetProcessIdentityOverrides();
}

// The hooks are plain function pointers and cannot capture, so their counts live at namespace
// scope. Nothing sets them back to zero, so another test that enables these hooks has to allow for
// earlier counts.
int created = 0;
int destroyed = 0;
void VANTO_FASTCALL CountCreated(Device*) { ++created; }
void VANTO_FASTCALL CountDestroyed(Device*) { ++destroyed; }

// The teardown tells the tool and destroys the fences its own queues left in the adapter's map; the
// fence of another device's queue stays.
TEST_F(DeviceCreationTest, InstrumentationHooksAndTheDevicesQueueFences)
{
    OpenAdapter();
    VANTO::InstrumentationBridge& bridge = GetAdapter().Instrumentation();
    // Enabled before the device exists, because the creation hook fires during CreateDevice.
    bridge.Enable(&CountCreated, &CountDestroyed);
    auto device = CreateDevice();
    EXPECT_EQ(created, 1);
    EXPECT_EQ(destroyed, 0);
    const auto makeFence = [&] {
        ddi::D3DDDICB_CREATESYNCHRONIZATIONOBJECT2 sync{};
        sync.Info.Type = ddi::kSyncObjectMonitoredFence;
        EXPECT_EQ(host.kmd.CreateSynchronizationObject(sync), VANTO::S_OK);
        return sync.hSyncObject;
    };
    // Serves purely as an address that differs from the device's own; it points at the bridge, not
    // at a Device, and must not be dereferenced.
    const Device* other = reinterpret_cast<const Device*>(&bridge);
    bridge.QueueFences()[1] = {makeFence(), nullptr, 1, &DeviceOf(*device)};
    bridge.QueueFences()[2] = {makeFence(), nullptr, 1, other};
    device->Destroy();
    EXPECT_EQ(destroyed, 1);
    // Asserted rather than expected, because the next lines dereference begin(), which is invalid
    // on an empty map.
    ASSERT_EQ(bridge.QueueFences().size(), 1u);
    EXPECT_EQ(bridge.QueueFences().begin()->second.device, other);
    EXPECT_EQ(host.kmd.Live().syncObjects, 1u);
    // The surviving fence has no device to destroy it, so the test does so itself and then empties
    // the map, which would otherwise keep a dead handle.
    const ddi::D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT destroy{bridge.QueueFences().begin()->second.handle};
    EXPECT_EQ(host.kmd.DestroySynchronizationObject(destroy), VANTO::S_OK);
    bridge.QueueFences().clear();
}

// A range covers its start up to but not including start plus size: 0x10000 with 0x1000 holds
// 0x10FFF and not 0x11000.
TEST_F(DeviceCreationTest, HeapRangesFindTheHeapHoldingAnAddress)
{
    VANTO::HeapRangeMap ranges;
    VANTO::BufferChunk a;
    a.allocation = 1;
    VANTO::BufferChunk b;
    b.allocation = 2;
    ranges.Insert(0x10000, a, 0x1000);
    ranges.Insert(0x20000, b, 0x2000);
    struct Case {
        std::uint64_t address;
        std::uint32_t allocation;   // 0: none
    };
    for (const Case& c : {Case{0x10000, 1}, Case{0x10FFF, 1}, Case{0x11000, 0}, Case{0xFFFF, 0}, Case{0x21FFF, 2},
                          Case{0x22000, 0}}) {
        // A fresh chunk for each address, so that a miss is seen to leave allocation at 0 and not
        // at the previous hit's value.
        VANTO::BufferChunk found;
        std::uint64_t size = 0;
        EXPECT_EQ(ranges.Find(c.address, found, size), c.allocation != 0) << std::hex << c.address;
        EXPECT_EQ(found.allocation, c.allocation);
    }
    ranges.Remove(0x20000);
    VANTO::BufferChunk found;
    std::uint64_t size = 0;
    EXPECT_FALSE(ranges.Find(0x20000, found, size));
}

// Auxiliary buffers are cached by key: asking twice for 7 gives the same chunk, and a size of 0
// gives an empty one, so three requests cost one allocation.
TEST_F(DeviceCreationTest, AuxiliaryAndDebugBuffersGoBackWithTheDevice)
{
    auto device = CreateDevice();
    Device& d = DeviceOf(*device);
    const std::size_t baseline = host.kmd.Live().allocations;
    const VANTO::BufferChunk first = d.AuxiliaryBuffers().Get(7, 8192);
    EXPECT_TRUE(d.AuxiliaryBuffers().Get(7, 8192).Equals(first));
    EXPECT_TRUE(d.AuxiliaryBuffers().Get(8, 0).Empty());
    EXPECT_EQ(host.kmd.Live().allocations, baseline + 1);

    auto& debug = d.DebugBuffers();
    const auto kept = debug.Allocate(4096);
    const auto freed = debug.Allocate(8192);
    EXPECT_NE(kept.cpuAddress, nullptr);
    debug.Free(freed);
    EXPECT_EQ(debug.Count(), 1u);
    // One allocation is the auxiliary buffer and one the debug buffer still held; the freed one
    // went back at once. The test never frees the held one, which leaves it to the device's
    // destruction.
    EXPECT_EQ(host.kmd.Live().allocations, baseline + 2);
    device->Destroy();
    EXPECT_EQ(host.kmd.Live(), rt::LiveCounts{});
}

// The addressing and engine words are the same for both devices, so the render core code, 11
// against 12, is what decides. The count is cumulative across tests and is therefore compared with
// the value taken at the start.
TEST_F(DeviceCreationTest, EscapeRegistrationOnlyFromRenderCoreTwelve)
{
    const int before = StandInCount(platform::siblings::layout::kEscapeRegistrationsEntry);
    runtime.Record().Set32(F::AddressingWord, (1u << 20) | (1u << 1) | 1u);   // bit 1: no escapes of its own
    runtime.Record().Set32(F::EngineWord, 1u << 31);
    runtime.Record().Set32(F::RenderCoreCode, 11);
    auto older = CreateDevice();
    EXPECT_EQ(StandInCount(platform::siblings::layout::kEscapeRegistrationsEntry), before);
    // The adapter is open by now, so the change goes into its own record and not into the
    // runtime's.
    GetAdapter().Record().SetU32(F::RenderCoreCode, 12);
    auto device = CreateDevice();
    EXPECT_EQ(StandInCount(platform::siblings::layout::kEscapeRegistrationsEntry), before + 1);
}

// An enable notification stores its level and keywords in the shared trace state, and a disable
// brings the level back to 0.
TEST_F(DeviceCreationTest, VideoTraceProviderFollowsItsEnableNotifications)
{
    auto device = CreateDevice();
    platform::NotifyTraceProvider(VANTO::kVideoTraceProvider, true, 4, 0xF0);
    EXPECT_EQ(VANTO::CurrentVideoTraceState().level, 4u);
    EXPECT_EQ(VANTO::CurrentVideoTraceState().keywords, 0xF0u);
    platform::NotifyTraceProvider(VANTO::kVideoTraceProvider, false, 0, 0);
    EXPECT_EQ(VANTO::CurrentVideoTraceState().level, 0u);
    // A later device's part takes the registration over; any destruction ends it.
    auto second = CreateDevice();
    // Two devices have a part, yet there is a single registration, because the trace state is
    // shared by the process and not held per device.
    EXPECT_EQ(platform::LiveTraceRegistrations(), 1);
    device->Destroy();
    EXPECT_EQ(platform::LiveTraceRegistrations(), 0);
}

// A reservation starts at the next multiple of 64 and moves the used mark past its size plus 512
// bytes: 0 + 100 + 512 = 612.
TEST_F(DeviceCreationTest, KernelHeapCursorPlacesAt64WithRoomBehind)
{
    VANTO::BufferChunkCursor cursor;
    cursor.chunk.gpuAddress = 0x10000;
    cursor.chunk.size = 0x3000;
    cursor.capacity = cursor.capacityCopy = 0x3000;
    EXPECT_EQ(cursor.ReserveAligned(nullptr, 100).offset, 0u);
    EXPECT_EQ(cursor.used, 612u);
    const VANTO::CursorReservation second = cursor.ReserveAligned(nullptr, 10);
    // The mark of 612 is rounded up to 640, and the GPU address is the chunk's base plus that
    // offset.
    EXPECT_EQ(second.offset, 640u);
    EXPECT_EQ(second.gpuAddress, 0x10000u + 640);
    EXPECT_EQ(second.cpuAddress, nullptr) << "a heap without a CPU base";
}

}  // namespace
}  // namespace test

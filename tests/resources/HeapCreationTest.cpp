// Heap and resource creation and destruction through the device-core entries: private sizes, the
// committed, placed, reserved and extension-heap kinds, the description overrides and bad input.
#include "ResourceFixture.h"

#include "entry/device/ThreadRequests.h"
#include "platform/kernel/VirtualMemory.h"
#include "resources/ExtensionHeap.h"
#include "resources/HeapResourceBodies.h"
#include "resources/ResourceInfo.h"

namespace restest {
namespace {

using VANTO::Resource;

// The video DLL's answer to the size queries, and a count of its creation calls.
std::uint64_t g_videoSizes = 0;
int g_videoCreates = 0;
// This goes into a driver table as a bare function pointer and has no test object to consult, so
// its answer comes from a global.
std::uint64_t VANTO_STDCALL VideoSizes(ddi::D3D12DDI_HDEVICE, const void*, const void*,
                                       ddi::D3D12DDI_HPROTECTEDRESOURCESESSION)
{
    return g_videoSizes;
}
std::uint64_t VANTO_STDCALL VideoOpenedSizes(ddi::D3D12DDI_HDEVICE, const void*, ddi::D3D12DDI_HPROTECTEDRESOURCESESSION)
{
    return g_videoSizes;
}
HRESULT VANTO_STDCALL VideoCreate(ddi::D3D12DDI_HDEVICE, const void*, ddi::D3D12DDI_HHEAP, ddi::D3D10DDI_HRTRESOURCE,
                                  const void*, const void*, ddi::D3D12DDI_HPROTECTEDRESOURCESESSION,
                                  ddi::D3D12DDI_HRESOURCE)
{
    ++g_videoCreates;
    return E_FAIL;   // ignored
}

// The heap's private size is the low half of the pair and the resource's the high half:
// 0x0000015C0000000C means 12 and 348 bytes.
std::uint32_t Low(std::uint64_t pair) { return static_cast<std::uint32_t>(pair); }
std::uint32_t High(std::uint64_t pair) { return static_cast<std::uint32_t>(pair >> 32); }

// Opens a device for each test and resets the globals, which would otherwise carry counts from one
// test into the next.
class HeapCreation : public ResourceFixture {
protected:
    void SetUp() override
    {
        Open();
        g_videoSizes = 0;
        g_videoCreates = 0;
    }
    void TearDown() override
    {
        // Both slots are emptied before the base class tears down, so the test's functions do not
        // stay in the adapter's table.
        SetVideo(59, nullptr);
        SetVideo(60, nullptr);
        ResourceFixture::TearDown();
    }
    std::uint64_t Sizes(const void* heap, const void* resource)
    {
        return Call<sh::CalcPrivateHeapAndResourceSizes>(59, heap, resource,
                                                         ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{nullptr});
    }
    void SetVideo(unsigned slot, const void* entry)
    {
        // A null entry empties the slot. The casts are needed because the slot holds a generic
        // function pointer while the tests pass object or null pointers.
        Adapter().DdiTables().videoDeviceCore[slot] = reinterpret_cast<ddi::DdiFunction>(const_cast<void*>(entry));
    }
};

TEST_F(HeapCreation, PrivateSizesCountTheInPlacePartsAPresentedResourceGets)
{
    struct Case {
        const char* what;
        Passes passes;
        bool primary;
        std::uint32_t samples;
        std::uint32_t resourceSize;
    };
    // The bare resource needs 12 bytes, the first pass adds 208 and the third switch adds 128,
    // which makes 348 with both. With four samples the 128 is never added, and the 208 only when
    // the second switch lets the pass replace multisampling.
    const Case cases[] = {
        {"no pass enabled", {}, true, 1, 12},
        {"both parts", {true, false, true}, true, 1, 12 + 208 + 128},
        {"sample count 0 counts as 1", {true, false, true}, true, 0, 348},
        {"multisampled, pass does not replace", {true, false, true}, true, 4, 12},
        {"multisampled, pass replaces", {true, true, true}, true, 4, 12 + 208},
        {"not a swap-chain heap", {true, true, true}, false, 1, 12},
    };
    for (const Case& c : cases) {
        // The device is opened again for each case because the passes are chosen when it opens.
        OpenWith(c.passes);
        const auto heap = HeapDesc(0x10000, 0, c.primary ? ddi::kHeapFlagPrimary : 0);
        const auto resource = TextureDesc(64, 64, 87, c.samples);
        const std::uint64_t sizes = Sizes(&heap, &resource);
        EXPECT_EQ(Low(sizes), 12u) << c.what;
        EXPECT_EQ(High(sizes), c.resourceSize) << c.what;
    }
    // The video DLL's pair is added half by half; nothing asked is nothing answered. A half whose sum
    // passes 32 bits stays at the largest size, which no allocation meets, rather than wrapping to less
    // room than the driver's own part needs.
    SetVideo(59, reinterpret_cast<void*>(&VideoSizes));
    // The heap half is 40 + 12 = 52. For the other half 0xFFFFFFF0 + 12 would still fit in 32
    // bits; it is the parts for the passes, still on from the last case, that push the sum over
    // the limit.
    g_videoSizes = VANTO::PackPrivateSizes(40, 0xFFFFFFF0);
    const auto heap = HeapDesc(0x10000, 0, ddi::kHeapFlagPrimary);
    const auto resource = TextureDesc(64, 64, 87);
    EXPECT_EQ(Sizes(&heap, &resource), VANTO::PackPrivateSizes(52, 0xFFFFFFFFu));
    // Without descriptions the driver adds nothing of its own, so the video DLL's pair comes back
    // as it was.
    EXPECT_EQ(Sizes(nullptr, nullptr), g_videoSizes);
    SetVideo(59, nullptr);
}

TEST_F(HeapCreation, WithTheNineOnTwelveLayerPresentableRenderTargetsQualifyWithoutASwapChainHeap)
{
    // Only the 128-byte part is possible here, as the first pass is off and the last switch turns
    // the layer on.
    OpenWith({false, false, true, true});
    const auto heap = HeapDesc(0x10000);
    auto target = TextureDesc(64, 64, 88);
    target.flags = 0x1;
    EXPECT_EQ(High(Sizes(&heap, &target)), 12u + 128);
    // The same render target in format 28 does not qualify, so the format decides as well as the
    // flag.
    target.format = 28;
    EXPECT_EQ(High(Sizes(&heap, &target)), 12u);
    target.format = 88;
    EXPECT_EQ(High(Sizes(nullptr, &target)), 12u) << "without a heap description nothing qualifies";
}

TEST_F(HeapCreation, ACommittedBufferGetsAHeapOfItsSizeMappedOnce)
{
    Committed c;
    MakeCommitted(c, BufferDesc(0x3000));
    VANTO::Heap& heap = c.Heap();
    Resource& resource = c.Resource();
    EXPECT_EQ(resource.GetHeap(), &heap);
    EXPECT_EQ(resource.GpuAddress(), heap.GpuAddress());
    EXPECT_NE(heap.GpuAddress(), 0u);
    // A committed pair has a single allocation that both objects name, so only one may be live and
    // only one may be freed.
    EXPECT_EQ(resource.AllocationHandle(), heap.Allocation().allocation);
    EXPECT_EQ(heap.Size(), 0x10000u) << "the heap layout is a buffer with 64 KB alignment";
    EXPECT_EQ(heap.MemoryKind(), VANTO::HeapMemoryKind::GpuOnly);
    EXPECT_EQ(resource.Borrowed(), VANTO::BorrowedAllocation::Created);
    EXPECT_EQ(LiveAllocations(), 1u);
    EXPECT_EQ(kernel.CallCount(K::pfnMapGpuVirtualAddressCb), 1u);
    const auto mapped = kernel.Calls(K::pfnMapGpuVirtualAddressCb).front().BlockAs<ddi::D3DDDI_MAPGPUVIRTUALADDRESS>();
    EXPECT_EQ(mapped.MinimumAddress, platform::runtime::Ryl9AddressRanges()[1].base) << "64 KB pages";
    // The 0x3000-byte buffer is rounded up to 0x10000 bytes, and 0x10000 / 4096 is 16 pages.
    EXPECT_EQ(mapped.SizeInPages, 16u);
    EXPECT_EQ(mapped.Protection, 1u);
    // Command lists find the heap by any address inside it.
    VANTO::BufferChunk record;
    std::uint64_t size = 0;
    EXPECT_TRUE(Dev().HeapRanges().Find(heap.GpuAddress() + 0x2000, record, size));
    EXPECT_EQ(record.allocation, heap.Allocation().allocation);

    DestroyCommitted(c);
    EXPECT_EQ(c.heap.Object(), nullptr);
    EXPECT_EQ(c.resource.Object(), nullptr);
    // The heap has to leave the range map when it is destroyed, or a later lookup could return an
    // allocation that no longer exists.
    EXPECT_EQ(Dev().HeapRanges().Size(), 0u);
    EXPECT_EQ(LiveAllocations(), 0u);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(HeapCreation, AHeapOfSeveralGigabytesIsMappedWhole)
{
    Committed c;
    // 0x140000000 bytes are 5 GB, or 0x140000 pages. A size cut to 32 bits would be 0x40000000 and
    // map only 0x40000 pages.
    MakeCommitted(c, BufferDesc(0x140000000ull));
    const auto mapped = kernel.Calls(K::pfnMapGpuVirtualAddressCb).front().BlockAs<ddi::D3DDDI_MAPGPUVIRTUALADDRESS>();
    EXPECT_EQ(mapped.SizeInPages, 0x140000000ull / 4096);
    // A byte at its end is reachable at the resource's address.
    const std::uint8_t pattern = 0x5A;
    kmd.WriteGpu(c.Resource().GpuAddress() + 0x13FFFFFFFull, &pattern, 1);
    DestroyCommitted(c);

    // Command lists find such a heap by an address past its first 4 GB.
    Committed large;
    MakeCommitted(large, BufferDesc(0x100010000ull));
    VANTO::BufferChunk record;
    std::uint64_t size = 0;
    const std::uint64_t base = large.Heap().GpuAddress();
    // The heap is 4 GB plus 64 KB, so this address lies in its last 64 KB. If the size were kept
    // in 32 bits it would be 0x10000 and the lookup would miss.
    ASSERT_TRUE(Dev().HeapRanges().Find(base + 0x100000000ull, record, size));
    EXPECT_EQ(record.allocation, large.Heap().Allocation().allocation);
    EXPECT_EQ(size, 0x100010000ull);
    EXPECT_FALSE(Dev().HeapRanges().Find(base + 0x100010000ull, record, size)) << "the heap's end is outside it";
    DestroyCommitted(large);
}

TEST_F(HeapCreation, ACommittedTextureLargerThanItsHeapDescriptionGetsAHeapOfTheLayoutsSize)
{
    Committed small;
    MakeCommitted(small, TextureDesc(256, 256), 0x1000);
    const std::uint64_t layoutSize = small.Resource().MainLayout()->GetSize(3);
    // The rest of the check means something only if the layout really needs more than the 0x1000
    // bytes given.
    ASSERT_GT(layoutSize, 0x1000u);
    // Rounds up to the next 64 KB: a layout of 0x40001 bytes would need a heap of 0x50000, while
    // 0x40000 stays as it is.
    EXPECT_EQ(small.Heap().Size(), (layoutSize + 0xFFFF) / 0x10000 * 0x10000);
    Committed large;
    MakeCommitted(large, TextureDesc(256, 256), 0x100000);
    EXPECT_EQ(large.Heap().Size(), 0x100000u) << "a larger given size is kept";
    DestroyCommitted(small);
    DestroyCommitted(large);
}

TEST_F(HeapCreation, APlacedResourceLiesAtItsOffsetInTheBackingResourcesHeap)
{
    Committed c;
    MakeCommitted(c, BufferDesc(0x40000), 0x40000, 1);
    HandleMemory placed;
    ASSERT_EQ(MakePlaced(c, BufferDesc(0x8000), 0x20000, placed), S_OK);
    const Resource& resource = ResourceIn(placed);
    EXPECT_EQ(resource.GpuAddress(), c.Heap().GpuAddress() + 0x20000);
    EXPECT_EQ(resource.GetHeap(), &c.Heap());
    EXPECT_EQ(resource.Backing(), &c.Resource());
    // A handle of 0 keeps the placed resource from freeing memory it does not own, which is why
    // the live count below stays at 1 after it is destroyed.
    EXPECT_EQ(resource.AllocationHandle(), 0u) << "the heap owns the allocation";
    EXPECT_TRUE(resource.CpuAccessible()) << "its backing resource is";
    EXPECT_EQ(LiveAllocations(), 1u);
    // The placed resource goes first, since it points at the backing resource and its heap.
    Destroy(nullptr, &placed);
    EXPECT_EQ(LiveAllocations(), 1u);
    DestroyCommitted(c);
}

TEST_F(HeapCreation, APlacedResourceOutsideItsHeapIsInvalidAndMakesNothing)
{
    Committed c;
    MakeCommitted(c, BufferDesc(0x40000), 0x40000);
    // The committed pair keeps its own layouts, so later counts are compared with this number and
    // not with zero.
    const int layoutsBefore = LiveLayouts();
    struct Case {
        const char* what;
        std::uint64_t offset;
        std::uint64_t width;
        HRESULT expected;
    };
    // The heap is 0x40000 bytes long: 0x30000 + 0x10000 ends exactly there and is accepted, and
    // one more byte is refused. In the last case the offset plus the width wraps to 0, which a
    // plain comparison of the sum with the heap's size would accept.
    const Case cases[] = {
        {"up to the heap's end", 0x30000, 0x10000, S_OK},
        {"a byte past the end", 0x30000, 0x10001, E_INVALIDARG},
        {"at the end", 0x40000, 0x1000, E_INVALIDARG},
        {"an offset beyond the end", 0x80000, 0x1000, E_INVALIDARG},
        {"an offset that wraps the address", 0xFFFFFFFFFFFF0000ull, 0x10000, E_INVALIDARG},
    };
    for (const Case& k : cases) {
        HandleMemory placed;
        // Filled with a pattern first, so that zeros afterwards prove the failed creation cleared
        // the handle words itself.
        std::memset(placed.Address(), 0xAB, 12);
        EXPECT_EQ(MakePlaced(c, BufferDesc(k.width), k.offset, placed), k.expected) << k.what;
        if (k.expected == S_OK) {
            Destroy(nullptr, &placed);
            continue;
        }
        EXPECT_TRUE(std::all_of(placed.bytes.begin(), placed.bytes.begin() + 12, [](std::uint8_t b) { return b == 0; }))
            << k.what << ": the handle words are cleared";
        EXPECT_EQ(LiveLayouts(), layoutsBefore) << k.what;
    }
    EXPECT_EQ(LiveAllocations(), 1u);
    EXPECT_EQ(kernel.CallCount(K::pfnMapGpuVirtualAddressCb), 1u) << "only the heap was ever mapped";
    DestroyCommitted(c);
}

TEST_F(HeapCreation, AReservedResourceHasNoHeapAndTheUndefinedSwizzle)
{
    HandleMemory reserved;
    auto desc = TextureDesc(128, 128);
    desc.layout = 3;
    // With neither a heap description nor a placement the resource is a reserved one. Creation
    // writes to the description it is given, so a caller that uses it again passes the changed
    // layout.
    ASSERT_EQ(Create(nullptr, nullptr, &desc, &reserved), S_OK);
    EXPECT_EQ(desc.layout, 2u) << "changed in the caller's description";
    const auto& resource = *static_cast<Resource*>(reserved.Object());
    EXPECT_EQ(resource.GetHeap(), nullptr);
    EXPECT_TRUE(resource.FlagBytes().reserved);
    EXPECT_EQ(LiveAllocations(), 0u);
    // Its address is the range the library reserved for it through the driver's service callback.
    auto& tables = TranslationTablesOf(Dev());
    ASSERT_EQ(tables.Reservations().size(), 1u);
    EXPECT_EQ(resource.GpuAddress(), tables.Reservations()[0].request.VirtualAddress);
    Destroy(nullptr, &reserved);
    EXPECT_EQ(tables.Releases().size(), 1u) << "and gave back when the resource went";
}

TEST_F(HeapCreation, AWidthWithTheMarkerMakesAnExtensionHeapInZeroedCpuMemory)
{
    SetVideo(60, reinterpret_cast<void*>(&VideoCreate));
    // Taken before the creation, so reservations made elsewhere in the process do not disturb the
    // comparison.
    const int reservations = platform::LiveReservations();
    Committed c;
    // The top bit is the marker and the rest is the size: 0x8000000000001800 asks for 0x1800
    // bytes.
    auto desc = BufferDesc(0x8000000000001800ull);
    MakeCommitted(c, desc, 0x10000, 2);
    VANTO::ExtensionHeap* extension = c.Heap().Extension();
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->Size(), 0x1800u);
    EXPECT_EQ(std::count(extension->Memory(), extension->Memory() + 0x1800, 0), 0x1800);
    // The memory has no GPU mapping of its own, and its CPU address serves directly as the
    // resource's GPU address.
    EXPECT_EQ(c.Resource().GpuAddress(), reinterpret_cast<std::uintptr_t>(extension->Memory()));
    // The resource refers to the extension heap as well as the heap does, so the memory lasts
    // until both are gone.
    EXPECT_EQ(c.Resource().ExtensionHeapRef().get(), extension);
    EXPECT_TRUE(c.Resource().FlagBytes().extensionHeap);
    EXPECT_EQ(c.Resource().Description().width, 0x1800u);
    EXPECT_EQ(g_videoCreates, 0) << "an extension heap is the driver's alone";
    EXPECT_EQ(LiveAllocations(), 0u);
    EXPECT_EQ(platform::LiveReservations(), reservations + 1);
    // The last reference gives the memory back and clears the thread's pending request, and every other
    // thread's record parked in the heap's memory.
    std::uint8_t record[64] = {};
    // This record is a local array outside the heap's memory. It is cleared because this thread
    // destroys the heap, while the other thread's is cleared because of where it lies.
    VANTO::ParkThreadRequest(record, sizeof record);
    // Orders the two threads: 1 means the other thread has parked its record, and 2 means the heap
    // has been destroyed.
    std::atomic<int> stage{0};
    std::atomic<bool> otherCleared{false};
    std::thread other([&] {
        VANTO::ParkThreadRequest(extension->Memory() + 64, 64);
        stage = 1;
        while (stage != 2) {
            std::this_thread::yield();
        }
        // Pending requests are kept per thread, so only the thread that parked the record can see
        // whether it was cleared.
        otherCleared = !VANTO::PendingThreadRequest();
    });
    // Destroying the heap before the other thread has parked its record would leave nothing there
    // to clear.
    while (stage != 1) {
        std::this_thread::yield();
    }
    DestroyCommitted(c);
    stage = 2;
    // Joining makes sure the other thread has stored its finding before it is read below.
    other.join();
    EXPECT_EQ(platform::LiveReservations(), reservations);
    EXPECT_FALSE(VANTO::PendingThreadRequest());
    EXPECT_TRUE(otherCleared) << "another thread's record in the heap's memory";

    // An ordinary buffer does reach the video DLL's entry, which shows that the zero count above
    // came from the extension heap and not from an entry that was never installed.
    Committed plain;
    MakeCommitted(plain, BufferDesc(0x1000));
    EXPECT_EQ(g_videoCreates, 1);
    DestroyCommitted(plain);
}

TEST_F(HeapCreation, APendingResourceRequestReplacesTheMipLevelsAndIsConsumed)
{
    struct Case {
        std::uint32_t kind;
        std::uint32_t overrideSwitch;
        std::uint16_t expectedMips;
        bool consumed;
    };
    // Kind 20002 with the switch on sets 7 mip levels. With the switch off the description keeps
    // its 1 level, but the request is used up all the same. Kind 18 is not meant for resource
    // creation and stays pending.
    for (const Case c : {Case{20002, 1, 7, true}, Case{20002, 0, 1, true}, Case{18, 1, 1, false}}) {
        std::uint8_t record[64] = {};
        // The record is raw bytes, with the kind at offset 0, the switch at 36 and the mip count
        // at 48, so the fields are copied in rather than assigned.
        std::memcpy(record, &c.kind, 4);
        std::memcpy(record + 36, &c.overrideSwitch, 4);
        const std::uint16_t mips = 7;
        std::memcpy(record + 48, &mips, 2);
        VANTO::ParkThreadRequest(record, sizeof record);
        Committed t;
        MakeCommitted(t, TextureDesc(256, 256));
        EXPECT_EQ(t.Resource().Description().mipLevels, c.expectedMips) << c.kind;
        EXPECT_EQ(!VANTO::PendingThreadRequest(), c.consumed) << c.kind;
        DestroyCommitted(t);
        // A request that was not consumed still refers to this pass's local record, so it is
        // cleared before the record goes out of scope.
        VANTO::ClearThreadRequest();
    }
}

TEST_F(HeapCreation, ForcedSampleCountChangesTheResourceButNotItsRecordedAllocationInfo)
{
    // One sample of a 64 x 64 R8G8B8A8 texture is 16 KB in the stand-in library's layouts.
    constexpr std::uint64_t kSample = 64 * 64 * 4;
    struct Case {
        std::uint32_t forced, requested, used;
    };
    // Forcing 4 turns 2 samples into 4 but leaves a single-sampled texture alone. Forcing 3 has no
    // effect, forcing 1 removes multisampling, and forcing 16 raises 8.
    for (const Case c : {Case{4, 2, 4}, Case{4, 1, 1}, Case{3, 2, 2}, Case{1, 8, 1}, Case{16, 8, 16}}) {
        Adapter().ControlPanel().SetWord(8, c.forced);
        Committed t;
        MakeCommitted(t, TextureDesc(64, 64, 28, c.requested));
        const Resource& resource = t.Resource();
        EXPECT_EQ(resource.Description().sampleCount, c.used) << c.forced << " " << c.requested;
        EXPECT_EQ(resource.MainLayout()->GetSize(3), c.used * kSample);
        // For forced 4 and requested 2 the layout holds 4 * 16384 = 65536 bytes, while the
        // recorded size stays at 2 * 16384 = 32768.
        EXPECT_EQ(resource.AllocationInfo().resourceDataSize, c.requested * kSample) << "as the application asked";
        DestroyCommitted(t);
    }
}

TEST_F(HeapCreation, AMultisampledResourceTurnsThePassesOffOrIsCreatedSingleSampled)
{
    OpenWith({true, true, true});
    // A size of 0 leaves the heap's size to the resource's layout, and the primary flag makes this
    // a swap-chain heap.
    const auto heap = HeapDesc(0, 0, ddi::kHeapFlagPrimary);
    Committed a;
    auto desc = TextureDesc(64, 64, 87, 4);
    ASSERT_EQ(Create(&heap, &a.heap, &desc, &a.resource), S_OK);
    EXPECT_EQ(a.Resource().Description().sampleCount, 1u) << "the pass replaces multisampling";
    EXPECT_EQ(a.Resource().ResourceFlags() & 0x90, 0x90u) << "a swap-chain resource of a device with a pass";
    EXPECT_TRUE(Dev().EnablePostProcessAa());
    EXPECT_FALSE(Dev().EnableSharpen()) << "sharpening is only for single-sampled resources, for good";
    DestroyCommitted(a);

    // A fresh device is needed because the first creation switched sharpening off on the old one
    // for good.
    OpenWith({true, false, true});
    Committed b;
    ASSERT_EQ(Create(&heap, &b.heap, &desc, &b.resource), S_OK);
    EXPECT_EQ(b.Resource().Description().sampleCount, 4u);
    // The resource keeps its four samples here, so it is the pass that gives way, and the resource
    // does not get the two flag bits either.
    EXPECT_FALSE(Dev().EnablePostProcessAa());
    EXPECT_FALSE(Dev().PostProcessAaReplacesMsaa());
    EXPECT_EQ(b.Resource().ResourceFlags() & 0x90, 0u);
    DestroyCommitted(b);
}

TEST_F(HeapCreation, ADepthStencilResourceWithoutAClearValueClearsToOneAndZero)
{
    Committed depth;
    // Format 40 is D32_FLOAT, and flag 0x2 marks the texture as a depth-stencil target.
    auto desc = TextureDesc(64, 64, 40);
    desc.flags = 0x2;
    MakeCommitted(depth, desc);
    const ddi::D3D12DDI_CLEAR_VALUES& value = depth.Resource().ClearValue();
    EXPECT_EQ(value.Format, 40u);
    std::uint32_t bits;
    // Compares the exact bit pattern of the depth value; 1.0f is 0x3F800000.
    std::memcpy(&bits, &value.DepthStencil.Depth, 4);
    EXPECT_EQ(bits, 0x3F800000u);
    EXPECT_EQ(value.DepthStencil.Stencil, 0u);
    DestroyCommitted(depth);
}

TEST_F(HeapCreation, DiscardMsaaClearValuesDropsAGivenValueOfAMultisampledResource)
{
    // This bit in the settings record asks for clear values of multisampled resources to be
    // dropped, so the same given value must survive with one sample and vanish with two.
    Adapter().Record().SetU32(F::CompressionSettings, 0x2);
    ddi::D3D12DDI_CLEAR_VALUES given{};
    given.Format = 28;
    given.Color[0] = 0.5f;
    const auto heap = HeapDesc(0);
    for (std::uint32_t samples : {1u, 2u}) {
        Committed t;
        auto desc = TextureDesc(64, 64, 28, samples);
        ASSERT_EQ(Create(&heap, &t.heap, &desc, &t.resource, &given), S_OK);
        // Format 0 stands for no clear value.
        EXPECT_EQ(t.Resource().ClearValue().Format, samples == 1 ? 28u : 0u) << samples;
        DestroyCommitted(t);
    }
}

TEST_F(HeapCreation, BadInputGivesThePartsCodeAndAllocatesNothing)
{
    const auto heap = HeapDesc(0x10000);
    const auto zeroHeap = HeapDesc(0);
    const auto hugeHeap = HeapDesc(0xFFFFFFFFFFFF0000ull);
    struct Case {
        const char* what;
        const ddi::D3D12DDIARG_CREATEHEAP_0001* heap;
        bool heapHandle;
        ddi::D3D12DDIARG_CREATERESOURCE resource;
        bool withResource;
        bool resourceHandle;
        HRESULT expected;
    };
    // One slice has 2^60 texels, so 65535 slices pass 2^64 even before the bytes per texel are
    // counted.
    auto overflowing = TextureDesc(0x40000000, 0x40000000);
    overflowing.depthOrArraySize = 0xFFFF;
    // A missing handle, nothing to create or an empty backing resource gives E_INVALIDARG, while a
    // size of zero or one that overflows gives E_OUTOFMEMORY. A heap without a resource is valid.
    const Case cases[] = {
        {"null heap handle", &heap, false, BufferDesc(0x1000), true, true, E_INVALIDARG},
        {"null resource handle", &heap, true, BufferDesc(0x1000), true, false, E_INVALIDARG},
        {"nothing to create", nullptr, true, {}, false, true, E_INVALIDARG},
        {"zero-sized buffer", &heap, true, BufferDesc(0), true, true, E_OUTOFMEMORY},
        {"zero-sized heap alone", &zeroHeap, true, {}, false, true, E_OUTOFMEMORY},
        {"a heap alone", &heap, true, {}, false, true, S_OK},
        {"overflowing texture", &heap, true, overflowing, true, true, E_OUTOFMEMORY},
        {"overflowing heap", &hugeHeap, true, BufferDesc(0x1000), true, true, E_OUTOFMEMORY},
        {"placed in nothing", nullptr, true, [] {
             auto d = BufferDesc(0x1000);
             // Static because the description keeps a pointer to it after the lambda returns. Its
             // null words are a handle with no object behind it.
             static void* empty[3] = {};
             d.placement = ddi::D3D12DDI_HRESOURCE{empty};
             return d;
         }(), true, true, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        HandleMemory heapMemory;
        HandleMemory resourceMemory;
        // Creation may change the description, so it works on a copy and the table stays constant.
        auto desc = c.resource;
        const HRESULT hr = Create(c.heap, c.heapHandle ? &heapMemory : nullptr, c.withResource ? &desc : nullptr,
                                  c.resourceHandle ? &resourceMemory : nullptr);
        EXPECT_EQ(hr, c.expected) << c.what;
        if (hr == S_OK) {
            Destroy(&heapMemory, nullptr);
            continue;
        }
        EXPECT_EQ(heapMemory.Object(), nullptr) << c.what;
        EXPECT_EQ(resourceMemory.Object(), nullptr) << c.what;
        EXPECT_EQ(LiveAllocations(), 0u) << c.what;
    }
    EXPECT_EQ(Dev().HeapRanges().Size(), 0u);
}

}  // namespace
}  // namespace restest

namespace restest {
namespace {

// Leaves opening the device to each test, because some must change the adapter's settings first or
// ask for an older interface version.
class HeapMemory : public ResourceFixture {};

TEST_F(HeapMemory, AnAllocationRefusedAsInvalidIsRetriedOnceWithTheRetryBitInBothLayouts)
{
    Open();
    UseFakeLayouts();
    core.AnswerOnce(C::Allocate, E_INVALIDARG);
    Committed t;
    MakeCommitted(t, TextureDesc(64, 64), 0x10000);
    EXPECT_EQ(core.CallCount(C::Allocate), 2u);
    // Heap and resource have separate layouts, and the retry must mark both, or they would
    // describe the same memory differently.
    EXPECT_NE(t.Heap().Layout()->Flags(2) & 0x2000000, 0u);
    EXPECT_NE(t.Resource().MainLayout()->Flags(2) & 0x2000000, 0u);
    EXPECT_EQ(t.Resource().MainLayout()->MainSize(), layouts.Object(t.Resource().MainLayout()).Info().MainSize())
        << "the borrowed size is given back";
    DestroyCommitted(t);

    // Any other failure, or a second refusal, is the creation's answer and leaves nothing.
    for (const auto answers : {std::vector<HRESULT>{E_OUTOFMEMORY}, std::vector<HRESULT>{E_INVALIDARG, E_INVALIDARG}}) {
        // One answer is queued for each expected attempt: E_OUTOFMEMORY ends the creation at once,
        // while the first E_INVALIDARG is used up by the retry and the second becomes the result.
        for (HRESULT hr : answers) {
            core.AnswerOnce(C::Allocate, hr);
        }
        Committed failed;
        const auto heapDesc = HeapDesc(0x10000);
        auto desc = TextureDesc(64, 64);
        EXPECT_EQ(Create(&heapDesc, &failed.heap, &desc, &failed.resource), answers.back());
        EXPECT_EQ(failed.resource.Object(), nullptr);
        EXPECT_EQ(failed.heap.Object(), nullptr);
    }
}

TEST_F(HeapMemory, AFailedMappingIsTheCreationsAnswerAndTheAllocationGoesAgain)
{
    Open();
    kernel.AnswerOnce(K::pfnMapGpuVirtualAddressCb, E_OUTOFMEMORY);
    Committed t;
    const auto heapDesc = HeapDesc(0x10000);
    auto desc = BufferDesc(0x1000);
    EXPECT_EQ(Create(&heapDesc, &t.heap, &desc, &t.resource), E_OUTOFMEMORY);
    // The allocation was made before the mapping failed, so the creation has to free it again.
    EXPECT_EQ(LiveAllocations(), 0u);
    // A mapping that pends is waited for on the paging fence.
    kmd.SetMapPending(true);
    MakeCommitted(t, BufferDesc(0x1000), 0x10000);
    // The failed mapping above did not wait, so this single wait belongs to the pending one.
    EXPECT_EQ(kernel.CallCount(K::pfnWaitForSynchronizationObjectFromCpuCb), 1u);
    EXPECT_NE(t.Heap().GpuAddress(), 0u);
    DestroyCommitted(t);
}

TEST_F(HeapMemory, ABackingResourceLargerThanItsHeapIsInvalid)
{
    Open();
    UseFakeLayouts();
    layouts.sizeAdjust = -4096;   // the heap's layout comes out a page short of the resource's
    Committed t;
    // With a size of 0 the heap takes its size from its own layout, which is the one the fake
    // shortens.
    const auto heapDesc = HeapDesc(0);
    auto desc = BufferDesc(0x8000);
    EXPECT_EQ(Create(&heapDesc, &t.heap, &desc, &t.resource), E_INVALIDARG);
    EXPECT_EQ(LiveAllocations(), 0u);
    layouts.sizeAdjust = 0;
}

TEST_F(HeapMemory, LayoutsTheLibraryMapsItselfAreMappedThroughTheLibrary)
{
    Open();
    UseFakeLayouts();
    // With these bits in the texture layout the library's own mapping call is used, so the address
    // is the fake's and the kernel callback is never reached.
    layouts.textureFlags0 = 0x80080;
    Committed t;
    MakeCommitted(t, TextureDesc(64, 64), 0x10000);
    EXPECT_EQ(t.Heap().GpuAddress(), layouts.mapAddress);
    EXPECT_EQ(kernel.CallCount(K::pfnMapGpuVirtualAddressCb), 0u);
    DestroyCommitted(t);
    // What the library mapped must also be unmapped through it.
    EXPECT_EQ(layouts.unmaps.size(), 1u);

    // A library that answers E_PENDING has the creation wait for the request's fence.
    layouts.mapAnswer = E_PENDING;
    Committed pending;
    MakeCommitted(pending, TextureDesc(64, 64), 0x10000);
    EXPECT_EQ(kernel.CallCount(K::pfnWaitForSynchronizationObjectFromCpuCb), 1u);
    DestroyCommitted(pending);
    layouts.mapAnswer = E_FAIL;
    Committed failed;
    const auto heapDesc = HeapDesc(0x10000);
    auto desc = TextureDesc(64, 64);
    // Confirms that the earlier pairs are gone, so the same check after the failure speaks for the
    // failed creation alone.
    EXPECT_EQ(LiveAllocations(), 0u);
    EXPECT_EQ(Create(&heapDesc, &failed.heap, &desc, &failed.resource), E_FAIL);
    EXPECT_EQ(LiveAllocations(), 0u);
    layouts.mapAnswer = S_OK;
}

TEST_F(HeapMemory, InCpuPageModeTheLockedCpuAddressIsTheGpuAddress)
{
    // Both bits are changed before Open, because the device takes its addressing mode from the
    // record when it is opened.
    runtime.Record().SetBit32(F::AddressingWord, 20, false);
    runtime.Record().SetBit32(F::AddressingWord, 21, true);
    Open();
    ASSERT_TRUE(Dev().Memory().CpuPageMode());
    Committed c;
    MakeCommitted(c, BufferDesc(0x1000), 0x10000, 1);
    const std::uint32_t cpu = c.Heap().Allocation().cpuAddress;
    ASSERT_NE(cpu, 0u);
    // The 32-bit address is sign-extended to 64 bits: 0x7FFF0000 stays the same, while 0x80001000
    // becomes 0xFFFFFFFF80001000.
    EXPECT_EQ(c.Heap().GpuAddress(),
              static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(cpu))));
    EXPECT_EQ(kernel.CallCount(K::pfnMapGpuVirtualAddressCb), 0u);
    EXPECT_EQ(c.Resource().GpuAddress(), c.Heap().GpuAddress());
    DestroyCommitted(c);
}

TEST_F(HeapMemory, LegacyCompileDevicesKeepNoHeapRanges)
{
    // An older interface version makes a legacy-compile device. Creation works as usual there, and
    // only the range map stays empty.
    Open(0xC0028);
    ASSERT_TRUE(Dev().LegacyCompile());
    Committed c;
    MakeCommitted(c, BufferDesc(0x1000));
    EXPECT_EQ(Dev().HeapRanges().Size(), 0u);
    DestroyCommitted(c);
}

TEST_F(HeapMemory, AFailedDeallocationIsReportedAndEndsTheDestroy)
{
    Open();
    int videoDestroys = 0;
    // A lambda can become a plain function pointer only if it captures nothing, so it reaches the
    // counter through a static pointer.
    static int* counter = nullptr;
    counter = &videoDestroys;
    Adapter().DdiTables().videoDeviceCore[61] = reinterpret_cast<ddi::DdiFunction>(
        +[](ddi::D3D12DDI_HDEVICE, ddi::D3D12DDI_HHEAP, ddi::D3D12DDI_HRESOURCE) __attribute__((stdcall)) {
            ++*counter;
        });
    Committed c;
    MakeCommitted(c, BufferDesc(0x1000));
    // Read now, because the failed destroy clears the heap's handle and the test needs it
    // afterwards to free the allocation.
    const std::uint32_t allocation = c.Heap().Allocation().allocation;
    core.AnswerOnce(C::Deallocate, E_FAIL);
    DestroyCommitted(c);
    EXPECT_EQ(Reported(), std::vector<std::uint32_t>{std::uint32_t(E_FAIL)});
    EXPECT_EQ(c.resource.Object(), nullptr) << "the resource went first";
    // The heap object stays in its handle memory, which is what allows the destroy to be called
    // again.
    EXPECT_NE(c.heap.Object(), nullptr);
    EXPECT_EQ(videoDestroys, 0) << "the video DLL's destroy is skipped";
    // The refused deallocation never reached the fake kernel, so the allocation is freed here by
    // hand.
    EXPECT_EQ(kmd.DestroyAllocation(allocation), S_OK) << "the allocation the runtime kept";
    DestroyCommitted(c);   // the retry finds the allocation gone and frees the heap
    EXPECT_EQ(c.heap.Object(), nullptr);
    EXPECT_EQ(videoDestroys, 1);
    // The entry counts through a pointer to a local of this test, so it must not stay installed
    // once the test ends.
    Adapter().DdiTables().videoDeviceCore[61] = nullptr;
}

}  // namespace
}  // namespace restest

/*
 * Calls the view, sampler and copy entries of the device table by slot number and checks three
 * things after each call: which bytes of a guarded memory block changed, which errors were
 * reported, and whether the call was passed on to the video table. The fixture fills the video
 * table's matching slots with functions that count their calls, so a count that stays put means
 * the call was not shared. Reported errors add up over a test, so the expected lists cover every
 * call made so far. The border-colour tests at the end reuse the fixture and look into the
 * device's colour cache as well.
 */
#include "DescriptorDevice.h"

#include "entry/Adapter.h"
#include "resources/views/ViewDescriptors.h"

#include <array>
#include <cstring>

namespace viewtest {
namespace {

// The fill pattern that stands for "not written". A write of this same value would go unnoticed,
// so expected record bytes should differ from it.
constexpr unsigned char kUntouched = 0xCD;

// A descriptor slot with guard bytes on both sides.
template <std::size_t N>
struct Slot {
    Slot() { bytes.fill(kUntouched); }
    // The record starts at byte 16, just behind the leading guard, and Record() gives the same
    // address.
    ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE Handle() { return {reinterpret_cast<std::size_t>(&bytes[16])}; }
    unsigned char* Record() { return &bytes[16]; }
    // Offsets count from the record's first byte and the range is half open. A negative start
    // wraps as an unsigned value and wraps back when 16 is added: Untouched(-16, 0) looks at bytes
    // 0 to 15.
    bool Untouched(std::size_t from, std::size_t to) const
    {
        for (std::size_t i = 16 + from; i < 16 + to; ++i) {
            if (bytes[i] != kUntouched) {
                return false;
            }
        }
        return true;
    }
    // With N = 64 this checks bytes 0 to 15 and 80 to 95, the 16 bytes on either side of the
    // record.
    bool GuardsUntouched() const { return Untouched(-16, 0) && Untouched(N, N + 16); }
    std::array<unsigned char, N + 32> bytes;
};

// The video DLL's entries of the view and copy slots: they count their calls.
struct VideoCalls {
    // Static because the table holds plain function pointers with no room for a test object. The
    // counts therefore outlive a test, and SetUp has to zero them.
    static inline unsigned views = 0;
    static inline unsigned copies = 0;
    static void VANTO_STDCALL View(ddi::D3D12DDI_HDEVICE, const void*, ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE) { ++views; }
    static void VANTO_STDCALL Copy(ddi::D3D12DDI_HDEVICE, std::uint32_t, const ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE*,
                                   const std::uint32_t*, std::uint32_t, const ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE*,
                                   const std::uint32_t*, std::uint32_t)
    {
        // Both copy entries add to this one counter, so a test sees the total of slots 66 and 67.
        ++copies;
    }
    static void VANTO_STDCALL CopySimple(ddi::D3D12DDI_HDEVICE, std::uint32_t, ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE,
                                         ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE, std::uint32_t)
    {
        ++copies;
    }
};

class ViewDdis : public DescriptorDevice {
protected:
    void SetUp() override
    {
        DescriptorDevice::SetUp();
        auto& video = Adapter().DdiTables().videoDeviceCore;
        // The video entries sit at the same slot numbers the tests call in the device table.
        for (unsigned slot = 48; slot <= 53; ++slot) {
            video[slot] = reinterpret_cast<ddi::DdiFunction>(&VideoCalls::View);
        }
        video[66] = reinterpret_cast<ddi::DdiFunction>(&VideoCalls::Copy);
        video[67] = reinterpret_cast<ddi::DdiFunction>(&VideoCalls::CopySimple);
        VideoCalls::views = VideoCalls::copies = 0;
    }
    void TearDown() override
    {
        auto& video = Adapter().DdiTables().videoDeviceCore;
        // Clears the whole table before the base class tears down, so no counting function can be
        // reached from there.
        std::fill(video.begin(), video.end(), nullptr);
        DescriptorDevice::TearDown();
    }
    void View(unsigned slot, const void* args, ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE at)
    {
        // The arguments travel as an untyped pointer, so the caller must pair slot and structure:
        // 48 shader resource, 49 constant buffer, 50 sampler, 51 unordered access, 52 render
        // target, 53 depth stencil.
        Entry<sh::CreateView>(slot)(Device(), args, at);
    }
};

TEST_F(ViewDdis, NullArgumentsAreReportedAndWriteNothing)
{
    Slot<64> slot;
    const ddi::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW srv{};
    const ddi::D3D12DDIARG_CREATE_SAMPLER noDesc{nullptr};
    for (unsigned entry = 48; entry <= 53; ++entry) {
        View(entry, nullptr, slot.Handle());
        // Valid arguments with a null descriptor handle: the second way each slot can be called
        // wrongly.
        View(entry, &srv, {0});
    }
    // Here the argument structure exists but the sampler description it points to is null.
    View(50, &noDesc, slot.Handle());
    // Six slots with two bad calls each, plus the sampler without a description: 6 * 2 + 1 = 13.
    EXPECT_EQ(Reported(), std::vector<HRESULT>(13, E_INVALIDARG));
    EXPECT_TRUE(slot.Untouched(-16, 64 + 16));
    EXPECT_EQ(VideoCalls::views, 0u) << "a failed view is not shared with the video DLL";
}

TEST_F(ViewDdis, NullResourcesGiveTheNullRecordsInTheirOwnBytesOnly)
{
    Slot<64> srv, uav;
    ddi::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW srvArgs{};
    srvArgs.ResourceDimension = ddi::ViewDimension::Texture2D;
    View(48, &srvArgs, srv.Handle());
    ddi::D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW uavArgs{};
    uavArgs.ResourceDimension = ddi::ViewDimension::Buffer;
    View(51, &uavArgs, uav.Handle());
    // Both kinds of view must give the same null record, although one asked for a texture and the
    // other for a buffer.
    for (auto* slot : {&srv, &uav}) {
        std::uint32_t words[16];
        std::memcpy(words, slot->Record(), sizeof(words));
        EXPECT_EQ(words[0], 0xE31D4000u);
        EXPECT_EQ(words[7], 0x09770000u);
        EXPECT_TRUE(slot->GuardsUntouched());
    }

    Slot<VANTO::kRenderTargetRecordBytes> rtv;
    ddi::D3D12DDIARG_CREATE_RENDER_TARGET_VIEW rtvArgs{};
    rtvArgs.ResourceDimension = ddi::ViewDimension::Texture2D;
    View(52, &rtvArgs, rtv.Handle());
    EXPECT_TRUE(rtv.GuardsUntouched());
    // This proves that at least one byte in 64 to 77 was written, not that all of them were.
    EXPECT_FALSE(rtv.Untouched(64, 78)) << "the record's own fields are cleared";

    Slot<sizeof(VANTO::DepthStencilDescriptor)> dsv;
    ddi::D3D12DDIARG_CREATE_DEPTH_STENCIL_VIEW dsvArgs{};
    dsvArgs.Format = 40;
    dsvArgs.ResourceDimension = ddi::ViewDimension::Texture2D;
    View(53, &dsvArgs, dsv.Handle());
    EXPECT_TRUE(dsv.GuardsUntouched());
    // These two gaps inside the record must keep the fill pattern, so an encoder that clears the
    // whole structure first would fail here.
    EXPECT_TRUE(dsv.Untouched(164, 168));
    EXPECT_TRUE(dsv.Untouched(177, 184));
    std::uint32_t depth[2];
    std::memcpy(depth, dsv.Record(), sizeof(depth));
    EXPECT_EQ(depth[0], 0x78050006u);
    // The shift brings bit 27 down to bit 0. The expected value 6 means bit 29 set
    // (two-dimensional), bit 28 set (depth write) and bit 27 clear (stencil write).
    EXPECT_EQ(depth[1] >> 27, 1u << 2 | 1u << 1) << "two-dimensional, depth write on, stencil write off";

    EXPECT_TRUE(Reported().empty());
    EXPECT_EQ(VideoCalls::views, 4u);
}

TEST_F(ViewDdis, UnknownDimensionsLeaveTheDescriptorAndStillReachTheVideoDll)
{
    // One slot serves all three views, so it has the size of the largest record, the depth-stencil
    // one.
    Slot<184> slot;
    ddi::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW srv{};
    srv.ResourceDimension = 9;
    View(48, &srv, slot.Handle());
    ddi::D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW uav{};
    uav.ResourceDimension = ddi::ViewDimension::TextureCube;
    View(51, &uav, slot.Handle());
    ddi::D3D12DDIARG_CREATE_DEPTH_STENCIL_VIEW dsv{};
    dsv.ResourceDimension = ddi::ViewDimension::Texture3D;
    View(53, &dsv, slot.Handle());
    EXPECT_TRUE(slot.Untouched(-16, 184 + 16));
    // Unlike a null argument, an unfit dimension is no error: nothing is written or reported, yet
    // all three calls are passed on.
    EXPECT_TRUE(Reported().empty());
    EXPECT_EQ(VideoCalls::views, 3u);
}

TEST_F(ViewDdis, AResourceHandleHoldingNoResourceIsInvalid)
{
    Slot<64> slot;
    HandleMemory empty;
    ddi::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW srv{};
    // The handle is not null but points at memory in which no resource was created. A null handle
    // would give a null record instead, as tested above.
    srv.hDrvResource = empty.As<ddi::D3D12DDI_HRESOURCE>();
    srv.ResourceDimension = ddi::ViewDimension::Texture2D;
    View(48, &srv, slot.Handle());
    EXPECT_EQ(Reported(), std::vector<HRESULT>{E_INVALIDARG});
    EXPECT_TRUE(slot.Untouched(-16, 64 + 16));
}

TEST_F(ViewDdis, ASamplerWithoutBorderWritesItsSixteenBytes)
{
    ddi::D3D12DDI_SAMPLER_DESC desc{};
    desc.Filter = 0x15;
    desc.AddressU = desc.AddressV = desc.AddressW = 1;
    const ddi::D3D12DDIARG_CREATE_SAMPLER args{&desc};
    Slot<16> slot;
    View(50, &args, slot.Handle());
    std::uint32_t words[4];
    std::memcpy(words, slot.Record(), sizeof(words));
    EXPECT_EQ(words[0], 0x00324000u);
    // Bits 6 to 23, which hold the border colour's place in the BorderColours tests, stay zero
    // when no axis uses border addressing.
    EXPECT_EQ(words[2], 1u);
    EXPECT_TRUE(slot.GuardsUntouched());
    EXPECT_TRUE(Reported().empty());
}

// A heap without the CPU-visible flag answers a CPU start of 0: handles a caller computes from it name
// no memory, so views and copies refuse them rather than write through them.
TEST_F(ViewDdis, HandlesFromTheNullStartOfAHeapWithoutCpuHandlesAreRefused)
{
    constexpr std::uint32_t kCbvSrvUav = ddi::DescriptorHeapType::CbvSrvUav;
    constexpr std::uint32_t kSampler = ddi::DescriptorHeapType::Sampler;
    HandleMemory views, samplers;
    ASSERT_EQ(CreateHeap(views, kCbvSrvUav, 4096, ddi::kDescriptorHeapFlagShaderVisible), S_OK);
    ASSERT_EQ(CreateHeap(samplers, kSampler, 16, ddi::kDescriptorHeapFlagShaderVisible), S_OK);
    const std::size_t start = Entry<sh::GetCpuDescriptorHandleForHeapStart>(46)(
        Device(), views.As<ddi::D3D12DDI_HDESCRIPTORHEAP>());
    ASSERT_EQ(start, 0u);

    const ddi::D3D12DDIARG_CREATE_CONSTANT_BUFFER_VIEW cbv{0x10000, 256};
    // Index 0 would be the plain null handle, which another test covers. Index 4095 is the heap's
    // last descriptor, at 4095 * 64 = 262080, so even the largest offset must be refused.
    for (const std::size_t index : {1u, 100u, 4095u}) {
        View(49, &cbv, {start + index * 64});
    }
    ddi::D3D12DDI_SAMPLER_DESC samplerDesc{};
    const ddi::D3D12DDIARG_CREATE_SAMPLER sampler{&samplerDesc};
    View(50, &sampler, {start + 15 * 16});
    Slot<64> slot;
    // The first copy has the bad handle as its destination, the second as its source.
    Entry<sh::CopyDescriptorsSimple>(67)(Device(), 1, {start + 64}, slot.Handle(), kCbvSrvUav);
    Entry<sh::CopyDescriptorsSimple>(67)(Device(), 1, slot.Handle(), {start + 128}, kCbvSrvUav);
    // Three constant buffer views, one sampler and two copies make six refusals.
    EXPECT_EQ(Reported(), std::vector<HRESULT>(6, E_INVALIDARG));
    EXPECT_EQ(VideoCalls::views + VideoCalls::copies, 0u);
    EXPECT_TRUE(slot.Untouched(-16, 64 + 16));

    // Handles of real memory still work.
    View(49, &cbv, slot.Handle());
    EXPECT_EQ(VideoCalls::views, 1u);
    // Still the six from before, so the good call added no error.
    EXPECT_EQ(Reported().size(), 6u);
    DestroyHeap(samplers);
    DestroyHeap(views);
}

TEST_F(ViewDdis, CopiesReachTheVideoDllOnlyWhenTheyCopied)
{
    Slot<32> from, to;
    std::memset(from.Record(), 0x11, 32);
    const ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE dst[] = {to.Handle()}, src[] = {from.Handle()};
    const std::uint32_t zero[] = {0}, two[] = {2};
    auto copy = Entry<sh::CopyDescriptors>(66);
    // The destination range is empty while the source range holds two, so there is nothing to
    // copy. That is no error, but the video entry must not be called.
    copy(Device(), 1, dst, zero, 1, src, two, ddi::DescriptorHeapType::Sampler);
    EXPECT_EQ(VideoCalls::copies, 0u);
    EXPECT_TRUE(to.Untouched(0, 32));
    copy(Device(), 1, dst, two, 1, src, two, ddi::DescriptorHeapType::Sampler);
    EXPECT_EQ(VideoCalls::copies, 1u);
    // Two samplers of 16 bytes each fill the 32-byte record.
    EXPECT_EQ(std::memcmp(to.Record(), from.Record(), 32), 0);
    copy(Device(), 1, dst, two, 1, nullptr, two, ddi::DescriptorHeapType::Sampler);
    EXPECT_EQ(VideoCalls::copies, 1u);

    Entry<sh::CopyDescriptorsSimple>(67)(Device(), 2, to.Handle(), from.Handle(), ddi::DescriptorHeapType::Sampler);
    EXPECT_EQ(VideoCalls::copies, 2u);
    // A null destination and a heap type of 5 together still yield a single report.
    Entry<sh::CopyDescriptorsSimple>(67)(Device(), 2, {0}, from.Handle(), 5);
    EXPECT_EQ(VideoCalls::copies, 2u);
    // One error for the null source array and one for the last call; the empty copy left none.
    EXPECT_EQ(Reported(), (std::vector<HRESULT>{E_INVALIDARG, E_INVALIDARG}));
    EXPECT_TRUE(to.GuardsUntouched());
}

}  // namespace
}  // namespace viewtest

namespace viewtest {
namespace {

class BorderColours : public ViewDdis {
protected:
    // Dword 2 of a border-addressed sampler of the colour.
    std::uint32_t SamplerDword2(float r, float g, float b, float a)
    {
        ddi::D3D12DDI_SAMPLER_DESC desc{};
        desc.Filter = 0x15;
        // One axis with border addressing is enough to make the sampler need its colour.
        desc.AddressU = 4;
        desc.AddressV = desc.AddressW = 1;
        desc.BorderColor[0] = r;
        desc.BorderColor[1] = g;
        desc.BorderColor[2] = b;
        desc.BorderColor[3] = a;
        const ddi::D3D12DDIARG_CREATE_SAMPLER args{&desc};
        Slot<16> slot;
        View(50, &args, slot.Handle());
        EXPECT_TRUE(slot.GuardsUntouched());
        std::uint32_t words[4];
        std::memcpy(words, slot.Record(), sizeof(words));
        // The mask removes bits 6 to 23, where the colour's address goes. What remains must be bit
        // 0 alone, so the address is a multiple of 64.
        EXPECT_EQ(words[2] & ~0x00FFFFC0u, 1u) << "only the address bits join bit 0";
        return words[2];
    }
};

TEST_F(BorderColours, EqualColoursShareOneEntryAndTheSignOfZeroCounts)
{
    VANTO::BorderColorCache& cache = Object().BorderColors();
    // Counts are compared with this starting value, as the cache may already hold entries.
    const std::size_t before = cache.EntryCount();
    const std::uint32_t first = SamplerDword2(0.5f, 0, 0, 1);
    const std::uint32_t again = SamplerDword2(0.5f, 0, 0, 1);
    EXPECT_EQ(first, again);
    EXPECT_EQ(cache.EntryCount(), before + 1);

    const std::uint32_t positive = SamplerDword2(0, 0, 0, 1);
    // 0.0f and -0.0f compare equal as floats but differ in their sign bit, so the cache has to
    // compare bit patterns.
    const std::uint32_t negative = SamplerDword2(-0.0f, 0, 0, 1);
    EXPECT_NE(positive, negative);
    EXPECT_NE(positive, first);
    EXPECT_EQ(cache.EntryCount(), before + 3) << "opaque black is an entry of its own, not a preset";

    // The same opaque black as raw bits, 0x3F800000 being 1.0f. Looking it up directly must lead
    // to the address the sampler received.
    const VANTO::BorderColor black = {0, 0, 0, 0x3F800000};
    EXPECT_EQ(std::uint32_t(cache.FindOrAdd(black)) & 0x00FFFFC0u, positive & 0x00FFFFC0u);
    EXPECT_EQ(VideoCalls::views, 4u);
    EXPECT_TRUE(Reported().empty());
}

}  // namespace
}  // namespace viewtest

// Views of real resources, created through the heap and resource DDIs and viewed through the view
// DDIs of the same device-core table.
#include "resources/ResourceFixture.h"

#include "core/GpuAddress.h"
#include "platform/ddi/ViewArgs.h"
#include "resources/ResourceInfo.h"
#include "resources/views/ViewDescriptors.h"

#include <array>
#include <cstring>

namespace viewtest {
namespace {

using restest::ResourceFixture;
namespace ddi = platform::ddi;
namespace sh = platform::ddi::shape;

// Slots of the create-view entries in the device-core table. The arguments travel as const void*,
// so it is up to each call to pair a slot with the matching argument structure.
constexpr std::uint32_t kSrv = 48, kUav = 51, kRtv = 52, kDsv = 53;

class ResourceViews : public ResourceFixture {
protected:
    void SetUp() override { Open(); }

    // The descriptor handle is simply the address of the dword array, so the entry point writes
    // its record straight into out. N has to cover the whole record: the tests use 16 dwords for
    // shader-resource and unordered-access views, 20 for a render target and 46 for a depth
    // buffer.
    template <std::size_t N>
    void View(unsigned slot, const void* args, std::array<std::uint32_t, N>& out)
    {
        Call<sh::CreateView>(slot, args, ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE{reinterpret_cast<std::size_t>(out.data())});
    }
    // The adapter's cache-policy index of a slot, as the views write it.
    std::uint32_t Policy(unsigned slot) { return Adapter().LayoutLibrary().CacheValues()[slot] & 0x7F; }
    // Dword 8 holds the low half of the base address and dword 9 the high half. The value is
    // widened before the shift because shifting a 32-bit value by 32 is undefined.
    static std::uint64_t Base(const std::uint32_t* s) { return std::uint64_t{s[9]} << 32 | s[8]; }
};

TEST_F(ResourceViews, BufferViewsAddressTheBoundBuffer)
{
    Committed buffer, counter;
    MakeCommitted(buffer, restest::BufferDesc(0x10000));
    MakeCommitted(counter, restest::BufferDesc(0x1000));
    const std::uint64_t address = buffer.Resource().GpuAddress();
    ASSERT_NE(address, 0u);

    ddi::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW srv{};
    srv.hDrvResource = {buffer.resource.Address()};
    srv.ResourceDimension = ddi::ViewDimension::Buffer;
    srv.Shader4ComponentMapping = 0 | 1 << 3 | 2 << 6 | 3 << 9;
    // Raw elements are 4 bytes wide: first element 4 moves the base 16 bytes into the buffer, and
    // 16 elements make 64 bytes, stored minus one as 0x3F in dword 2.
    srv.Buffer = {4, 16, 0, ddi::kBufferViewFlagRaw};
    std::array<std::uint32_t, 16> s{};
    View(kSrv, &srv, s);
    EXPECT_EQ(s[0], 0x87FD4000u);
    EXPECT_EQ(s[2], 0x0000003Fu);
    EXPECT_EQ(s[3] >> 21, 0u);
    EXPECT_EQ(Base(s.data()), address + 16);
    EXPECT_EQ((s[1] >> 24) & 0x7E, Policy(VANTO::CacheSlot::kUsage52) & 0x7E);

    ddi::D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW uav{};
    uav.hDrvResource = {buffer.resource.Address()};
    uav.Format = 41;
    uav.ResourceDimension = ddi::ViewDimension::Buffer;
    uav.Buffer.hDrvCounterResource = {counter.resource.Address()};
    // The element count is stored minus one and split over fields: 99999 = 781 * 128 + 31, so 31
    // lands in bits 6..0 of dword 2 and 781 starts at bit 16. Format 41 has 4-byte elements, which
    // gives the 3 in dword 3.
    uav.Buffer.NumElements = 100000;
    uav.Buffer.CounterOffsetInBytes = 0x40;
    View(kUav, &uav, s);
    EXPECT_EQ(s[2] & 0x7F, 31u);
    EXPECT_EQ((s[2] >> 16) & 0x3FFF, 781u);
    EXPECT_EQ(s[3] & 0x3FFFF, 3u);
    EXPECT_EQ(s[6] & 0x7, 2u);
    const std::uint64_t counterAddress = VANTO::CanonicalGpuAddress(counter.Resource().GpuAddress() + 0x40);
    EXPECT_EQ(s[10] & ~0xFFFu, std::uint32_t(counterAddress) & ~0xFFFu);
    EXPECT_EQ(s[11], std::uint32_t(counterAddress >> 32));
    EXPECT_TRUE(Reported().empty());
    DestroyCommitted(buffer);
    DestroyCommitted(counter);
}

TEST_F(ResourceViews, TextureViewsReadTheResourcesLayoutAndKeepTheResource)
{
    Committed texture;
    MakeCommitted(texture, restest::TextureDesc(64, 32));
    const VANTO::Resource& resource = texture.Resource();
    const VANTO::ResourceInfo& layout = *resource.MainLayout();

    ddi::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW srv{};
    srv.hDrvResource = {texture.resource.Address()};
    srv.Format = 28;
    srv.ResourceDimension = ddi::ViewDimension::Texture2D;
    srv.Tex2D = {0, 0, 1, 1, 0, 0.0f};
    std::array<std::uint32_t, 16> s{};
    View(kSrv, &srv, s);
    EXPECT_EQ(s[0] >> 29, 1u);
    EXPECT_EQ((s[0] >> 18) & 0x1FF, 0x0C7u);
    EXPECT_EQ(s[2] & 0x3FFF, layout.Width() - 1);
    EXPECT_EQ((s[2] >> 16) & 0x3FFF, layout.Height() - 1);
    EXPECT_EQ(Base(s.data()), resource.GpuAddress());

    ddi::D3D12DDIARG_CREATE_RENDER_TARGET_VIEW rtv{};
    rtv.hDrvResource = {texture.resource.Address()};
    rtv.Format = 28;
    rtv.ResourceDimension = ddi::ViewDimension::Texture2D;
    rtv.Tex2D = {0, 0, 1, 0};
    std::array<std::uint32_t, 20> r{};
    View(kRtv, &rtv, r);
    VANTO::RenderTargetDescriptor record;
    std::memcpy(&record, r.data(), VANTO::kRenderTargetRecordBytes);
    // The record holds a pointer to the resource, not a copy, so the resource must stay alive for
    // as long as that pointer is followed.
    EXPECT_EQ(record.resource, &resource);
    EXPECT_EQ(record.wholeResource, 1);
    EXPECT_EQ(((record.state.dw[1] >> 24) & 0x7E), Policy(VANTO::CacheSlot::kUsage51) & 0x7E);

    // A dimension the target does not know is refused, and the record stays.
    const std::array<std::uint32_t, 20> before = r;
    // r already holds a valid record, so an entry that wrote anything before rejecting the
    // dimension would differ from the saved copy. The single E_INVALIDARG in the list also shows
    // that the two earlier views reported nothing.
    rtv.ResourceDimension = ddi::ViewDimension::AccelerationStructure;
    View(kRtv, &rtv, r);
    EXPECT_EQ(r, before);
    EXPECT_EQ(Reported(), std::vector<std::uint32_t>{std::uint32_t(VANTO::E_INVALIDARG)});
    DestroyCommitted(texture);
}

TEST_F(ResourceViews, ADepthViewWritesDepthButNoStencilOfAD32Float)
{
    Committed depth;
    auto desc = restest::TextureDesc(128, 64, 40);
    desc.flags = 0x2;   // depth-stencil
    MakeCommitted(depth, desc);
    ddi::D3D12DDIARG_CREATE_DEPTH_STENCIL_VIEW dsv{};
    dsv.hDrvResource = {depth.resource.Address()};
    // Format 40 has no stencil part, so the stencil write bit must stay clear even though the
    // view's flags are 0 and forbid no writes.
    dsv.Format = 40;
    dsv.ResourceDimension = ddi::ViewDimension::Texture2D;
    dsv.Tex2D = {0, 0, 1};
    std::array<std::uint32_t, 46> d{};
    View(kDsv, &dsv, d);
    // The low byte, 6, is the packet length minus two, so the depth packet fills dwords 0 to 7.
    EXPECT_EQ(d[0], 0x78050006u);
    EXPECT_EQ(d[1] >> 29, 1u);
    EXPECT_EQ((d[1] >> 28) & 1, 1u) << "depth write";
    EXPECT_EQ((d[1] >> 27) & 1, 0u) << "stencil write";
    EXPECT_EQ((d[1] >> 18) & 7, 1u);
    EXPECT_EQ(std::uint64_t{d[3]} << 32 | d[2], VANTO::CanonicalGpuAddress(depth.Resource().GpuAddress()));
    // Height and width are stored minus one: 64 gives 63 at bit 18 and 128 gives 127 at bit 4. The
    // lowest four bits carry the mip slice, here 0.
    EXPECT_EQ(d[4], 63u << 18 | 127u << 4);
    EXPECT_EQ(d[34], reinterpret_cast<std::uintptr_t>(&depth.Resource()));
    EXPECT_TRUE(Reported().empty());
    DestroyCommitted(depth);
}

}  // namespace
}  // namespace viewtest

// Surface planning with layout objects: against the layout-library stand-in for sizes, offsets and the
// allocation information, and against the fake client for the failures the library can report.
#include "FakeLayoutClient.h"
#include "ResourceDescriptions.h"

#include "core/Exception.h"
#include "entry/AdapterRecord.h"
#include "platform/runtime/AdapterInfoBlock.h"
#include "resources/LayoutLibrary.h"
#include "resources/ResourceInfo.h"
#include "resources/SurfacePlanning.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace VANTO;
using test::AllZero;
using test::Texture;
namespace RT = platform::ddi::ResourceType;

constexpr DxgiFormat kBgra = 87;
constexpr DxgiFormat kD24S8 = 45;
constexpr DxgiFormat kD32 = 40;
constexpr DxgiFormat kNv12 = 103;

// The initialisers are positional. The third flag is cpuNotAvailable, the one difference between
// kGpuOnly and kCpuVisible; kReserved sets the first flag on top of it.
constexpr ResourceCreationFlags kGpuOnly{false, false, true};
constexpr ResourceCreationFlags kCpuVisible{false, false, false};
constexpr ResourceCreationFlags kReserved{true, false, true};

// Forwards to a client and counts the layout objects alive.
class CountingClient final : public LayoutClient {
public:
    // The inner client is borrowed, not owned, and has to outlive this object.
    explicit CountingClient(LayoutClient* inner) : inner_(inner) {}
    ResourceInfo* CreateLayout(const LayoutRequest* request) override
    {
        ResourceInfo* info = inner_->CreateLayout(request);
        // A failed creation returns null, which is passed on uncounted, since there is no object
        // to destroy later.
        if (info != nullptr) {
            live.insert(info);
        }
        return info;
    }
    void DestroyLayout(ResourceInfo* info) override
    {
        // The check comes before the forwarding call, while the pointer still names a live object.
        // erase returns 0 for a pointer that is not in the set, which covers both a second destroy
        // and a layout that came from elsewhere.
        EXPECT_EQ(live.erase(info), 1u) << "destroyed twice or never made";
        inner_->DestroyLayout(info);
    }
    // Reserving an address makes no layout object, so the call is forwarded without touching the
    // count.
    bool ReserveLayoutAddress(std::uint32_t a, Device* d, void* s1, void* s2, ResourceInfo* info,
                              LayoutServiceCallback cb, std::uint32_t z) override
    {
        return inner_->ReserveLayoutAddress(a, d, s1, s2, info, cb, z);
    }
    // Public so that tests can check the number of live layouts in the middle of a test, not just
    // when the fixture is destroyed.
    std::set<ResourceInfo*> live;

private:
    LayoutClient* inner_;
};

// The stand-in library, loaded as the adapter loads it.
class SurfacePlanning : public testing::Test {
protected:
    // The members are built in the order they are declared: the library binding needs the record,
    // and the counting client needs the binding's client. Reordering the declarations below would
    // pass a member on before it is constructed.
    SurfacePlanning() : record_(Ryl9Record()), library_(*record_, false), client_(library_.Client())
    {
        // Planning goes through the counting client, not straight to the library, so each layout
        // it makes is recorded.
        env.client = &client_;
        env.interface = 0xC0050;
    }
    // The destructor body runs before the members are destroyed, so the set can still be read
    // here. A test that forgets Release fails at this point.
    ~SurfacePlanning() override { EXPECT_TRUE(client_.live.empty()) << "layout objects left behind"; }

    static std::unique_ptr<AdapterRecord> Ryl9Record()
    {
        std::vector<std::uint8_t> bytes(AdapterRecord::kSize);
        // The view writes the defaults into the zero-filled bytes in place, so this has to happen
        // before the record is made from them.
        platform::runtime::AdapterRecordView(bytes.data()).ApplyRyl9Defaults();
        return std::make_unique<AdapterRecord>(bytes.data());
    }

    // Plans as resource creation does and hands the layouts to the caller, who must pass the
    // result to Release. After a refused description the main layout is null.
    ResourceSurfaces Plan(const ResourceArgs& d, const ResourceCreationFlags& flags = kGpuOnly)
    {
        ResourceSurfaces s;
        PlanResourceSurfaces(s, d, env, flags, 0, false);
        return s;
    }
    // Destroys through the same counting client that made the layouts; going to the library
    // directly would leave them in the live set.
    void Release(ResourceSurfaces& s) { DestroySurfaceLayouts(s, &client_); }

    std::unique_ptr<AdapterRecord> record_;
    LayoutLibraryBinding library_;
    CountingClient client_;
    PlanningEnvironment env;
};

// The stand-in's sizes: a 256x256 surface of 32 bits is 256 KB; colour compression takes one byte per
// 256 (4 KB), the clear colour 64 bytes, the two rounded up to 4 KB.
constexpr std::uint64_t k256x256x32 = 256 * 1024;
// 256 KB / 256 is 1 KB, which rounding up to 4 KB makes 4096.
constexpr std::uint64_t kCompression = 4096;

TEST_F(SurfacePlanning, ColourCompressionAndClearColourLieInsideTheMainSurface)
{
    ResourceSurfaces s = Plan(Texture(kBgra, ResourceFlag::RenderTarget));
    ResourceInfo* main = s.main.chunk.layout;
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(s.auxMask, kAuxRenderTargetCompression | kAuxCompressionInMain | kAuxClearColour);
    EXPECT_FALSE(s.cpuAccessible);
    // 262144 + 2 * 4096 = 270336: the second 4 KB holds the 64 bytes of clear colour.
    EXPECT_EQ(s.main.chunk.size, k256x256x32 + 2 * kCompression);
    EXPECT_EQ(s.main.offset, 0u);
    const SurfaceRecord& ccs = s.aux[kSlotColourCompression];
    const SurfaceRecord& clear = s.aux[kSlotClearColour];
    // Both auxiliary records point at the main layout object instead of owning one. Destroying the
    // surfaces must therefore free that object once, which the counting client checks.
    EXPECT_EQ(ccs.chunk.layout, main);
    EXPECT_EQ(ccs.offset, k256x256x32);
    EXPECT_EQ(ccs.chunk.size, kCompression);
    EXPECT_EQ(clear.chunk.layout, main);
    EXPECT_EQ(clear.offset, k256x256x32 + kCompression);
    EXPECT_EQ(clear.chunk.size, 64u);
    EXPECT_EQ(s.aux[kSlotHierarchicalDepth].chunk.layout, nullptr);

    const AllocationInfoRecord& r = s.allocationInfo;
    EXPECT_EQ(r.resourceDataSize, k256x256x32 + 2 * kCompression);
    EXPECT_EQ(r.additionalHeaderSize, 0u);
    // The compression data is already counted in resourceDataSize, so reporting it here too would
    // allocate it twice.
    EXPECT_EQ(r.additionalDataSize, 0u);
    EXPECT_EQ(r.resourceDataAlignment, 4096u);
    EXPECT_EQ(r.additionalHeaderAlignment, 1u);
    EXPECT_EQ(r.additionalDataAlignment, 4096u);   // the main alignment: nothing separate
    EXPECT_EQ(r.textureLayout, 0u);
    for (std::uint8_t b : r.swizzleTransition) {
        EXPECT_EQ(b, 0u);
    }
    // The temporary form answers the same and keeps nothing.
    const AllocationInfoRecord t = PlanResourceSurfacesTemporary(Texture(kBgra, ResourceFlag::RenderTarget), env, 0);
    EXPECT_EQ(std::memcmp(&t, &r, sizeof t), 0);
    // The one layout left belongs to s. The temporary plan destroyed its own, and the auxiliary
    // surfaces of s add none because they share the main one.
    EXPECT_EQ(client_.live.size(), 1u);
    Release(s);
}

TEST_F(SurfacePlanning, SeparateSurfacesFollowTheMainOneAtTheirAlignment)
{
    struct Case {
        const char* name;
        ResourceArgs description;
        ResourceCreationFlags flags;
        std::uint32_t mask;
        std::uint64_t mainSize;
        // Zero can stand for none because the main surface sits at offset 0, so a separate surface
        // has a nonzero offset. The order is hierarchical depth, separate stencil, colour
        // compression, clear colour.
        std::uint64_t offsets[kAuxSlotCount];   // 0: none
        std::uint64_t additional;
    };
    constexpr std::uint64_t M = k256x256x32;
    // 262144 / 4 = 65536 bytes. For the D24S8 depth buffer this puts hierarchical depth at 262144
    // and stencil at 327680, with 131072 additional bytes in total.
    constexpr std::uint64_t k8Bit = M / 4;
    const Case cases[] = {
        // 4 samples: multisample control as large as the surface (the stand-in lays it out at 32 bits).
        {"4x render target", Texture(kBgra, ResourceFlag::RenderTarget, 256, 256, 4), kGpuOnly,
         kAuxMultisampleControl, 4 * M, {0, 0, 4 * M, 0}, 4 * M},
        // Separate stencil at 8 bits per element, behind hierarchical depth.
        {"D24S8 depth buffer", Texture(kD24S8, ResourceFlag::DepthStencil), kGpuOnly,
         kAuxHierarchicalDepth | kAuxSeparateStencil, M, {M, M + k8Bit, 0, 0}, 2 * k8Bit},
        {"D24S8 in a CPU-visible heap", Texture(kD24S8, ResourceFlag::DepthStencil), kCpuVisible, kAuxSeparateStencil,
         M, {0, M, 0, 0}, k8Bit},
        {"render target in a CPU-visible heap", Texture(kBgra, ResourceFlag::RenderTarget), kCpuVisible, 0, M,
         {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        ResourceSurfaces s = Plan(c.description, c.flags);
        EXPECT_EQ(s.auxMask, c.mask) << c.name;
        EXPECT_EQ(s.allocationInfo.resourceDataSize, c.mainSize) << c.name;
        EXPECT_EQ(s.allocationInfo.additionalDataSize, c.additional) << c.name;
        // With no auxiliary surface the alignment is 1. This differs from compression inside the
        // main surface, where the additional size is also 0 but the main alignment of 4096 is
        // reported.
        EXPECT_EQ(s.allocationInfo.additionalDataAlignment, c.mask == 0 ? 1u : 4096u) << c.name;
        for (unsigned slot = 0; slot < kAuxSlotCount; ++slot) {
            const SurfaceRecord& aux = s.aux[slot];
            EXPECT_EQ(aux.offset, c.offsets[slot]) << c.name << " slot " << slot;
            if (c.offsets[slot] != 0) {
                ASSERT_NE(aux.chunk.layout, nullptr) << c.name;
                // A separate surface must have a layout object of its own, unlike colour
                // compression that lies inside the main surface.
                EXPECT_NE(aux.chunk.layout, s.main.chunk.layout) << c.name;
                EXPECT_EQ(aux.chunk.size, aux.chunk.layout->GetSize(3)) << c.name;
            } else {
                EXPECT_EQ(aux.chunk.layout, nullptr) << c.name;
            }
        }
        EXPECT_EQ(s.cpuAccessible, !c.flags.cpuNotAvailable) << c.name;
        Release(s);
    }
}

TEST_F(SurfacePlanning, TiledLayoutsReportTheirTextureLayout)
{
    ResourceArgs tiled = Texture(kBgra, 0);
    tiled.layout = 2;
    AllocationInfoRecord r = PlanResourceSurfacesTemporary(tiled, env, 0);
    // Layout 2 leaves the tiling to the driver, so the answer names the concrete layout that was
    // chosen: 0x104 for a 2D surface of 32 bits per element. Layout 1, row-major, is reported
    // unchanged below.
    EXPECT_EQ(r.textureLayout, 0x104u);
    EXPECT_EQ(r.resourceDataAlignment, 0x10000u);
    for (std::uint8_t b : r.swizzleTransition) {
        // Tiled 64 KB layouts fill the transition bytes with 0xFF, whereas the ordinary render
        // target in the first test reports zeros.
        EXPECT_EQ(b, 0xFFu);
    }
    tiled.layout = 1;
    EXPECT_EQ(PlanResourceSurfacesTemporary(tiled, env, 0).textureLayout, 1u);

    // A standard-swizzle render target: colour compression and clear colour laid out on their own.
    ResourceArgs swizzled = Texture(kBgra, ResourceFlag::RenderTarget);
    swizzled.layout = 3;
    ResourceSurfaces s = Plan(swizzled);
    // kAuxCompressionInMain is absent here, and that is what moves both surfaces out of the main
    // layout and into the additional data.
    EXPECT_EQ(s.auxMask, kAuxRenderTargetCompression | kAuxClearColour);
    EXPECT_EQ(s.allocationInfo.textureLayout, 3u);
    EXPECT_EQ(s.aux[kSlotColourCompression].offset, k256x256x32);
    // The colour surface is laid out at 32 bits per element and is as large as the main one, so
    // the clear colour starts at 262144 + 262144 = 524288. Its 4096 bytes bring the additional
    // size to 266240.
    EXPECT_EQ(s.aux[kSlotClearColour].offset, 2 * k256x256x32);
    EXPECT_EQ(s.allocationInfo.additionalDataSize, k256x256x32 + 4096);
    EXPECT_EQ(s.allocationInfo.additionalDataAlignment, 4096u);   // the colour surface's, not the clear colour's
    Release(s);
}

TEST_F(SurfacePlanning, StandardSwizzlePlanesCountInTheResourceSize)
{
    // NV12 in 1920x1080: the luma plane at 8 bits and the chroma plane at 16 bits, each 64 KB aligned.
    constexpr std::uint64_t kLuma = 2097152;     // 1920 x 1080 rounded up to 64 KB
    constexpr std::uint64_t kChroma = 1048576;   // 1920 bytes x 540 rows rounded up to 64 KB
    ResourceArgs nv12 = Texture(kNv12, 0, 1920, 1080);
    nv12.layout = 3;
    ResourceSurfaces s = Plan(nv12);
    // planeCount leaves out the first plane, which is the main surface; NV12 therefore has one.
    ASSERT_EQ(s.planeCount, 1u);
    EXPECT_EQ(s.planes[0].chunk.size, kChroma);
    EXPECT_EQ(s.main.chunk.size, kLuma);
    // 2097152 + 1048576 = 3145728. The main chunk holds the luma size alone, so code that needs
    // the whole resource has to use the allocation information.
    EXPECT_EQ(s.allocationInfo.resourceDataSize, kLuma + kChroma);
    EXPECT_EQ(s.allocationInfo.textureLayout, 3u);
    EXPECT_EQ(s.allocationInfo.additionalDataAlignment, 1u);
    Release(s);

    // With four samples the multisample control surface moves behind both planes.
    nv12.flags = ResourceFlag::RenderTarget;
    nv12.sampleCount = 4;
    // s is planned again only after Release; overwriting it earlier would lose the pointers to its
    // layouts.
    s = Plan(nv12);
    ASSERT_EQ(s.auxMask, kAuxMultisampleControl);
    constexpr std::uint64_t kLuma4 = 8323072;    // 4 x 1920 x 1080 rounded up to 64 KB
    constexpr std::uint64_t kChroma4 = 4194304;
    EXPECT_EQ(s.allocationInfo.resourceDataSize, kLuma4 + kChroma4);
    // 8323072 + 4194304 = 12517376. Placed right after the luma plane, the control surface would
    // overlap the chroma plane.
    EXPECT_EQ(s.aux[kSlotColourCompression].offset, kLuma4 + kChroma4);
    Release(s);
}

TEST_F(SurfacePlanning, PrimaryOnlyThroughTheOptimisationFlags)
{
    const ResourceArgs rt = Texture(kBgra, ResourceFlag::RenderTarget);
    EXPECT_EQ(PlanResourceSurfacesTemporary(rt, env, 0).resourceDataSize, k256x256x32 + 2 * kCompression);
    // A primary surface gets no compression.
    EXPECT_EQ(PlanResourceSurfacesTemporary(rt, env, 4).resourceDataSize, k256x256x32);
    // The value 3 sets the two bits below 4, and neither of them makes the surface primary, so
    // compression stays.
    EXPECT_EQ(PlanResourceSurfacesTemporary(rt, env, 3).resourceDataSize, k256x256x32 + 2 * kCompression);
}

TEST_F(SurfacePlanning, BadDescriptionsGiveAnAllZeroAnswer)
{
    struct Case {
        const char* name;
        void (*change)(ResourceArgs&);
    };
    const Case cases[] = {
        {"width 0", [](ResourceArgs& d) { d.width = 0; }},
        {"height 0", [](ResourceArgs& d) { d.height = 0; }},
        {"array size 0", [](ResourceArgs& d) { d.depthOrArraySize = 0; }},
        {"3D depth 0",
         [](ResourceArgs& d) {
             d.type = RT::Texture3D;
             d.flags = 0;
             d.depthOrArraySize = 0;
         }},
        {"65535 mips", [](ResourceArgs& d) { d.mipLevels = 0xFFFF; }},
        {"10 mips on 256 texels", [](ResourceArgs& d) { d.mipLevels = 10; }},
        {"format beyond the table", [](ResourceArgs& d) { d.format = 200; }},
        {"format without a row", [](ResourceArgs& d) { d.format = 120; }},
        {"resource type 0", [](ResourceArgs& d) { d.type = 0; }},
        {"resource type 9", [](ResourceArgs& d) { d.type = 9; }},
        {"row bits beyond 64 bits",
         [](ResourceArgs& d) {
             // Format 2 has 128 bits per element, so a row would take 2^62 * 2^7 = 2^69 bits.
             d.width = 1ull << 62;
             d.format = 2;
         }},
        {"size product beyond 64 bits",
         [](ResourceArgs& d) {
             // 2^31 * 2^31 is 2^62 and still fits; the 65535 slices push the product past 2^64.
             d.width = 1ull << 31;
             d.height = 0x80000000u;
             d.depthOrArraySize = 0xFFFF;
         }},
        {"size beyond the GPU address space",
         [](ResourceArgs& d) {
             // 2^48 elements of 4 bytes make 2^50 bytes. That fits in 64 bits, so this case needs
             // a limit check and not just overflow detection.
             d.width = 1ull << 24;
             d.height = 1u << 24;
         }},
        {"buffer whose alignment would wrap",
         [](ResourceArgs& d) {
             d.type = RT::Buffer;
             d.flags = 0;
             // The width is 2^64 - 11, and rounding it up to a 64 KB boundary would wrap to 0 and
             // look like a tiny buffer.
             d.width = ~std::uint64_t{0} - 10;
             d.format = 0;
         }},
    };
    // A good description has to succeed in this environment first; otherwise the zero answers
    // below could come from a broken setup.
    ASSERT_FALSE(AllZero(PlanResourceSurfacesTemporary(Texture(kBgra, ResourceFlag::RenderTarget), env, 0)));
    for (const Case& c : cases) {
        // Each case starts from a fresh valid depth buffer, so its single change is what causes
        // the refusal.
        ResourceArgs d = Texture(kD24S8, ResourceFlag::DepthStencil);
        c.change(d);
        EXPECT_TRUE(AllZero(PlanResourceSurfacesTemporary(d, env, 0))) << c.name;
        // Resource creation keeps nothing and leaves the failure to its size checks.
        ResourceSurfaces s = Plan(d);
        EXPECT_EQ(s.main.chunk.layout, nullptr) << c.name;
        EXPECT_TRUE(AllZero(s.allocationInfo)) << c.name;
        EXPECT_TRUE(client_.live.empty()) << c.name;
    }
}

// The failures the library can report, through the fake client.
class SurfacePlanningFailures : public testing::Test {
protected:
    SurfacePlanningFailures()
    {
        env.client = layouts.Client();
        env.interface = 0xC0050;
    }
    ~SurfacePlanningFailures() override { EXPECT_EQ(layouts.Live(), 0u) << "layout objects left behind"; }

    // Turns the Exception that planning throws into its HRESULT so that tests can compare it.
    // Other exception types pass through and fail the test. After S_OK the caller owns the layouts
    // in s.
    HRESULT PlanKept(const ResourceArgs& d, const ResourceCreationFlags& flags, ResourceSurfaces& s)
    {
        try {
            PlanResourceSurfaces(s, d, env, flags, 0, false);
        } catch (const Exception& e) {
            return e.Result();
        }
        return S_OK;
    }

    test::FakeLayoutClient layouts;
    PlanningEnvironment env;
};

TEST_F(SurfacePlanningFailures, AnAuxiliarySurfaceTheLibraryCannotLayOut)
{
    // Requests: main, hierarchical depth, separate stencil.
    const ResourceArgs depth = Texture(kD24S8, ResourceFlag::DepthStencil);
    for (std::size_t failing : {1u, 2u}) {
        // failRequest is an index counted from 0 over the requests made so far, so adding 1 hits
        // hierarchical depth and adding 2 hits separate stencil.
        layouts.failRequest = layouts.Requests().size() + failing;
        EXPECT_TRUE(AllZero(PlanResourceSurfacesTemporary(depth, env, 0))) << failing;
        // The index has to be set again because the temporary plan above made requests of its own
        // and moved the count on.
        layouts.failRequest = layouts.Requests().size() + failing;
        ResourceSurfaces s;
        // The same failure shows in two ways: the temporary form answers with zeros, while
        // resource creation throws E_OUTOFMEMORY. In both, the layouts made before the failure are
        // destroyed.
        EXPECT_EQ(PlanKept(depth, kGpuOnly, s), E_OUTOFMEMORY) << failing;
        EXPECT_EQ(layouts.Live(), 0u);
    }
    layouts.failNext = true;
    EXPECT_TRUE(AllZero(PlanResourceSurfacesTemporary(depth, env, 0)));
    // Two plans of 2 requests, two of 3, and this one that stops at its main request: 4 + 6 + 1 =
    // 11.
    EXPECT_EQ(layouts.Requests().size(), 11u);   // nothing asked after the main surface failed
}

TEST_F(SurfacePlanningFailures, ReservedSurfacesReserveTheirAddressRanges)
{
    layouts.reservedAddress = 0x7000000000;
    const ResourceArgs msaa = Texture(kBgra, ResourceFlag::RenderTarget, 256, 256, 4);
    ResourceSurfaces s;
    ASSERT_EQ(PlanKept(msaa, kReserved, s), S_OK);
    ASSERT_EQ(s.auxMask, kAuxMultisampleControl);
    const SurfaceRecord& mcs = s.aux[kSlotColourCompression];
    // The main surface is reserved before the auxiliary one, which matters because the auxiliary
    // address is derived from the main address.
    EXPECT_EQ(layouts.reserved, (std::vector<ResourceInfo*>{s.main.chunk.layout, mcs.chunk.layout}));
    EXPECT_EQ(s.main.chunk.gpuAddress, 0x7000000000u);
    // The two surfaces form one range: the control surface's address is the main address plus its
    // offset within the allocation.
    EXPECT_EQ(mcs.chunk.gpuAddress, 0x7000000000u + mcs.offset);
    EXPECT_NE(mcs.offset, 0u);
    DestroySurfaceLayouts(s, layouts.Client());

    // Hierarchical depth is the second reservation of a depth buffer; plain surfaces have one.
    layouts.reserved.clear();
    ASSERT_EQ(PlanKept(Texture(kD32, ResourceFlag::DepthStencil), kReserved, s), S_OK);
    EXPECT_EQ(layouts.reserved,
              (std::vector<ResourceInfo*>{s.main.chunk.layout, s.aux[kSlotHierarchicalDepth].chunk.layout}));
    DestroySurfaceLayouts(s, layouts.Client());
    layouts.reserved.clear();
    ASSERT_EQ(PlanKept(Texture(kBgra, ResourceFlag::RenderTarget), kReserved, s), S_OK);
    // A single-sampled reserved render target gets no compression, so there is no auxiliary
    // surface to reserve.
    EXPECT_EQ(layouts.reserved.size(), 1u);
    DestroySurfaceLayouts(s, layouts.Client());
    // Destroying the layouts does not hand back their address ranges; within these tests a release
    // happens only when a later reservation fails.
    EXPECT_TRUE(layouts.released.empty());
}

TEST_F(SurfacePlanningFailures, AFailedReservationReleasesWhatWasReserved)
{
    const ResourceArgs msaa = Texture(kBgra, ResourceFlag::RenderTarget, 256, 256, 4);
    ResourceSurfaces s;
    layouts.reserveAnswers = {false};
    EXPECT_EQ(PlanKept(msaa, kReserved, s), E_OUTOFMEMORY);
    // The first reservation is the one that failed, so there is no range to give back.
    EXPECT_TRUE(layouts.released.empty());
    EXPECT_EQ(layouts.Live(), 0u);

    layouts.reserved.clear();
    layouts.reserveAnswers = {true, false};
    EXPECT_EQ(PlanKept(msaa, kReserved, s), E_OUTOFMEMORY);
    ASSERT_EQ(layouts.reserved.size(), 2u);
    // The fake records the failed attempt too, which is why reserved has two entries. Only the
    // first was granted, so only that one may be released.
    EXPECT_EQ(layouts.released, (std::vector<ResourceInfo*>{layouts.reserved[0]}));
    EXPECT_EQ(layouts.Live(), 0u);
}

}  // namespace

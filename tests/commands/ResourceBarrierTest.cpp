// Resource barriers through the direct table (slot 17) and the pending transitions: the cache operations
// each barrier writes, merged within one call, and the hierarchical-depth and compression-surface
// operations they ask for, as the command-stream reader decodes the list.
#include "SurfaceOperationsFixture.h"

#include "commands/PacketAddress.h"
#include "commands/PendingTransitions.h"
#include "entry/device/Device.h"

#include <algorithm>

namespace {

using namespace VANTO;
using test::ScriptedBlitPairs;
using Words = std::vector<std::uint32_t>;
using Ops = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
namespace BT = platform::ddi::BarrierType;
namespace BF = platform::ddi::BarrierFlag;

// D3D12 resource states.
constexpr std::uint32_t kCommon = 0;
constexpr std::uint32_t kVertexBuffer = 0x1;
constexpr std::uint32_t kRenderTarget = 0x4;
constexpr std::uint32_t kUav = 0x8;
constexpr std::uint32_t kDepthWrite = 0x10;
constexpr std::uint32_t kPixelShaderResource = 0x80;
constexpr std::uint32_t kCopyDest = 0x400;
constexpr std::uint32_t kCopySource = 0x800;
constexpr std::uint32_t kResolveSource = 0x2000;

constexpr std::uint32_t kScratchWrite = 0x105021;
const Words kInvalidation = {0x100000, 0xC0C};

class ResourceBarriers : public test::SurfaceOperations {};

TEST_F(ResourceBarriers, TwoRenderTargetsReadInOneCallWriteOneFlushAndNoInvalidation)
{
    TestResource& a = Shaped(RenderTarget(), 0);
    TestResource& b = Shaped(RenderTarget(), 0);
    CommandListRyl9& list = Recorded(kTag);
    Barriers(list, {Transition(&a, kRenderTarget, kPixelShaderResource), Transition(&b, kRenderTarget, kPixelShaderResource)});
    const auto work = After(list);
    EXPECT_EQ(FlushWords(work), (Words{kScratchWrite}));
    // The flush stores its own address at the device's scratch address.
    ASSERT_EQ(work.size(), 1u);
    const std::uint64_t scratch = CanonicalAddress(Device().BufferSet().GpuAddress()) & ~std::uint64_t{3};
    EXPECT_EQ(work[0].dwords[2], static_cast<std::uint32_t>(scratch));
    EXPECT_EQ(work[0].dwords[3], static_cast<std::uint32_t>(scratch >> 32));
    EXPECT_NE(work[0].dwords[4], 0u);
}

// Leaving a read state or common invalidates the caches once per call; entering a vertex, index or copy
// destination state adds the vertex-cache invalidation, but only together with an invalidation it wrote.
TEST_F(ResourceBarriers, InvalidationsFollowTheStatesLeftAndEntered)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> transitions;
        bool emptyFlush;
        Words flushes;
    };
    const Words vertex = {0x100000, 0xC0C, 0x10};
    const Case cases[] = {
        {"common to vertex buffer", {{kCommon, kVertexBuffer}}, false, vertex},
        {"common to copy destination", {{kCommon, kCopyDest}}, false, kInvalidation},
        {"vertex buffer to copy destination", {{kVertexBuffer, kCopyDest}}, false, vertex},
        {"a later vertex invalidation in the call", {{kCommon, kCopyDest}, {kVertexBuffer, kCopyDest}}, false, kInvalidation},
        {"two reads in one call", {{kCommon, kVertexBuffer}, {kPixelShaderResource, kVertexBuffer}}, false, vertex},
        // Last: the setting stays on.
        {"with the empty flush", {{kCommon, kVertexBuffer}}, true, {0x100000, 0, 0xC0C, 0x10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.emptyFlush) {
            SetSetting(35, 21);
        }
        TestResource& r = MakeResource(platform::runtime::BufferResource(4096));
        CommandListRyl9& list = Recorded(kTag);
        std::vector<Barrier> barriers;
        for (auto [before, after] : c.transitions) {
            barriers.push_back(Transition(&r, before, after));
        }
        Slot<platform::ddi::shape::ResourceBarrier>(direct, 17)(list.Handle(), std::uint32_t(barriers.size()),
                                                               barriers.data());
        EXPECT_EQ(FlushWords(After(list)), c.flushes);
    }
    // Each call starts afresh.
    Adapter().Record().SetU32(test::F::SettingsBlock + 4 * 35, 0);
    TestResource& r = MakeResource(platform::runtime::BufferResource(4096));
    CommandListRyl9& list = Recorded(kTag);
    Barriers(list, {Transition(&r, kCommon, kCopyDest)});
    Barriers(list, {Transition(&r, kCopyDest, kCopySource)});
    Barriers(list, {Transition(&r, kCopySource, kCopyDest)});
    EXPECT_EQ(FlushWords(After(list)), (Words{0x100000, 0xC0C, kScratchWrite, 0x100000, 0xC0C}));

    // Under the marker switch the vertex-cache invalidation also stores to the device's scratch address.
    Adapter().Switches().markerWrites = true;
    CommandListRyl9& marked = Recorded(kTag);
    Barriers(marked, {Transition(&r, kCommon, kVertexBuffer)});
    const auto work = After(marked);
    EXPECT_EQ(FlushWords(work), (Words{0x100000, 0xC0C, 0x4010}));
    EXPECT_EQ(work.back().dwords[2], static_cast<std::uint32_t>(Device().BufferSet().GpuAddress()) & ~3u);
}

TEST_F(ResourceBarriers, AUavBarrierFlushesOncePerCall)
{
    TestResource& a = MakeResource(platform::runtime::BufferResource(4096));
    TestResource& b = MakeResource(platform::runtime::BufferResource(4096));
    CommandListRyl9& list = Recorded(kTag);
    Barriers(list, {Other(BT::UnorderedAccess, &a), Other(BT::UnorderedAccess, &b), Other(BT::UnorderedAccess, nullptr)});
    Barriers(list, {Other(BT::UnorderedAccess, &a)});
    EXPECT_EQ(FlushWords(After(list)), (Words{0x100420, 0x100420}));
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(ResourceBarriers, ABeginOnlyTransitionWritesNothing)
{
    TestResource& a = Shaped(RenderTarget(), 0);
    CommandListRyl9& list = Recorded(kTag);
    Barriers(list, {Transition(&a, kRenderTarget, kPixelShaderResource, kAll, BF::BeginOnly),
                    Transition(nullptr, kCommon, kCopyDest, kAll, BF::BeginOnly)});
    EXPECT_TRUE(After(list).empty());
    EXPECT_TRUE(ListReports().empty());
}

// The barriers before a transition without a resource stay written; the call's record of what it wrote is
// cleared all the same, so the next call writes its own invalidation.
TEST_F(ResourceBarriers, ATransitionWithoutAResourceIsRefusedAfterTheBarriersBeforeIt)
{
    TestResource& a = MakeResource(platform::runtime::BufferResource(4096));
    TestResource& b = Shaped(RenderTarget(), 0);
    CommandListRyl9& list = Recorded(kTag);
    Barriers(list, {Transition(&a, kCommon, kVertexBuffer), Transition(nullptr, kCommon, kCopyDest),
                    Transition(&b, kRenderTarget, kPixelShaderResource)});
    EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_INVALIDARG}}));
    Barriers(list, {Transition(&a, kCommon, kCopyDest)});
    EXPECT_EQ(FlushWords(After(list)), (Words{0x100000, 0xC0C, 0x10, 0x100000, 0xC0C}));
}

// Both forms flush and invalidate for an aliasing barrier; the newer form's type 3 flushes fully unless
// end-only and invalidates unless begin-only.
TEST_F(ResourceBarriers, AliasingAndType3Barriers)
{
    const Words aliasing = {0x100000, 0xC0C, kScratchWrite};
    {
        CommandListRyl9& list = Recorded(kTag);
        Barriers(list, {Other(BT::Aliasing, nullptr), Other(BT::Aliasing, nullptr)});
        EXPECT_EQ(FlushWords(After(list)), aliasing);
    }
    {
        CommandListRyl9& list = Recorded(kTag);
        platform::ddi::D3D12DDI_RESOURCE_BARRIER_LEGACY legacy{};
        legacy.Type = BT::Aliasing;
        DdiResourceBarrierLegacy(list, 1, &legacy);
        EXPECT_EQ(FlushWords(After(list)), aliasing);
    }
    TestResource& depth = Shaped(DepthTarget(), kAuxHierarchicalDepth);
    const struct {
        std::uint32_t flags;
        Words flushes;
        Ops hiz;
    } cases[] = {
        {0, {0x100000, 0xC0C, kScratchWrite}, {}},
        {BF::BeginOnly, {kScratchWrite}, {}},
        {BF::EndOnly, kInvalidation, {{2, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        pairs->hiz.clear();
        CommandListRyl9& list = Recorded(kTag);
        Barriers(list, {Other(BT::Type3, &depth, c.flags)});
        EXPECT_EQ(FlushWords(After(list)), c.flushes);
        EXPECT_EQ(HizOps(), c.hiz);
    }
    // The older form has no type 3.
    CommandListRyl9& list = Recorded(kTag);
    platform::ddi::D3D12DDI_RESOURCE_BARRIER_LEGACY legacy{};
    legacy.Type = BT::Type3;
    DdiResourceBarrierLegacy(list, 1, &legacy);
    EXPECT_TRUE(After(list).empty());
}

// Which hierarchical-depth operation a transition asks for depends on the sample count and the format:
// a multisampled resource resolves when it leaves depth write for a shader read, a single-sampled one
// does not; entering depth write from a copy destination asks for operation 2.
TEST_F(ResourceBarriers, HierarchicalDepthTransitionsAskForTheirOperations)
{
    struct Case {
        const char* name;
        std::uint32_t format;
        std::uint32_t samples;
        std::uint32_t before;
        std::uint32_t after;
        std::uint32_t subresource;
        Ops ops;
    };
    const Case cases[] = {
        {"multisampled depth write to shader read", 40, 4, kDepthWrite, kPixelShaderResource, kAll, {{1, kAll}}},
        {"single-sampled depth write to shader read", 40, 1, kDepthWrite, kPixelShaderResource, kAll, {}},
        {"copy destination to depth write", 40, 1, kCopyDest, kDepthWrite, kAll, {{2, kAll}}},
        {"single-sampled depth write to resolve source", 40, 1, kDepthWrite, kResolveSource, 0, {{1, 0}}},
        {"24-bit depth write to copy source", 45, 1, kDepthWrite, kCopySource, kAll, {{1, kAll}}},
        {"32-bit depth write to copy source", 40, 1, kDepthWrite, kCopySource, kAll, {}},
        // Operation 8, on the subresource the index wraps to.
        {"a subresource it does not have", 40, 4, kDepthWrite, kPixelShaderResource, 3, {{8, 0}}},
        {"no operation 2 for a subresource it does not have", 40, 1, kCopyDest, kDepthWrite, 3, {}},
        {"common to depth write", 40, 1, kCommon, kDepthWrite, kAll, {{2, kAll}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pairs->hiz.clear();
        TestResource& depth = Shaped(DepthTarget(c.format, c.samples), kAuxHierarchicalDepth);
        CommandListRyl9& list = Recorded(kTag);
        Barriers(list, {Transition(&depth, c.before, c.after, c.subresource)});
        EXPECT_TRUE(ListReports().empty());
        EXPECT_EQ(HizOps(), c.ops);
        // Each operation is the list's blit work: its four pieces follow the barrier's flushes.
        const auto work = After(list);
        EXPECT_EQ(std::count_if(work.begin(), work.end(), [](const auto& p) { return p.Name() == "IdentificationNoop"; }),
                  static_cast<std::ptrdiff_t>(4 * c.ops.size()));
    }
}

// A render-target compression surface is resolved when it leaves a write state for a read; a surface
// compressed for unordered access follows it, rewriting its surface descriptor when it leaves it.
TEST_F(ResourceBarriers, CompressionTransitionsRunTheAuxiliarySurfaceOperation)
{
    TestResource& target = Shaped(RenderTarget(), kAuxRenderTargetCompression | kAuxClearColour);
    CommandListRyl9& list = Recorded(kTag);
    Barriers(list, {Transition(&target, kRenderTarget, kPixelShaderResource)});
    ASSERT_EQ(pairs->aux.size(), 1u);
    EXPECT_EQ(pairs->aux[0].op.fullResolve, 0u);   // the partial flag's place
    EXPECT_EQ(pairs->aux[0].op.storeClearColor, 0u);
    EXPECT_EQ(pairs->aux[0].op.clearColorAddress, ClearColourBuffer(target));
    // Full only: the predicate on word 0.
    const auto work = After(list);
    EXPECT_EQ(std::count_if(work.begin(), work.end(), [](const auto& p) { return p.Name() == "PredicateNotEqualZero"; }), 1);

    pairs->aux.clear();
    TestResource& uav = Shaped(RenderTarget(), kAuxSurfaceCompression | kAuxClearColour);
    CommandListRyl9& second = Recorded(kTag);
    Barriers(second, {Transition(&uav, kUav, kCommon)});
    ASSERT_EQ(pairs->aux.size(), 1u);
    EXPECT_EQ(pairs->aux[0].op.fullResolve, 1u);
    EXPECT_EQ(pairs->aux[0].op.auxMode, 5u);
    const auto rewritten = After(second);
    // The descriptor rewrite: 1 into the buffer's dword 1 and the surface dword into dword 2, before
    // the operation's own work.
    std::vector<const test::DecodedPacket*> stores;
    for (const auto& p : rewritten) {
        if (p.Name() == "MemoryWrite") {
            stores.push_back(&p);
        }
    }
    ASSERT_GE(stores.size(), 2u);
    EXPECT_EQ(stores[0]->dwords[1], static_cast<std::uint32_t>(ClearColourBuffer(uav) + 4));
    EXPECT_EQ(stores[0]->dwords[3], 1u);
    EXPECT_EQ(stores[1]->dwords[1], static_cast<std::uint32_t>(ClearColourBuffer(uav) + 8));
    const std::uint32_t surface = stores[1]->dwords[3];
    EXPECT_EQ(surface >> 29, 2u);   // a 2D texture
    EXPECT_EQ((surface >> 28) & 1, 0u);
    EXPECT_NE((surface >> 18) & 0x1FF, 0u);

    // Into unordered access, the operation again; a buffer asks for nothing.
    pairs->aux.clear();
    TestResource& buffer = MakeResource(platform::runtime::BufferResource(4096));
    CommandListRyl9& third = Recorded(kTag);
    Barriers(third, {Transition(&uav, kCommon, kUav), Transition(&buffer, kUav, kCommon)});
    EXPECT_EQ(pairs->aux.size(), 1u);
    EXPECT_TRUE(pairs->hiz.empty());
}

// A resource that returns to the common state with a tracked record goes into the list's set; the
// records reach the device's objects at close, or at once with the immediate hand-over byte.
TEST_F(ResourceBarriers, ResourcesReturningToCommonAreHandedToTheTrackingObjects)
{
    ResourceTracking& tracking = Device().Tracking();
    tracking.trackingBytes[1] = 1;
    TestResource& depth = Shaped(DepthTarget(), kAuxHierarchicalDepth);
    TestResource& target = Shaped(RenderTarget(), 0);
    CommandListRyl9& list = Recorded(kTag);
    Barriers(list, {Transition(&depth, kDepthWrite, kCommon), Transition(&target, kRenderTarget, kCommon),
                    Transition(&depth, kCommon, kDepthWrite)});
    EXPECT_EQ(list.TrackedResources().size(), 1u);
    Close(list);
    const std::vector<TrackedRecord> taken = tracking.trackers[1].Taken();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].list.pDrvPrivate, list.HandleMemory());
    EXPECT_EQ(taken[0].record.chunk.gpuAddress, PlaneAddress(depth, kSlotHierarchicalDepth));
    EXPECT_TRUE(tracking.trackers[0].Taken().empty());

    // The first byte names the first (separate-stencil) record, which this resource lacks.
    tracking.trackingBytes = {1, 0};
    CommandListRyl9& untracked = Recorded(kTag);
    Barriers(untracked, {Transition(&depth, kDepthWrite, kCommon)});
    EXPECT_TRUE(untracked.TrackedResources().empty());

    tracking.trackingBytes = {0, 1};
    tracking.immediateHandOver = 1;
    CommandListRyl9& immediate = Recorded(kTag);
    Barriers(immediate, {Transition(&depth, kDepthWrite, kCommon)});
    EXPECT_TRUE(immediate.TrackedResources().empty());
    EXPECT_EQ(tracking.trackers[1].Taken().size(), 2u);
}

// Pending transitions are written as their own calls would write them: older-form records, then
// newer-form ones, each set with its own merged record.
TEST_F(ResourceBarriers, PendingTransitionsAreWrittenAsTheirCallsWouldWriteThem)
{
    TestResource& a = MakeResource(platform::runtime::BufferResource(4096));
    CommandListRyl9& list = Recorded(kTag);
    list.Pending().current.push_back({BT::Transition, 0, a.Handle(), kAll, kCommon, kCopyDest});
    list.Pending().legacy.push_back({BT::Transition, 0, a.Handle(), kAll, kCommon, kVertexBuffer});
    list.Pending().legacy.push_back({BT::UnorderedAccess, 0, {nullptr}, 0, 0, 0});
    FlushPendingTransitions(list);
    EXPECT_TRUE(list.Pending().Empty());
    EXPECT_EQ(FlushWords(After(list)), (Words{0x100000, 0xC0C, 0x10, 0x100420, 0x100000, 0xC0C}));
}

}  // namespace

// The four clears of a command list (slots 5 to 8): the path each view takes, the record it hands the
// blit engine (scripted here) and the packets that close it, as the command-stream reader decodes them.
#include "ClearCopyFixture.h"

#include "blit/BlitFieldWriters.h"
#include "commands/ListClears.h"
#include "resources/views/HardwareFormatTraits.h"
#include "resources/views/SurfaceFormatTable.h"
#include "resources/views/ViewDescriptors.h"
#include "resources/views/ViewEncoders.h"

#include <bit>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using namespace VANTO;
using test::DecodedPacket;
using test::ScriptedClearCopyPairs;
namespace pd = platform::ddi;
namespace sh = platform::ddi::shape;
namespace F = SurfaceFields;
using Rect = pd::D3D12DDI_RECT;
using Kinds = std::vector<std::uint32_t>;

// These four values are exactly representable as floats and none is zero. Their bit patterns can
// therefore be compared for equality, and a stored colour of zero differs from them in every
// component.
constexpr float kColour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
constexpr std::uint32_t kWidth = 64;    // level 0; the views clear mip 1, 32 x 16
constexpr std::uint32_t kHeight = 32;
constexpr std::uint64_t kClearBuffer = 0x0000'1234'5670'0000ull;
constexpr std::uint32_t kViews = pd::DescriptorHeapType::CbvSrvUav;
constexpr std::uint32_t kTargetViews = pd::DescriptorHeapType::Rtv;
constexpr std::uint32_t kDepthViews = pd::DescriptorHeapType::Dsv;

// The helpers build a view descriptor in CPU memory, place it in a descriptor heap and call the
// clear through its numbered slot on the direct list. The tests then compare two things: the
// record the scripted blit engine received and the packets decoded from the list.
class ListClears : public test::ClearCopy {
protected:
    // The defaults describe a view that qualifies for the whole-view clear, so a case names just
    // the fields it changes.
    struct TargetShape {
        std::uint32_t auxMode = 1;
        bool compression = true;
        std::uint64_t clearBuffer = 0;
        bool whole = true;
        bool storedColourMatches = true;
        DxgiFormat format = 28;
    };
    // Fills in the parts of a render target view on which the choice of path depends: mip,
    // auxiliary mode, stored clear colour, clear-colour buffer, resource coverage and compression.
    static RenderTargetDescriptor Target(const TargetShape& t)
    {
        RenderTargetDescriptor v{};
        SetSurfaceField(v.state, F::Type, 1);
        SetSurfaceField(v.state, F::Format, GetSurfaceFormatCode(t.format));
        // Width and height are stored minus one and describe level 0. With mip 1 selected below,
        // 64 x 32 becomes 32 x 16, which is the size a rectangle has to cover.
        SetSurfaceField(v.state, F::Width, kWidth - 1);
        SetSurfaceField(v.state, F::Height, kHeight - 1);
        SetSurfaceField(v.state, F::MipCount, 1);
        SetSurfaceField(v.state, F::AuxMode, t.auxMode);
        for (unsigned i = 0; i < 4; ++i) {
            // Dwords 12 to 15 of the surface state hold the stored clear colour as float bits.
            // Zeros stand for a colour that differs from kColour.
            v.state.dw[12 + i] = t.storedColourMatches ? std::bit_cast<std::uint32_t>(kColour[i]) : 0;
        }
        v.clearColorBuffer = t.clearBuffer;
        v.resource = &v;
        v.wholeResource = t.whole ? 1 : 0;
        v.compression = t.compression ? 1 : 0;
        return v;
    }
    // An empty vector is passed as count 0 with a null pointer, which is the form a clear without
    // rectangles takes.
    void ClearTarget(CommandListRyl9& list, const RenderTargetDescriptor& view, std::vector<Rect> rects = {},
                     const float* colour = kColour)
    {
        Slot<sh::ClearRenderTargetView>(direct, 7)(list.Handle(), InHeap(kTargetViews, view), colour,
                                                   static_cast<std::uint32_t>(rects.size()),
                                                   rects.empty() ? nullptr : rects.data());
    }

    // The optimized depth defaults to 1.0, so a clear to 1.0 without rectangles meets the
    // conditions of the fast path unless hiz is false.
    static DepthStencilDescriptor DepthView(bool hiz = true, float optimized = 1.0f)
    {
        DepthStencilDescriptor v;
        InitDepthStencilPackets(v);
        v.depthBuffer[1] |= hiz ? 1u << 22 : 0;
        // Packs height minus one from bit 18, width minus one from bit 4 and the mip level in the
        // low bits: 31 << 18 | 63 << 4 | 1 is 0x7C03F1. As with the render target, the cleared mip
        // is 32 x 16.
        v.depthBuffer[4] = (kHeight - 1) << 18 | (kWidth - 1) << 4 | 1;
        v.clearValue.value[0] = std::bit_cast<std::uint32_t>(optimized);
        v.sampleCount = 1;
        return v;
    }
    // By default only the depth is cleared, with a stencil value of 0. Tests of the stencil pass
    // the flags and the value themselves.
    void ClearDepth(CommandListRyl9& list, const DepthStencilDescriptor& view, float depth, std::vector<Rect> rects = {},
                    std::uint32_t flags = DepthClearFlag::Depth, std::uint8_t stencil = 0)
    {
        Slot<sh::ClearDepthStencilView>(direct, 8)(list.Handle(), InHeap(kDepthViews, view), flags, depth,
                                                   stencil, static_cast<std::uint32_t>(rects.size()),
                                                   rects.empty() ? nullptr : rects.data());
    }

    // A raw buffer view of `bytes` bytes.
    static SurfaceState RawBufferView(std::uint32_t bytes)
    {
        SurfaceState s{};
        SetSurfaceField(s, F::Type, static_cast<std::uint32_t>(SurfaceType::Buffer));
        SetSurfaceField(s, F::Format, kRawBufferSurfaceFormat);
        SetBufferSurfaceSize(s, bytes);
        return s;
    }

    // Reads the clear kinds back from the decoded packets, so a case checks what ended up in the
    // command stream and not just which call reached the engine.
    Kinds KindsOf(const std::vector<DecodedPacket>& work) { return ScriptedClearCopyPairs::KindsIn(work); }
    // The last flush the list wrote: its flags, address and data.
    struct FlushSeen {
        std::uint32_t flags = 0;
        std::uint64_t address = 0;
        std::uint64_t data = 0;
    };
    static FlushSeen LastFlush(const std::vector<DecodedPacket>& work)
    {
        const auto flushes = Named(work, "Flush");
        // Without any flush the result is all zeros, so the comparison of flags fails in the test
        // instead of back() being called on an empty vector.
        if (flushes.empty()) {
            return {};
        }
        const DecodedPacket& p = flushes.back();
        // The 64-bit data is split over dwords 4 (low) and 5 (high). The high half is widened
        // before the shift, as shifting a 32-bit value by 32 is undefined.
        return {p.dwords[1], AddressOf(p), p.dwords[4] | std::uint64_t{p.dwords[5]} << 32};
    }
};

// The whole-view path needs all its conditions at once, and failing one of them sends the clear to
// the kernel path. The colour condition has two forms: without a clear-colour buffer the stored
// colour must equal the requested one; with a buffer it may differ, but the view must cover the
// whole resource.
TEST_F(ListClears, ARenderTargetTakesTheWholeViewPathOnlyWhenEveryTestHolds)
{
    struct Case {
        const char* name;
        TargetShape shape;
        std::vector<Rect> rects;
        bool predicated;
        std::uint32_t kind;
    };
    const std::uint32_t whole = ScriptedClearCopyPairs::WholeClear;
    const std::uint32_t kernel = ScriptedClearCopyPairs::KernelClear;
    // Coverage means that a single rectangle reaches all edges of the 32 x 16 mip. {-5, -5, 100,
    // 100} does, while {0, 0, 31, 16} leaves out the last column and {0, 1, 32, 16} the first row.
    // Two rectangles go to the kernel even if each covers the mip.
    const Case cases[] = {
        {"one rectangle covering the mip, mode 1", {}, {{0, 0, 32, 16}}, false, whole},
        {"left = -1 still covers", {}, {{-1, 0, 32, 16}}, false, whole},
        {"larger than the mip covers", {}, {{-5, -5, 100, 100}}, false, whole},
        {"no rectangle, mode 5", {.auxMode = 5}, {}, false, whole},
        {"right short of the mip", {}, {{0, 0, 31, 16}}, false, kernel},
        {"top below the edge", {}, {{0, 1, 32, 16}}, false, kernel},
        {"two rectangles", {}, {{0, 0, 32, 16}, {0, 0, 32, 16}}, false, kernel},
        {"no auxiliary surface", {.auxMode = 0}, {}, false, kernel},
        {"auxiliary mode 2", {.auxMode = 2}, {}, false, kernel},
        {"a predicate set", {}, {{0, 0, 32, 16}}, true, kernel},
        {"the resource allows no fast clear", {.compression = false}, {}, false, kernel},
        {"the stored colour differs", {.storedColourMatches = false}, {}, false, kernel},
        {"a clear-colour buffer and the whole resource", {.clearBuffer = kClearBuffer, .storedColourMatches = false},
         {}, false, whole},
        {"a clear-colour buffer, part of the resource", {.clearBuffer = kClearBuffer, .whole = false}, {}, false,
         kernel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh script per case keeps the records of earlier cases out of the counts and indices
        // below.
        scripted.emplace();
        CommandListRyl9& list = Tagged();
        list.State().predicationActive = c.predicated ? 1 : 0;
        const RenderTargetDescriptor view = Target(c.shape);
        ClearTarget(list, view, c.rects);
        const auto work = After(list);
        EXPECT_EQ(KindsOf(work), Kinds{c.kind});
        const FlushSeen last = LastFlush(work);
        // The closing flush depends on the path: the whole-view clear sets 0x21, bits 0 and 5, on
        // top of the flags that end a kernel clear.
        EXPECT_EQ(last.flags, c.kind == whole ? 0x105021u : 0x105000u);
        EXPECT_EQ(last.address, Scratch() & ~3ull);
        EXPECT_EQ(last.data, 0u);
        // 0x7D is the full mask 0x7F without bit 1, so this check leaves bit 1 open. The other six
        // bits must be set on both paths.
        EXPECT_EQ(list.FixedFunction().stateRestoreMask & 0x7Du, 0x7Du);
        EXPECT_TRUE(ListReports().empty());
    }
}

// The switch has an effect only together with the top bit of the capability word, and then only on
// mode 5. Of the four combinations, just 0x80000000 with mode 5 falls back to the kernel clear.
TEST_F(ListClears, TheSwitchKeepsWholeViewClearsAwayFromMode5WithItsCapabilityBit)
{
    AdapterSwitches& switches = Adapter().Switches();
    // The reference above leads to the adapter's live switches, so they are copied here before the
    // test changes them.
    const AdapterSwitches before = switches;
    switches.wholeClearAvoidsMode5 = true;
    for (const std::uint32_t capability : {0u, 0x80000000u}) {
        switches.capabilityWord = capability;
        for (const std::uint32_t mode : {1u, 5u}) {
            scripted.emplace();
            CommandListRyl9& list = Tagged();
            const RenderTargetDescriptor view = Target({.auxMode = mode});
            ClearTarget(list, view);
            const bool kept = capability != 0 && mode == 5;
            EXPECT_EQ(KindsOf(After(list)),
                      Kinds{kept ? ScriptedClearCopyPairs::KernelClear : ScriptedClearCopyPairs::WholeClear})
                << capability << " " << mode;
        }
    }
    // The loop checks with EXPECT, which does not leave the function, so a failed comparison still
    // gets to this restore.
    switches = before;
}

// Without a clear-colour buffer the requested colour already stands in the surface state, so the
// record's own colour and address stay zero. With a buffer the record has to carry both, and the
// list is left with deferred packets pending.
TEST_F(ListClears, TheWholeViewRecordCarriesTheColourOnlyWithAClearColourBuffer)
{
    {
        CommandListRyl9& list = Tagged();
        const RenderTargetDescriptor view = Target({});
        ClearTarget(list, view);
        // ASSERT ends the test here if no record arrived, so the index below never reads an empty
        // vector.
        ASSERT_EQ(scripted->renderTargets.size(), 1u);
        const auto& call = scripted->renderTargets[0];
        EXPECT_EQ(call.rasterModeIndex, 5u);
        EXPECT_EQ(call.clearColorAddress, 0u);
        EXPECT_EQ(call.clearColor[0], 0u);
        // The surface state must reach the engine byte for byte, including the stored clear
        // colour.
        EXPECT_EQ(std::memcmp(&call.surface, &view.state, sizeof view.state), 0);
        // A set predicate sends a render target to the kernel path, so a whole-view record has no
        // predicate to obey.
        EXPECT_EQ(scripted->calls[0].predicate, 0u);
        EXPECT_EQ(scripted->calls[0].dispatchWidth, 0u);
        EXPECT_EQ(list.FixedFunction().deferredPacketsPending, 0u);
    }
    scripted.emplace();
    CommandListRyl9& list = Tagged();
    const RenderTargetDescriptor view = Target({.clearBuffer = kClearBuffer});
    ClearTarget(list, view);
    ASSERT_EQ(scripted->renderTargets.size(), 1u);
    const auto& call = scripted->renderTargets[0];
    EXPECT_EQ(call.clearColorAddress, kClearBuffer);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(call.clearColor[i], std::bit_cast<std::uint32_t>(kColour[i]));
    }
    EXPECT_EQ(list.FixedFunction().deferredPacketsPending, 1u);
}

// The kernel clear writes texels itself, so its record needs the colour in the surface's format,
// the rectangles, and a base for surface states. The clear-colour address is passed on this path
// as well.
TEST_F(ListClears, TheKernelClearTakesTheConvertedColourTheRectanglesAndTheSurfaceStateBase)
{
    CommandListRyl9& list = Tagged();
    // An integer format: the colour is converted, not passed as float bits.
    const RenderTargetDescriptor view = Target({.auxMode = 0, .clearBuffer = kClearBuffer, .format = 30});
    const float colour[4] = {3.0f, 300.0f, -1.0f, 7.5f};
    ClearTarget(list, view, {{1, 2, 3, 4}}, colour);
    ASSERT_EQ(scripted->renderTargets.size(), 1u);
    const auto& call = scripted->renderTargets[0];
    const std::uint32_t code = GetSurfaceFormatCode(30);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(call.clearColor[i], ConvertClearColorComponent(code, colour[i]));
    }
    // A literal check beside the loop, which calls the conversion itself. Passed as float bits,
    // 3.0 would be 0x40400000 instead of 3.
    EXPECT_EQ(call.clearColor[0], 3u);
    EXPECT_EQ(call.clearColorAddress, kClearBuffer);
    EXPECT_EQ(call.rectCount, 1u);
    EXPECT_TRUE(call.rects);
    EXPECT_EQ(call.surfaceStateBase, list.SurfaceStates().Current()->GpuAddress());
    // Keeps the comparison above from passing with both sides zero.
    EXPECT_NE(call.surfaceStateBase, 0u);
    // The kernel record asks for the predicate although this test never sets predicationActive,
    // unlike the whole-view record, whose field is 0.
    EXPECT_EQ(scripted->calls[0].predicate, 1u);
    EXPECT_EQ(scripted->calls[0].dispatchWidth, 2u);
    EXPECT_EQ(scripted->calls[0].postSyncAddress, Scratch());
    After(list);

    // No rectangles on a view without an auxiliary surface: the kernel clear with none.
    scripted.emplace();
    CommandListRyl9& plain = Tagged();
    ClearTarget(plain, Target({.auxMode = 0}));
    ASSERT_EQ(scripted->renderTargets.size(), 1u);
    EXPECT_EQ(scripted->renderTargets[0].rectCount, 0u);
    EXPECT_FALSE(scripted->renderTargets[0].rects);
}

// The fast depth clear compares the rectangle's size with the mip, not its position: {10, 10, 42,
// 26} measures 32 x 16 and qualifies. At most one rectangle is allowed, and the requested depth
// must equal the view's optimized depth.
TEST_F(ListClears, ADepthClearTakesTheFastPathOnlyWithHierarchicalDepthTheOptimizedDepthAndAWholeMip)
{
    struct Case {
        const char* name;
        bool hiz;
        float depth;
        std::vector<Rect> rects;
        std::uint32_t kind;
    };
    const std::uint32_t fast = ScriptedClearCopyPairs::FastDepth;
    const std::uint32_t general = ScriptedClearCopyPairs::GeneralDepth;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"no rectangle", true, 1.0f, {}, fast},
        {"offset from the origin but as large as the mip", true, 1.0f, {{10, 10, 42, 26}}, fast},
        {"narrower than the mip", true, 1.0f, {{0, 0, 31, 16}}, general},
        {"two rectangles", true, 1.0f, {{0, 0, 32, 16}, {0, 0, 32, 16}}, general},
        {"no hierarchical depth", false, 1.0f, {}, general},
        {"another depth", true, 0.5f, {}, general},
        {"a NaN depth", true, nan, {}, general},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted.emplace();
        CommandListRyl9& list = Tagged();
        const DepthStencilDescriptor view = DepthView(c.hiz);
        ClearDepth(list, view, c.depth, c.rects);
        const auto work = After(list);
        EXPECT_EQ(KindsOf(work), Kinds{c.kind});
        // The mask is compared exactly: the fast path marks only bit 1 for restoring, the general
        // path all seven bits.
        EXPECT_EQ(list.FixedFunction().stateRestoreMask, c.kind == fast ? 0x02u : 0x7Fu);
        ASSERT_EQ(scripted->depths.size(), 1u);
        // The rectangle count is passed on unchanged on both paths, so the fast clear with the
        // offset rectangle still reports one.
        EXPECT_EQ(scripted->depths[0].rectCount, c.rects.size());
        EXPECT_TRUE(ListReports().empty());
    }
    // A NaN optimized depth is never equal either.
    scripted.emplace();
    CommandListRyl9& list = Tagged();
    // Both depths hold the same NaN bits here, so the clear must be decided by a float comparison,
    // which is false for NaN, and not by comparing bits.
    ClearDepth(list, DepthView(true, nan), nan);
    EXPECT_EQ(KindsOf(After(list)), Kinds{general});
}

// The path depends on the depth value even if the flags ask for stencil alone; the flags travel in
// the record and tell the engine what to clear.
TEST_F(ListClears, TheDepthRecordsCarryTheValuesAndTheViewsPackets)
{
    // A stencil-only clear whose depth equals the optimized one: the fast path reads the flags.
    CommandListRyl9& list = Tagged();
    const DepthStencilDescriptor view = DepthView();
    ClearDepth(list, view, 1.0f, {}, DepthClearFlag::Stencil, 0x7E);
    ASSERT_EQ(scripted->depths.size(), 1u);
    const auto& fast = scripted->depths[0];
    EXPECT_EQ(fast.kind, ScriptedClearCopyPairs::FastDepth);
    EXPECT_EQ(fast.flags, DepthClearFlag::Stencil);
    EXPECT_EQ(fast.stencil, 0x7Eu);
    EXPECT_EQ(fast.clearDepth, std::bit_cast<std::uint32_t>(1.0f));
    // The view's depth buffer packet is handed over unchanged, so the engine sees the same mip,
    // size and hierarchical depth bit as the view.
    EXPECT_EQ(std::memcmp(fast.depthBuffer, view.depthBuffer, sizeof fast.depthBuffer), 0);
    EXPECT_TRUE(fast.hiz && fast.stencilPacket);
    EXPECT_EQ(scripted->calls[0].predicate, 0u);
    After(list);

    // Predicated, the fast clear obeys the predicate.
    scripted.emplace();
    CommandListRyl9& predicated = Tagged();
    // Unlike a render target clear, a predicated depth clear stays on the fast path, and its
    // record then carries the predicate.
    predicated.State().predicationActive = 1;
    ClearDepth(predicated, view, 1.0f);
    ASSERT_EQ(scripted->calls.size(), 1u);
    EXPECT_EQ(scripted->calls[0].predicate, 1u);
    After(predicated);

    // The general clear: its clear parameters carry the clear depth.
    scripted.emplace();
    CommandListRyl9& general = Tagged();
    // Two conditions fail at once here: 0.25 is not the optimized 1.0, and a 4 x 4 rectangle is
    // smaller than the mip.
    ClearDepth(general, view, 0.25f, {{0, 0, 4, 4}}, DepthClearFlag::Depth | DepthClearFlag::Stencil, 3);
    ASSERT_EQ(scripted->depths.size(), 1u);
    const auto& call = scripted->depths[0];
    EXPECT_EQ(call.kind, ScriptedClearCopyPairs::GeneralDepth);
    EXPECT_EQ(call.clearDepth, std::bit_cast<std::uint32_t>(0.25f));
    // The depth appears twice in the record, as a value and inside the clear parameters packet,
    // and the two must agree.
    EXPECT_EQ(call.clearParamsDepth, call.clearDepth);
    EXPECT_EQ(call.flags, 3u);
    EXPECT_EQ(call.stencil, 3u);
    EXPECT_EQ(call.sampleCount, 1u);
    EXPECT_TRUE(call.rects);
    // The general clear asks for the predicate without predicationActive being set; the fast one
    // does so only when it is set.
    EXPECT_EQ(scripted->calls[0].predicate, 1u);
}

// A rectangle that covers the view adds nothing, so it is dropped and the count becomes 0. A
// smaller one is passed on.
TEST_F(ListClears, AnUnorderedAccessClearCoveringTheViewIsSentWithoutRectangles)
{
    TestResource& buffer = MakeResource(platform::runtime::BufferResource(4096));
    // The view spans 1024 of the buffer's 4096 bytes. Coverage is measured against the view, in
    // dwords: 1024 / 4 = 256.
    const SurfaceState view = RawBufferView(1024);   // 256 dwords
    const std::uint32_t values[4] = {1, 2, 3, 4};
    struct Case {
        Rect rect;
        std::uint32_t sent;
    };
    // The second case leaves out the last element and the third the first one, so both keep their
    // rectangle.
    for (const Case& c : {Case{{0, 0, 256, 1}, 0}, Case{{0, 0, 255, 1}, 1}, Case{{1, 0, 256, 1}, 1}}) {
        scripted.emplace();
        CommandListRyl9& list = Tagged();
        Slot<sh::ClearUnorderedAccessViewUint>(direct, 5)(list.Handle(), {}, InHeap(kViews, view),
                                                          buffer.Handle(), values, 1, &c.rect);
        const auto work = After(list);
        EXPECT_EQ(KindsOf(work), Kinds{ScriptedClearCopyPairs::UavUint});
        ASSERT_EQ(scripted->uavs.size(), 1u);
        EXPECT_EQ(scripted->uavs[0].rectCount, c.sent) << c.rect.left << " " << c.rect.right;
        EXPECT_EQ(scripted->uavs[0].rects, c.sent != 0);
        EXPECT_EQ(scripted->uavs[0].values[3], 4u);
        EXPECT_EQ(scripted->uavs[0].rasterModeIndex, 5u);
        EXPECT_EQ(scripted->calls[0].dispatchWidth, 2u);
        const FlushSeen last = LastFlush(work);
        EXPECT_EQ(last.flags, 0x105021u);
        EXPECT_EQ(last.address, Scratch() & ~3ull);
        EXPECT_EQ(list.FixedFunction().stateRestoreMask & 0x7Du, 0x7Du);
    }

    // The float clear passes its values' bits; a null resource records nothing and is reported.
    scripted.emplace();
    CommandListRyl9& list = Tagged();
    const float floats[4] = {0.5f, 1.5f, 2.5f, 3.5f};
    Slot<sh::ClearUnorderedAccessViewFloat>(direct, 6)(list.Handle(), {}, InHeap(kViews, view),
                                                       buffer.Handle(), floats, 0, nullptr);
    // This call follows a valid one on the same list. The single record and single report below
    // show that the refused call neither reaches the engine nor disturbs the one before it.
    Slot<sh::ClearUnorderedAccessViewFloat>(direct, 6)(list.Handle(), {}, InHeap(kViews, view),
                                                       {nullptr}, floats, 0, nullptr);
    EXPECT_EQ(KindsOf(After(list)), Kinds{ScriptedClearCopyPairs::UavFloat});
    ASSERT_EQ(scripted->uavs.size(), 1u);
    EXPECT_EQ(scripted->uavs[0].values[1], std::bit_cast<std::uint32_t>(1.5f));
    const Reports reports = ListReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].second, E_INVALIDARG);
}

// The function answers whether the rectangles leave part of the view untouched, so false means the
// clear may be sent without them.
TEST_F(ListClears, IsPartialViewRectMeasuresBuffersInElementsAndTexturesByTheirMip)
{
    const BlitRect whole{0, 0, 256, 1};
    EXPECT_FALSE(IsPartialViewRect(RawBufferView(1024), 1, &whole));
    // 1028 bytes are 257 dwords, one more than the rectangle's 256, so the last element would stay
    // untouched.
    EXPECT_TRUE(IsPartialViewRect(RawBufferView(1028), 1, &whole));
    SurfaceState typed = RawBufferView(256);
    SetSurfaceField(typed, F::Format, 0);
    EXPECT_FALSE(IsPartialViewRect(typed, 1, &whole));
    // No rectangles means the whole view, so the pointer may be null when the count is 0.
    EXPECT_FALSE(IsPartialViewRect(typed, 0, nullptr));
    // The count alone decides here: a covering first rectangle does not help. Only one rectangle
    // stands behind the pointer, so a second must not be read.
    EXPECT_TRUE(IsPartialViewRect(typed, 2, &whole));
    const SurfaceState texture = Target({}).state;   // mip 1: 32 x 16
    // An edge outside the mip still covers it, while the next rectangle stops at 15 and misses the
    // last of 16 rows.
    const BlitRect mip{-1, 0, 32, 16};
    const BlitRect short_{0, 0, 32, 15};
    EXPECT_FALSE(IsPartialViewRect(texture, 1, &mip));
    EXPECT_TRUE(IsPartialViewRect(texture, 1, &short_));
}

// Three refusals on one list: a null render target handle, a count of 2 with no rectangles behind
// it, and a null depth handle. Each reports E_INVALIDARG and records nothing.
TEST_F(ListClears, ViewsAndRectanglesThatAreNotThereAreRefused)
{
    CommandListRyl9& list = Tagged();
    const RenderTargetDescriptor view = Target({});
    Slot<sh::ClearRenderTargetView>(direct, 7)(list.Handle(), {0}, kColour, 0, nullptr);
    Slot<sh::ClearRenderTargetView>(direct, 7)(list.Handle(), InHeap(kTargetViews, view), kColour, 2,
                                               nullptr);
    Slot<sh::ClearDepthStencilView>(direct, 8)(list.Handle(), {0}, 1, 1.0f, 0, 0, nullptr);
    EXPECT_TRUE(KindsOf(After(list)).empty());
    const Reports reports = ListReports();
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& report : reports) {
        EXPECT_EQ(report.second, E_INVALIDARG);
    }
    // The arguments are checked before the blit engine is involved, so it must not have been
    // called at all.
    EXPECT_TRUE(scripted->calls.empty());
}

}  // namespace

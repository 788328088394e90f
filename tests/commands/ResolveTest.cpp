// ResolveSubresource (slot 14) and ResolveSubresourceRegion (slot 54): the route each source takes, the
// kernel resolve's request with its region block and format overrides, the region copies a resolve
// falls back to, and the flushes around each, as the command-stream reader decodes them (the blit
// engine's pairs are scripted).
#include "RefusalChecks.h"
#include "TransferFixture.h"

#include "commands/CommandList.h"
#include "commands/RegionCopyPieces.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/ResolveTileArgs.h"
#include "resources/ResourceInfo.h"

#include <limits>

namespace {

using namespace VANTO;
namespace pd = platform::ddi;
namespace sh = platform::ddi::shape;
using test::ScriptedTransferPairs;
using Text = std::vector<std::string>;

constexpr std::uint32_t kRgba8 = 28;
constexpr std::uint32_t kD24S8 = 45;

class Resolves : public test::TransferOperations {
protected:
    void Resolve(CommandListRyl9& list, TestResource& dst, TestResource& src, std::uint32_t format,
                 std::uint32_t dstSub = 0, std::uint32_t srcSub = 0)
    {
        Slot<sh::ResourceResolveSubresource>(direct, 14)(list.Handle(), dst.Handle(), dstSub, src.Handle(), srcSub, format);
    }
    void ResolveRect(CommandListRyl9& list, TestResource& dst, std::uint32_t dstX, std::uint32_t dstY,
                       TestResource& src, const pd::D3D12_RECT* rect, std::uint32_t format, std::uint32_t mode)
    {
        Slot<sh::ResourceResolveSubresourceRegion>(direct, 54)(list.Handle(), dst.Handle(), 0, dstX, dstY, src.Handle(), 0,
                                                               rect, format, mode);
    }
    static Text KernelBracket() { return {"Flush c0c", "Flush 10", "Flush 105021"}; }
    static Text CopyClose() { return {"Flush 101021", "Flush c0c", "Flush 10"}; }
    static Text DecompressBracket() { return {"Flush c0c", "Flush 105021", "Flush 10"}; }
};

// A multisampled source goes to the resolve kernel: mode 2, dispatch width 2, the bracketing flushes
// on both sides and the 3D state marked for re-emission. Without a rectangle and without arrays no
// region block is passed (the encoder averages the whole subresource).
TEST_F(Resolves, AMultisampledSourceIsResolvedByTheKernelWithoutARegionBlock)
{
    TestResource& src = MakeResource(Texture(kRgba8, 4));
    TestResource& dst = MakeResource(Texture(kRgba8));
    CommandListRyl9& list = Recorded(kTag);
    Resolve(list, dst, src, kRgba8);
    EXPECT_EQ(list.FixedFunction().stateRestoreMask & 0x7Du, 0x7Du);
    EXPECT_EQ(Lines(After(list)), Join({KernelBracket(), Tags(ScriptedTransferPairs::kResolveTag), KernelBracket()}));
    ASSERT_EQ(transfers->resolves.size(), 1u);
    const auto& call = transfers->resolves[0];
    EXPECT_EQ(call.dispatchWidth, 2u);
    EXPECT_EQ(call.op.rasterModeIndex, 5u);
    EXPECT_EQ(call.op.hasRegions, 0u);
    EXPECT_EQ(call.op.regionCount, 0u);
    EXPECT_FALSE(call.region.has_value());
    EXPECT_EQ(call.op.srcAddress, src.Object().GpuAddress());
    EXPECT_EQ(call.op.dstAddress, dst.Object().GpuAddress());
    EXPECT_EQ(call.srcFormat.formatCode, FormatDescriptor::Of(GetFormatInfo(kRgba8)).formatCode);
    EXPECT_TRUE(ListReports().empty());
}

// The region resolve passes its block: the source slice and rectangle, the destination mip, slice and
// offset, the rectangle's extent; min and max keep their operations, average is 0. Arrays pass a block
// even without a region, with the source's whole extent.
TEST_F(Resolves, RegionsAndArraysPassTheRegionBlock)
{
    TestResource& src = MakeResource(Texture(kRgba8, 4));
    TestResource& dst = MakeResource(Texture(kRgba8, 1, 64, 64, 2));
    const pd::D3D12_RECT rect{4, 6, 20, 30};
    const std::pair<std::uint32_t, std::uint32_t> modes[] = {{1, ResolveMode::Minimum}, {2, ResolveMode::Maximum},
                                                             {3, ResolveMode::Average}};
    for (const auto& [mode, operation] : modes) {
        CommandListRyl9& list = Recorded(kTag);
        ResolveRect(list, dst, 8, 10, src, &rect, kRgba8, mode);
        ASSERT_FALSE(transfers->resolves.empty());
        const auto& call = transfers->resolves.back();
        EXPECT_EQ(call.op.hasRegions, 1u);
        EXPECT_EQ(call.op.regionCount, 1u);
        EXPECT_EQ(call.op.resolveMode, operation) << mode;
        ASSERT_TRUE(call.region.has_value());
        const VANTO::ResolveRegion& r = *call.region;
        EXPECT_EQ(std::vector<std::uint32_t>({r.srcArrayIndex, r.sliceCount, r.srcX, r.srcY, r.srcZ, r.dstMip,
                                              r.dstArrayIndex, r.dstSliceCount, r.dstX, r.dstY, r.dstZ, r.width,
                                              r.height, r.depth}),
                  std::vector<std::uint32_t>({0, 1, 4, 6, 0, 0, 0, 1, 8, 10, 0, 16, 24, 0}));
    }

    TestResource& arraySource = MakeResource(Texture(kRgba8, 4, 32, 16, 1, 2));
    CommandListRyl9& list = Recorded(kTag);
    Resolve(list, dst, arraySource, kRgba8, 1, 1);
    const auto& call = transfers->resolves.back();
    ASSERT_TRUE(call.region.has_value());
    EXPECT_EQ(call.region->srcArrayIndex, 1u);
    EXPECT_EQ(call.region->dstArrayIndex, 0u);   // the destination has two mips and one slice
    EXPECT_EQ(call.region->dstMip, 1u);
    EXPECT_EQ(call.op.dstMip, 1u);
    EXPECT_EQ(call.region->width, 32u);
    EXPECT_EQ(call.region->height, 16u);
    EXPECT_EQ(call.op.resolveMode, ResolveMode::Average);
}

// DXGI 47 resolves the stencil planes with format 0x6A on both sides; DXGI 46 the main planes with
// 0xAD and 0xB4; 21 takes 0xAE on both.
TEST_F(Resolves, StencilAndDepthFormatsTakeTheirHardwareFormats)
{
    auto depth = [] {
        auto d = platform::runtime::Texture2DResource(kD24S8, 0x2, 64, 64, 4);
        return d;
    };
    TestResource& src = Shaped(depth(), kAuxSeparateStencil);
    auto single = depth();
    single.sampleCount = 1;
    TestResource& dst = Shaped(single, kAuxSeparateStencil);
    struct Case {
        std::uint32_t format;
        std::uint32_t srcCode;
        std::uint32_t dstCode;
        bool stencil;
    };
    for (const Case& c : {Case{47, 0x6A, 0x6A, true}, Case{46, 0xAD, 0xB4, false}, Case{21, 0xAE, 0xAE, false}}) {
        SCOPED_TRACE(c.format);
        CommandListRyl9& list = Recorded(kTag);
        Resolve(list, dst, src, c.format);
        ASSERT_FALSE(transfers->resolves.empty());
        const auto& call = transfers->resolves.back();
        EXPECT_EQ(call.srcFormat.formatCode, c.srcCode);
        EXPECT_EQ(call.dstFormat.formatCode, c.dstCode);
        EXPECT_EQ(call.op.srcAddress, c.stencil ? PlaneAddress(src, kSlotSeparateStencil) : src.Object().GpuAddress());
        EXPECT_EQ(call.op.dstAddress, c.stencil ? PlaneAddress(dst, kSlotSeparateStencil) : dst.Object().GpuAddress());
        EXPECT_EQ(call.op.srcAuxMode, 0u);   // two planes
    }
}

// Modes 4 and 5 record nothing; a single-sampled source is copied with the resources' own formats over
// the whole mip (or the rectangle), each piece closed by the copy flushes.
TEST_F(Resolves, SamplerFeedbackRecordsNothingAndSingleSampledSourcesAreCopied)
{
    TestResource& src = MakeResource(Texture(kRgba8));
    TestResource& dst = MakeResource(Texture(29));
    CommandListRyl9& quiet = Recorded(kTag);
    ResolveRect(quiet, dst, 0, 0, src, nullptr, kRgba8, 4);
    ResolveRect(quiet, dst, 0, 0, src, nullptr, kRgba8, 5);
    EXPECT_TRUE(After(quiet).empty());

    CommandListRyl9& list = Recorded(kTag);
    Resolve(list, dst, src, 2);
    EXPECT_EQ(Lines(After(list)), Join({{"Flush 101021", "Flush c0c", "Flush 10"},
                                        Tags(ScriptedTransferPairs::kCopyTag), CopyClose()}));
    EXPECT_TRUE(transfers->resolves.empty());
    ASSERT_EQ(transfers->copies.size(), 1u);
    const auto& copy = transfers->copies[0];
    EXPECT_EQ(copy.op.copyFlags, CopyFlag::Region);
    EXPECT_EQ(copy.srcFormat.formatCode, FormatDescriptor::Of(GetFormatInfo(kRgba8)).formatCode);
    EXPECT_EQ(copy.dstFormat.formatCode, FormatDescriptor::Of(GetFormatInfo(29)).formatCode);
    EXPECT_EQ(std::vector<std::uint32_t>({copy.box.left, copy.box.top, copy.box.front, copy.box.right, copy.box.bottom,
                                          copy.box.back}),
              std::vector<std::uint32_t>({0, 0, 0, 64, 64, 1}));
    EXPECT_EQ(list.FixedFunction().stateRestoreMask & 0x7Du, 0x7Du);
}

// Decompress (mode 0) of a multisampled source is a region copy at the destination offset, bracketed
// by the cache flush, the scratch write and the vertex-cache invalidation.
TEST_F(Resolves, DecompressIsARegionCopyAtTheOffset)
{
    TestResource& src = MakeResource(Texture(kRgba8, 4));
    TestResource& dst = MakeResource(Texture(kRgba8, 4));
    const pd::D3D12_RECT rect{2, 3, 10, 11};
    CommandListRyl9& list = Recorded(kTag);
    ResolveRect(list, dst, 5, 7, src, &rect, kRgba8, 0);
    EXPECT_EQ(Lines(After(list)),
              Join({{"Flush c0c", "Flush 105021", "Flush 10"}, Tags(ScriptedTransferPairs::kCopyTag), DecompressBracket()}));
    ASSERT_EQ(transfers->copies.size(), 1u);
    const auto& copy = transfers->copies[0];
    EXPECT_EQ(copy.op.dstX, 5u);
    EXPECT_EQ(copy.op.dstY, 7u);
    EXPECT_EQ(copy.box.left, 2u);
    EXPECT_EQ(copy.box.right, 10u);
    EXPECT_EQ(copy.box.bottom, 11u);
}

// A rectangle wider than 0x1FB0000 elements (only a buffer has such rows) is copied in pieces whose
// addresses advance by 0x1FB0000 bytes, each closed by its flushes.
TEST_F(Resolves, AWideRowIsCopiedInPieces)
{
    TestResource& src = MakeResource(platform::runtime::BufferResource(0x1FB0000 + 5));
    TestResource& dst = MakeResource(platform::runtime::BufferResource(0x1FB0000 + 5));
    const pd::D3D12_RECT rect{0, 0, 0x1FB0000 + 5, 1};
    CommandListRyl9& list = Recorded(kTag);
    ResolveRect(list, dst, 0, 0, src, &rect, kRgba8, 3);
    const std::uint32_t linear = ScriptedTransferPairs::kLinearCopyTag;
    EXPECT_EQ(Lines(After(list)), Join({{"Flush 101021", "Flush c0c", "Flush 10"}, Tags(linear, 0), CopyClose(),
                                        Tags(linear, 1), CopyClose()}));
    ASSERT_EQ(transfers->copies.size(), 2u);
    EXPECT_EQ(transfers->copies[0].box.right, 0x1FB0000u);
    EXPECT_EQ(transfers->copies[1].box.right, 5u);
    EXPECT_EQ(transfers->copies[1].op.srcAddress - transfers->copies[0].op.srcAddress, 0x1FB0000u);
    EXPECT_EQ(transfers->copies[1].op.dstAddress - transfers->copies[0].op.dstAddress, 0x1FB0000u);
}

// A copied resolve of more slices than one encode takes goes in batches, each writing the destination
// slices after the ones the batch before it wrote.
TEST_F(Resolves, SlicesBeyondOneEncodeAreResolvedIntoTheSlicesAfterEachOther)
{
    auto volume = Texture(kRgba8, 1, 4, 4);
    volume.type = pd::ResourceType::Texture3D;
    volume.depthOrArraySize = 2100;
    TestResource& src = MakeResource(volume);
    TestResource& dst = MakeResource(volume);
    CommandListRyl9& list = Recorded(kTag);
    Resolve(list, dst, src, kRgba8);
    EXPECT_EQ(Lines(After(list)), Join({{"Flush 101021", "Flush c0c", "Flush 10"}, Tags(ScriptedTransferPairs::kCopyTag, 0),
                                        CopyClose(), Tags(ScriptedTransferPairs::kCopyTag, 1), CopyClose()}));
    ASSERT_EQ(transfers->copies.size(), 2u);
    const auto& first = transfers->copies[0];
    const auto& second = transfers->copies[1];
    EXPECT_EQ((std::vector<std::uint32_t>{first.box.front, first.box.back, first.op.dstZ}),
              (std::vector<std::uint32_t>{0, 2028, 0}));
    EXPECT_EQ((std::vector<std::uint32_t>{second.box.front, second.box.back, second.op.dstZ}),
              (std::vector<std::uint32_t>{2028, 2100, 2028}));
    EXPECT_EQ(second.op.srcAddress, first.op.srcAddress);
    EXPECT_EQ(second.op.dstAddress, first.op.dstAddress);
}

// A source rectangle that is inverted or reaches outside the source subresource is refused before
// anything is recorded, on every route (it would be a region of up to four billion texels, and its
// extent overflowed 32 bits); the list goes on.
class ResolveRefusals : public test::RefusalChecks<Resolves> {};

TEST_F(ResolveRefusals, RectanglesInvertedOrOutsideTheSourceAreRefusedAndRecordNothing)
{
    TestResource& multisampled = MakeResource(Texture(kRgba8, 4));
    TestResource& single = MakeResource(Texture(kRgba8));
    TestResource& target = MakeResource(Texture(kRgba8));
    CommandListRyl9& list = Recorded(kTag);
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const struct {
        const char* what;
        pd::D3D12_RECT rect;
    } rects[] = {
        {"the widest rectangle", {kMin, kMin, kMax, kMax}},
        {"an inverted rectangle", {10, 10, 5, 5}},
        {"inverted rows", {0, 10, 5, 5}},
        {"a negative left edge", {-1, 0, 4, 4}},
        {"past the right edge", {0, 0, 65, 4}},
        {"below the bottom edge", {0, 0, 4, 65}},
    };
    const struct {
        const char* route;
        TestResource& source;
        std::uint32_t mode;
    } routes[] = {{"kernel", multisampled, 3}, {"decompress", multisampled, 0}, {"copy", single, 3}};
    for (const auto& route : routes) {
        for (const auto& c : rects) {
            ExpectRefused(list, E_INVALIDARG, std::string(route.route) + ": " + c.what,
                          [&] { ResolveRect(list, target, 0, 0, route.source, &c.rect, kRgba8, route.mode); });
        }
    }
    EXPECT_TRUE(transfers->resolves.empty());
    EXPECT_TRUE(transfers->copies.empty());
    const pd::D3D12_RECT whole{0, 0, 64, 64};
    ExpectListGoesOn(list, [&] { ResolveRect(list, target, 0, 0, multisampled, &whole, kRgba8, 3); });
    ASSERT_EQ(transfers->resolves.size(), 1u);
    ASSERT_TRUE(transfers->resolves[0].region.has_value());
    EXPECT_EQ(transfers->resolves[0].region->width, 64u);
}

// A block the size function does not answer reserves and encodes nothing: only the flushes remain.
TEST_F(Resolves, AnUnansweredSizeRecordsOnlyTheFlushes)
{
    TestResource& src = MakeResource(Texture(kRgba8, 4));
    TestResource& dst = MakeResource(Texture(kRgba8));
    transfers->answer = false;
    CommandListRyl9& list = Recorded(kTag);
    Resolve(list, dst, src, kRgba8);
    EXPECT_EQ(Lines(After(list)), Join({KernelBracket(), KernelBracket()}));
}

// Null handles are refused through the list's error callback; nothing is recorded.
TEST_F(Resolves, NullHandlesAreInvalidArguments)
{
    TestResource& src = MakeResource(Texture(kRgba8, 4));
    CommandListRyl9& list = Recorded(kTag);
    Slot<sh::ResourceResolveSubresource>(direct, 14)(list.Handle(), {nullptr}, 0, src.Handle(), 0, kRgba8);
    Slot<sh::ResourceResolveSubresourceRegion>(direct, 54)(list.Handle(), src.Handle(), 0, 0, 0, {nullptr}, 0, nullptr,
                                                           kRgba8, 3);
    const Reports reports = ListReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].second, E_INVALIDARG);
    EXPECT_EQ(reports[1].second, E_INVALIDARG);
    EXPECT_TRUE(After(list).empty());
}

}  // namespace

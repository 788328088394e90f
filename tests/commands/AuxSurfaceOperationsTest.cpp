// CommandList::ResolveAuxSurface and CommandList::ApplyHizOp: the requests they fill for the blit
// engine (scripted here), the predicate on the clear-colour buffer's words around the auxiliary-surface
// operation, and the packets that bracket both, as the command-stream reader decodes them.
#include "SurfaceOperationsFixture.h"

#include "commands/AuxSurfaceOperations.h"
#include "commands/PacketAddress.h"
#include "entry/device/Device.h"
#include "resources/ResourceInfo.h"

#include <algorithm>
#include <bit>
#include <string>

namespace {

using namespace VANTO;
using test::DecodedPacket;
using Words = std::vector<std::uint32_t>;
namespace pd = platform::ddi;

constexpr std::uint32_t kBothCompressions = kAuxRenderTargetCompression | kAuxSurfaceCompression | kAuxClearColour;

class AuxSurfaceOperations : public test::SurfaceOperations {
protected:
    // The work as "name" or "name reg/address value" lines, without the mode switch's entry allocation.
    std::vector<std::string> Lines(const std::vector<DecodedPacket>& work, std::uint64_t clear) const
    {
        auto word = [clear](std::uint32_t low) {
            return low >= static_cast<std::uint32_t>(clear) && low < static_cast<std::uint32_t>(clear) + 64
                       ? "w" + std::to_string((low - static_cast<std::uint32_t>(clear)) / 4)
                       : std::string("?");
        };
        auto hex = [](std::uint32_t v) {
            char text[16];
            std::snprintf(text, sizeof text, "%x", v);
            return std::string(text);
        };
        std::vector<std::string> lines;
        for (const DecodedPacket& p : work) {
            const std::string_view name = p.Name();
            if (name == "EntryAllocation") {
                continue;
            }
            std::string line(name);
            if (name == "RegisterLoad" || name == "RegisterStore") {
                line += " " + hex(p.dwords[1]) + " " + word(p.dwords[2]);
            } else if (name == "RegisterWrite" || name == "RegisterCopy") {
                line += " " + hex(p.dwords[1]) + " " + hex(p.dwords[2]);
            } else if (name == "MemoryWrite") {
                line += " " + word(p.dwords[1]) + " " + hex(p.dwords[3]);
            } else if (name == "Flush" || name == "IdentificationNoop") {
                line += " " + hex(name == "Flush" ? p.dwords[1] : p.dwords[0] & 0x3FFFFF);
            } else if (name == "Math") {
                for (unsigned i = 1; i < 5; ++i) {
                    line += " " + hex(p.dwords[i]);
                }
            }
            lines.push_back(line);
        }
        return lines;
    }
    static std::vector<std::string> Tags(unsigned call = 0)
    {
        std::vector<std::string> tags;
        for (unsigned piece = 0; piece < 4; ++piece) {
            char text[32];
            std::snprintf(text, sizeof text, "IdentificationNoop %x", 0x200000 | call << 4 | piece);
            tags.push_back(text);
        }
        return tags;
    }
    static std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }
};

// Both flags on the whole resource: words 0 and 1 combined into word 12 by the math packet, the
// predicate on word 12, and afterwards words 0, 1 and 12 cleared; the predicate result register is
// set again at the end (or, on a predicated list, saved before and copied back).
TEST_F(AuxSurfaceOperations, AWholeResourceOperationWithBothFlagsPredicatesOnTheCombinedWords)
{
    TestResource& target = Shaped(RenderTarget(), kBothCompressions);
    const std::uint64_t clear = ClearColourBuffer(target);
    const std::vector<std::string> combine = {
        "RegisterLoad 2600 w0", "RegisterWrite 2604 0", "RegisterLoad 2608 w1", "RegisterWrite 260c 0",
        "Math 8008001 8008400 10300000 18000831", "RegisterStore 2610 w12", "RegisterStore 2614 w13"};
    const std::vector<std::string> predicate = {"RegisterLoad 2400 w12", "RegisterWrite 2404 0",
                                                "RegisterWrite 2408 0", "RegisterWrite 240c 0", "PredicateEqualZero"};
    const std::vector<std::string> clears = {"MemoryWrite w0 0", "MemoryWrite w1 0", "MemoryWrite w12 0"};
    for (bool predicated : {false, true}) {
        SCOPED_TRACE(predicated);
        CommandListRyl9& list = Recorded(kTag);
        list.State().predicationActive = predicated ? 1 : 0;
        list.ResolveAuxSurface(target.Object(), kAll, true, true, false);
        EXPECT_EQ(list.FixedFunction().stateRestoreMask, 0x7Du);
        const std::vector<std::string> save = predicated ? std::vector<std::string>{"RegisterCopy 2418 2620"}
                                                         : std::vector<std::string>{};
        const std::vector<std::string> end = {predicated ? "RegisterCopy 2620 2418" : "RegisterWrite 2418 1"};
        const unsigned call = predicated ? 1 : 0;
        EXPECT_EQ(Lines(After(list), clear),
                  Join({{"Flush 105021"}, combine, save, predicate, Tags(call), clears, end, {"Flush 105021"}}));
    }
}

// One flag predicates on its own word: the full operation on word 0 (not-equal-zero), the partial one on
// word 1 (equal zero); neither flag, or no clear-colour buffer, runs without a predicate. One
// subresource of several clears no word.
TEST_F(AuxSurfaceOperations, EachFlagPredicatesOnItsOwnWord)
{
    auto desc = RenderTarget();
    desc.mipLevels = 2;
    TestResource& target = Shaped(desc, kBothCompressions);
    TestResource& bare = Shaped(RenderTarget(), kAuxRenderTargetCompression);
    const std::uint64_t clear = ClearColourBuffer(target);
    const std::vector<std::string> plainEnd = {"RegisterWrite 2418 1", "Flush 105021"};
    struct Case {
        const char* name;
        TestResource* resource;
        std::uint32_t subresource;
        bool partial;
        bool full;
        std::vector<std::string> lines;
    };
    const std::vector<std::string> word0 = {"RegisterLoad 2400 w0", "RegisterWrite 2404 0", "RegisterWrite 2408 0",
                                            "RegisterWrite 240c 0", "PredicateNotEqualZero"};
    const std::vector<std::string> word1 = {"RegisterLoad 2400 w1", "RegisterWrite 2404 0", "RegisterWrite 2408 0",
                                            "RegisterWrite 240c 0", "PredicateEqualZero"};
    const Case cases[] = {
        {"full", &target, kAll, false, true, Join({{"Flush 105021"}, word0, Tags(), {"MemoryWrite w0 0"}, plainEnd})},
        {"partial", &target, kAll, true, false, Join({{"Flush 105021"}, word1, Tags(), {"MemoryWrite w1 0"}, plainEnd})},
        {"full on one subresource", &target, 1, false, true, Join({{"Flush 105021"}, word0, Tags(), plainEnd})},
        {"neither", &target, kAll, false, false, Join({{"Flush 105021"}, Tags(), {"Flush 105021"}})},
        {"no clear-colour buffer", &bare, kAll, true, true, Join({{"Flush 105021"}, Tags(), {"Flush 105021"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pairs->aux.clear();
        CommandListRyl9& list = Recorded(kTag);
        list.ResolveAuxSurface(c.resource->Object(), c.subresource, c.partial, c.full, false);
        EXPECT_EQ(Lines(After(list), clear), c.lines);
    }
}

// The request: the resource's surfaces, the auxiliary mode of its compression, the clear-colour buffer,
// the surface-state heap the list's binding tables are in, and the region.
TEST_F(AuxSurfaceOperations, TheAuxiliaryRequestNamesTheResourceAndItsRegion)
{
    auto desc = RenderTarget();
    desc.mipLevels = 3;
    desc.depthOrArraySize = 4;
    pd::D3D12DDI_CLEAR_VALUES value{};
    value.Format = 28;
    value.Color[1] = 0.5f;
    TestResource& target = Shaped(desc, kAuxRenderTargetCompression | kAuxClearColour, &value);
    TestResource& control = Shaped(RenderTarget(), kAuxMultisampleControl);
    TestResource& surface = Shaped(RenderTarget(), kAuxSurfaceCompression);
    CommandListRyl9& list = Create();
    list.ResolveAuxSurface(target.Object(), 7, false, true, false);
    list.ResolveAuxSurface(target.Object(), kAll, false, true, false);
    list.ResolveAuxSurface(target.Object(), kAll, true, true, false);
    list.ResolveAuxSurface(control.Object(), kAll, false, true, true);
    list.ResolveAuxSurface(surface.Object(), kAll, false, false, false);
    ASSERT_EQ(pairs->aux.size(), 5u);
    EXPECT_EQ(pairs->auxDispatchWidths, (Words(5, 2)));

    const AuxResolveDescription& one = pairs->aux[0].op;
    EXPECT_EQ(one.predicate, 1u);
    EXPECT_EQ(one.adapter, &Adapter());
    EXPECT_EQ(one.postSyncAddress, Device().BufferSet().GpuAddress());
    EXPECT_EQ(one.instructionHeapBase, 0u);
    EXPECT_EQ(one.rasterModeIndex, 5u);
    EXPECT_EQ(one.layout, target.Object().MainLayout());
    EXPECT_EQ(one.address, target.Object().GpuAddress());
    EXPECT_EQ(one.auxAddress, PlaneAddress(target, kSlotColourCompression));
    EXPECT_EQ(one.auxMode, 1u);
    EXPECT_EQ(one.clearColorAddress, ClearColourBuffer(target));
    EXPECT_EQ(one.surfaceStateBase, list.SurfaceStates().Current()->GpuAddress());
    // Subresource 7 of 3 mips: mip 1 of slice 2.
    EXPECT_EQ((Words{one.hasRange, one.firstMip, one.mipCount, one.firstSlice, one.sliceCount}), (Words{1, 1, 1, 2, 1}));
    // A clear-colour buffer keeps the colour: none is converted into the request.
    EXPECT_EQ(one.clearColor[1], 0u);
    EXPECT_EQ(one.storeClearColor, 0u);

    // Full only over several mips with a buffer: the first mip of every slice.
    const AuxResolveDescription& whole = pairs->aux[1].op;
    EXPECT_EQ((Words{whole.hasRange, whole.firstMip, whole.mipCount, whole.firstSlice, whole.sliceCount}),
              (Words{1, 0, 1, 0, 4}));
    EXPECT_EQ(pairs->aux[2].op.hasRange, 0u);
    EXPECT_EQ(pairs->aux[2].op.fullResolve, 1u);

    // Multisample control: mode 1; a discard without a buffer converts the colour and stores it.
    EXPECT_EQ(pairs->aux[3].op.auxMode, 1u);
    EXPECT_EQ(pairs->aux[3].op.clearColorAddress, 0u);
    EXPECT_EQ(pairs->aux[3].op.storeClearColor, 1u);
    EXPECT_EQ(pairs->aux[4].op.auxMode, 5u);
    EXPECT_EQ(pairs->aux[4].format.formatCode,
              FormatDescriptor::Of(GetFormatInfo(surface.Object().Description().format)).formatCode);
}

// The hierarchical-depth request: both surfaces, the operation (with 4 added under the layout's flag),
// the clear depth, the depth-format class and one subresource's mip and slice.
TEST_F(AuxSurfaceOperations, TheHierarchicalDepthRequestAndItsResult)
{
    pd::D3D12DDI_CLEAR_VALUES value{};
    value.Format = 40;
    value.DepthStencil.Depth = 0.75f;
    TestResource& depth = Shaped(DepthTarget(40, 1, 2, 3), kAuxHierarchicalDepth, &value);
    TestResource& stencil = Shaped(DepthTarget(45), kAuxHierarchicalDepth);
    CommandListRyl9& list = Recorded(kTag);
    EXPECT_EQ(list.ApplyHizOp(depth.Object(), 5, 1, 0), 7u);
    EXPECT_EQ(list.CurrentMode(), PipelineMode::Blit);
    EXPECT_EQ(list.FixedFunction().stateRestoreMask, 0x02u);
    ResourceInfo& layout = *depth.Object().MainLayout();
    const std::uint32_t flags = layout.Flags(0);
    layout.SetFlags(0, flags | 1u << 30);
    list.ApplyHizOp(depth.Object(), kAll, 2, 0);
    layout.SetFlags(0, flags);
    list.ApplyHizOp(stencil.Object(), kAll, 2, 0);
    ASSERT_EQ(pairs->hiz.size(), 3u);

    const HizOpDescription& op = pairs->hiz[0].op;
    EXPECT_EQ(op.predicate, 0u);
    EXPECT_EQ(op.postSyncAddress, Device().BufferSet().GpuAddress());
    EXPECT_EQ(op.instructionHeapBase, 0u);
    EXPECT_EQ(op.hizLayout, depth.Object().MainLayout());
    EXPECT_EQ(op.hizAddress, PlaneAddress(depth, kSlotHierarchicalDepth));
    EXPECT_EQ(op.depthLayout, depth.Object().MainLayout());
    EXPECT_EQ(op.depthAddress, depth.Object().GpuAddress());
    EXPECT_EQ(op.operation, 1u);
    EXPECT_EQ(op.clearDepth, std::bit_cast<std::uint32_t>(0.75f));
    EXPECT_EQ(op.depthFormat, 1u);
    // Subresource 5 of 2 mips: mip 1 of slice 2.
    EXPECT_EQ((Words{op.hasRange, op.firstMip, op.mipCount, op.firstSlice, op.sliceCount}), (Words{1, 1, 1, 2, 1}));
    EXPECT_EQ(pairs->hiz[1].op.operation, 6u);
    EXPECT_EQ(pairs->hiz[1].op.hasRange, 0u);
    EXPECT_EQ(pairs->hiz[2].op.depthFormat, 3u);
    EXPECT_EQ(DepthFormatClass(55), 5u);

    // The four pieces, and nothing around them.
    std::vector<std::string> lines = Lines(After(list), 0);
    std::vector<std::string> expected;
    for (std::uint32_t call = 0; call < 3; ++call) {
        for (std::uint32_t piece = 0; piece < 4; ++piece) {
            char text[32];
            std::snprintf(text, sizeof text, "IdentificationNoop %x", 0x100000 | call << 4 | piece);
            expected.push_back(text);
        }
    }
    EXPECT_EQ(lines, expected);
}

}  // namespace

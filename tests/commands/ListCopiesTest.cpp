// The copies of a command list: the memory packets of WriteBufferImmediate and AtomicCopyBuffer, and
// the blit copies of CopyTextureRegion, ResourceCopy and CopyBufferRegion with the requests they hand
// the blit engine (scripted here) and the flushes around them, as the command-stream reader decodes them.
#include "ClearCopyFixture.h"
#include "RefusalChecks.h"

#include "commands/ListCopies.h"
#include "commands/RegionCopyPlan.h"
#include "entry/VendorExtension.h"
#include "resources/ExtensionHeap.h"
#include "resources/FormatInfoTable.h"
#include "resources/views/SurfaceFormatTable.h"

#include <array>
#include <cstring>
#include <string>

namespace {

using namespace VANTO;
using test::DecodedPacket;
using test::ScriptedClearCopyPairs;
namespace pd = platform::ddi;
namespace sh = platform::ddi::shape;
using Words = std::vector<std::uint32_t>;
using Lines = std::vector<std::string>;

// For a location with this descriptor, the number beside the handle is a subresource index and no
// footprint goes with it. The null footprint is valid for this kind alone: the same null under
// PlacedFootprint is one of the refused calls in the null-handle test.
constexpr pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR kSubresource{pd::TextureCopyKind::SubresourceIndex, nullptr};

// Builds the expected descriptor from the format table, so the tests can name a format by its DXGI
// number and need not spell out surface codes.
FormatDescriptor Described(DxgiFormat format) { return FormatDescriptor::Of(GetFormatInfo(format)); }
// Compares the surface code and the flags; a difference in another member of the descriptor would
// go unnoticed.
bool Same(const FormatDescriptor& a, const FormatDescriptor& b) { return a.formatCode == b.formatCode && a.flags == b.flags; }

// Wraps the driver's copy entries so that a test can pass TestResource objects instead of raw
// handles. A wrapper looks up its entry by slot number and casts it to the matching shape, so
// number and shape must change together. The null-handle test repeats slots 10, 11, 13 and 51 by
// hand, because these wrappers take references and cannot express a null.
class ListCopies : public test::ClearCopy {
protected:
    // One element of the array that WriteBufferImmediate reads. The vector's storage is handed
    // over as it is, so this layout has to match the interface's: 8 bytes of address, 4 of value
    // and 4 of padding make 16.
    struct Parameter {
        std::uint64_t address;
        std::uint32_t value;
        // The default lets a test write just {address, value} while the tail bytes still hold a
        // defined zero.
        std::uint32_t pad = 0;
    };
    // The entry takes its count from the vector, so a non-null modes array needs at least as many
    // elements as there are parameters. A null modes pointer stands for the default mode
    // throughout.
    void WriteImmediate(CommandListRyl9& list, std::vector<Parameter> parameters, const std::uint32_t* modes)
    {
        Slot<sh::WriteBufferImmediate>(direct, 56)(list.Handle(), static_cast<std::uint32_t>(parameters.size()),
                                                   parameters.data(), modes);
    }
    // Destination comes before source, each with its byte offset. Widths 4 and 8 record a copy;
    // the tests also pass 2 to see that nothing is copied.
    void AtomicCopy(CommandListRyl9& list, TestResource& dst, std::uint64_t dstOffset, TestResource& src,
                    std::uint64_t srcOffset, std::uint64_t width)
    {
        Slot<sh::AtomicCopyBuffer>(direct, 51)(list.Handle(), {dst.Handle(), dstOffset}, {src.Handle(), srcOffset}, width);
    }
    void CopyBuffer(CommandListRyl9& list, TestResource& dst, std::uint64_t dstOffset, TestResource& src,
                    std::uint64_t srcOffset, std::uint64_t bytes)
    {
        Slot<sh::CopyBufferRegion>(direct, 13)(list.Handle(), {dst.Handle(), dstOffset}, {src.Handle(), srcOffset}, bytes);
    }
    // The two "where" values change meaning with their descriptor: a subresource index with
    // kSubresource, a byte offset into the buffer with a placed footprint. A null box leaves the
    // extent to the driver, which takes the whole source. Just the z of the destination position
    // can be set here; CopyRegionAt takes x and y too.
    void CopyRegion(CommandListRyl9& list, TestResource& dst, std::uint64_t dstWhere,
                    pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR dstDesc, TestResource& src, std::uint64_t srcWhere,
                    pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR srcDesc, const CopyBox* box = nullptr, std::uint32_t dstZ = 0)
    {
        CopyRegionAt(list, dst, dstWhere, dstDesc, {0, 0, dstZ}, src, srcWhere, srcDesc, box);
    }
    // The same with the destination position (x, y, z).
    void CopyRegionAt(CommandListRyl9& list, TestResource& dst, std::uint64_t dstWhere,
                      pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR dstDesc, std::array<std::uint32_t, 3> at, TestResource& src,
                      std::uint64_t srcWhere, pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR srcDesc, const CopyBox* box)
    {
        // Both locations are locals passed by address, so they hold for the duration of the call.
        const pd::D3D12DDI_TEXTURE_COPY_LOCATION d{dst.Handle(), dstWhere};
        const pd::D3D12DDI_TEXTURE_COPY_LOCATION s{src.Handle(), srcWhere};
        Slot<sh::CopyTextureRegion>(direct, 10)(list.Handle(), &d, dstDesc, at[0], at[1], at[2], &s, srcDesc, box);
    }
    void CopyResource(CommandListRyl9& list, TestResource& dst, TestResource& src)
    {
        Slot<sh::ResourceCopy>(direct, 11)(list.Handle(), dst.Handle(), src.Handle());
    }

    // The flushes (by their flags) and the blit calls (by kind) in the order recorded.
    static Lines Sequence(const std::vector<DecodedPacket>& work)
    {
        // Reduces the decoded packets to comparable text. Packets other than flushes and blit
        // markers are dropped, so a test using this says nothing about what else was recorded
        // between them. The text makes a failed comparison show the whole order at once.
        Lines lines;
        for (const DecodedPacket& p : work) {
            char text[32];
            if (p.Name() == "Flush") {
                std::snprintf(text, sizeof text, "flush %x", p.dwords[1]);
                lines.emplace_back(text);
            } else if (p.Name() == "IdentificationNoop" && (p.dwords[0] & 0xF) == 0) {
                // A blit call is found by its marker, a no-op whose low four bits are zero. The
                // call's kind sits in bits 16 to 19 and is printed without shifting, which is why
                // Bracketed can print the ScriptedClearCopyPairs constants directly and get the
                // same text.
                std::snprintf(text, sizeof text, "blit %x", p.dwords[0] & 0xF0000);
                lines.emplace_back(text);
            }
        }
        return lines;
    }
    // Builds the expected counterpart of Sequence. Three flushes open the work; with eachClosed
    // the same three follow each blit, otherwise they come once after the last. Two kinds
    // therefore give 3 + 1 + 3 + 1 + 3 = 11 lines when closed one by one, and 3 + 2 + 3 = 8 when
    // closed together. The words must match Sequence's letter for letter, since the two are
    // compared as strings.
    static Lines Bracketed(std::initializer_list<std::uint32_t> kinds, bool eachClosed)
    {
        Lines lines = {"flush 101021", "flush c0c", "flush 10"};
        char text[32];
        for (const std::uint32_t kind : kinds) {
            std::snprintf(text, sizeof text, "blit %x", kind);
            lines.emplace_back(text);
            if (eachClosed) {
                lines.insert(lines.end(), {"flush 101021", "flush c0c", "flush 10"});
            }
        }
        if (!eachClosed) {
            lines.insert(lines.end(), {"flush 101021", "flush c0c", "flush 10"});
        }
        return lines;
    }
};

// Four writes go in and three packets come out: address 0x80 is dropped without a report, while
// 0x100 is written. Mode 1 and a null mode array both give a plain MemoryWrite, and mode 2 gives
// an Atomic.
TEST_F(ListCopies, ImmediateWritesSkipLowAddressesAndStoreMarkersAtomically)
{
    CommandListRyl9& list = Tagged();
    const std::uint32_t modes[] = {0, 1, 2};
    // The third address uses bits above 32, so the check on it also shows that both halves of the
    // address reach the packet.
    WriteImmediate(list, {{0x80, 1}, {0x100, 2}, {0x0000'7654'3210'0004ull, 3}}, modes);
    WriteImmediate(list, {{0x2000, 4}}, nullptr);
    const auto work = After(list);
    ASSERT_EQ(work.size(), 3u);
    EXPECT_EQ(work[0].Name(), "MemoryWrite");
    EXPECT_EQ(work[0].dwords[0], 0x10000002u);
    EXPECT_EQ(AddressOf(work[0], 1), 0x100u);
    EXPECT_EQ(work[0].dwords[3], 2u);
    EXPECT_EQ(work[1].Name(), "Atomic");
    EXPECT_EQ(work[1].dwords[0], 0x17A40409u);
    EXPECT_EQ(AddressOf(work[1], 1), 0x0000'7654'3210'0004ull);
    EXPECT_EQ(work[1].dwords[3], 3u);
    EXPECT_EQ(work[2].Name(), "MemoryWrite");
    EXPECT_EQ(work[2].dwords[3], 4u);

    // A compute list without a mode writes into its compute buffer.
    CommandListRyl9& compute = Create(test::kDirect, 0, 2);
    // The write has to happen before the mode is read, because recording it is what brings the
    // list into compute mode.
    WriteImmediate(compute, {{0x100, 5}}, nullptr);
    EXPECT_EQ(compute.CurrentMode(), PipelineMode::Compute);
    EXPECT_TRUE(ListReports().empty());
}

// The 4-byte case shows where the first atomic leaves its result: register 0x2620 is stored
// straight to the destination. For 8 bytes the result fills 0x2620 and 0x2624, and two register
// copies move it to 0x2600 and 0x2604, from where a second atomic writes it. The order is fixed,
// as each packet uses what the one before it left in the registers.
TEST_F(ListCopies, AtomicCopiesReadWithAnAtomicAndWriteWhatItRead)
{
    TestResource& dst = MakeResource(platform::runtime::BufferResource(4096));
    TestResource& src = MakeResource(platform::runtime::BufferResource(4096));
    // Different offsets on the two sides make swapped operands or a dropped offset show up in the
    // address checks.
    const std::uint64_t to = dst.Object().GpuAddress() + 0x40;
    const std::uint64_t from = src.Object().GpuAddress() + 0x80;
    {
        CommandListRyl9& list = Tagged();
        AtomicCopy(list, dst, 0x40, src, 0x80, 8);
        const auto work = After(list);
        ASSERT_EQ(work.size(), 4u);
        EXPECT_EQ(work[0].dwords[0], 0x178F2709u);
        EXPECT_EQ(AddressOf(work[0], 1), from);
        EXPECT_EQ(work[1].Name(), "RegisterCopy");
        EXPECT_EQ((Words{work[1].dwords[1], work[1].dwords[2]}), (Words{0x2620, 0x2600}));
        EXPECT_EQ((Words{work[2].dwords[1], work[2].dwords[2]}), (Words{0x2624, 0x2604}));
        EXPECT_EQ(work[3].dwords[0], 0x178A2409u);
        EXPECT_EQ(AddressOf(work[3], 1), to);
    }
    {
        CommandListRyl9& list = Tagged();
        AtomicCopy(list, dst, 0x40, src, 0x80, 4);
        const auto work = After(list);
        ASSERT_EQ(work.size(), 2u);
        EXPECT_EQ(work[0].dwords[0], 0x17870709u);
        EXPECT_EQ(work[1].Name(), "RegisterStore");
        EXPECT_EQ(work[1].dwords[1], 0x2620u);
        EXPECT_EQ(AddressOf(work[1]), to);
    }
    {
        CommandListRyl9& list = Tagged();
        // A width of 2 is neither of the two that copy, so it records nothing, and the check at
        // the end of the test shows that it is not reported as an error either.
        AtomicCopy(list, dst, 0, src, 0, 2);
        EXPECT_TRUE(After(list).empty());
    }
    // Predicated, a width that copies nothing still enables and ends the predicate.
    CommandListRyl9& list = Tagged();
    // Setting the state directly makes the list behave as predicated without recording a predicate
    // first, which would add packets of its own to the ones counted below.
    list.State().predicationActive = 1;
    AtomicCopy(list, dst, 0, src, 0, 2);
    AtomicCopy(list, dst, 0, src, 0, 4);
    const auto work = After(list);
    // Six packets: enable and end around nothing for width 2, then enable, atomic, store and end
    // for width 4. That puts the predicate packets at indices 0, 1, 2 and 5 and the atomic at 3.
    ASSERT_EQ(work.size(), 6u);
    EXPECT_EQ((Words{work[0].dwords[0], work[1].dwords[0], work[2].dwords[0], work[5].dwords[0]}),
              (Words{0x00800003, 0x00800000, 0x00800003, 0x00800000}));
    EXPECT_EQ(work[3].dwords[0], 0x17870709u);
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(ListCopies, ABufferCopyOfFourGibibytesOrMoreIsCutIntoPiecesThatSumToIt)
{
    // The buffers are larger than the 5 GiB copied so that the start offsets 0x100 and 0x200 still
    // leave the range inside them. Otherwise the bounds check would refuse the copy before it is
    // cut.
    constexpr std::uint64_t kBuffer = 6ull << 30;
    TestResource& dst = MakeResource(platform::runtime::BufferResource(kBuffer));
    TestResource& src = MakeResource(platform::runtime::BufferResource(kBuffer));
    CommandListRyl9& list = Tagged();
    constexpr std::uint64_t kBytes = 5ull << 30;
    CopyBuffer(list, dst, 0x100, src, 0x200, kBytes);
    const auto work = After(list);
    const std::uint32_t buffer = ScriptedClearCopyPairs::BufferCopy;
    // The pieces share one set of flushes at each end, with none between them. They write ranges
    // that do not overlap, so no piece has to wait for another.
    EXPECT_EQ(Sequence(work), Bracketed({buffer, buffer, buffer}, false));
    // The running sum is the byte offset at which the next piece must start on both sides. A gap,
    // an overlap or a wrong order breaks an address check, and a missing tail breaks the total.
    // The sizes of the single pieces are left open; a box edge has 32 bits, so 5 GiB = 5368709120
    // bytes could not go in one.
    std::uint64_t sum = 0;
    for (const auto& call : scripted->copies) {
        ASSERT_TRUE(call.box.has_value());
        EXPECT_EQ(call.op.copyFlags, CopyFlag::BufferRegion);
        EXPECT_EQ((Words{call.box->left, call.box->top, call.box->front, call.box->bottom, call.box->back}),
                  (Words{0, 0, 0, 1, 1}));
        EXPECT_EQ(call.op.dstAddress, dst.Object().GpuAddress() + 0x100 + sum);
        EXPECT_EQ(call.op.srcAddress, src.Object().GpuAddress() + 0x200 + sum);
        sum += call.box->right;
    }
    EXPECT_EQ(sum, kBytes);
    for (const auto& call : scripted->calls) {
        EXPECT_EQ(call.dispatchWidth, 2u);
    }
    EXPECT_EQ(list.CurrentMode(), PipelineMode::Blit);
    // The mask 0x7D picks bit 0 and bits 2 to 6, which must all be set after a blit; bit 1 is left
    // out and may have either value.
    EXPECT_EQ(list.FixedFunction().stateRestoreMask & 0x7Du, 0x7Du);
}

// CopyBufferRegion with such a source is a call into the driver instead of a copy. The block in
// the source's memory carries the request and receives the status, so the list stays empty and the
// blit engine is never asked for anything.
TEST_F(ListCopies, AnExtensionResourceAsTheSourceIsAnExtensionCall)
{
    TestResource& dst = MakeResource(platform::runtime::BufferResource(4096));
    // The marker is combined with the byte size in the width, which gives the resource an
    // extension heap whose memory the test can write directly. The pointer taken from it belongs
    // to the resource and is used for as long as the cases run.
    TestResource& ext = MakeResource(platform::runtime::BufferResource(256 | pd::kExtensionHeapMarker));
    std::uint8_t* block = ext.Object().ExtensionHeapRef()->Memory();
    ASSERT_NE(block, nullptr);
    // Fills the header: function code at byte 0, 20 signature characters at 4 without their
    // terminator, size at 24 and status at 28. The block is cleared first so that nothing of the
    // previous case remains. The status starts as 0xDDDDDDDD, unlike either result, so an
    // untouched field can be told from one set to S_OK.
    auto write = [block](std::uint32_t function, const char* magic) {
        std::memset(block, 0, 64);
        std::memcpy(block, &function, 4);
        std::memcpy(block + 4, magic, 20);
        const std::uint32_t size = 64;
        const std::uint32_t pending = 0xDDDDDDDD;
        std::memcpy(block + 24, &size, 4);
        std::memcpy(block + 28, &pending, 4);
    };
    auto status = [block] {
        std::int32_t v;
        std::memcpy(&v, block + 28, 4);
        return v;
    };
    struct Case {
        std::uint32_t function;
        const char* magic;
        std::int32_t status;
        bool reported;
    };
    // Two signatures are accepted. With one of them, an unknown function gets its error in the
    // block's status and the list reports nothing. With a signature that is not accepted, the
    // block stays as it was and the list reports the error instead.
    const Case cases[] = {{20009, "DX12ORVXRESCEXTNFU02", S_OK, false},
                          {20009, "DX12ORVXRESCEXTNFUNC", S_OK, false},
                          {20010, "DX12ORVXRESCEXTNFU02", E_INVALIDARG, false},
                          {20009, "DX12ORVXCAPSEXTNFUNC", static_cast<std::int32_t>(0xDDDDDDDD), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic);
        CommandListRyl9& list = Tagged();
        write(c.function, c.magic);
        CopyBuffer(list, dst, 0, ext, 0, 64);
        EXPECT_TRUE(After(list).empty());
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(ListReports().size(), c.reported ? 1u : 0u);
        // Clears the report made by the last case; the block too short for its header is expected
        // to produce exactly one report further down.
        core.ClearCalls();
    }
    EXPECT_TRUE(scripted->calls.empty());

    // A block too short for its header is refused before any of it is read or written, even with a
    // signature and a function code in place.
    TestResource& tiny = MakeResource(platform::runtime::BufferResource(28 | pd::kExtensionHeapMarker));
    // The 28 bytes hold function, signature and size, but end where the status field would begin,
    // so an error cannot be handed back in the block and has to come out as a list report. The 24
    // bytes written below still fit.
    ASSERT_LT(tiny.Object().ExtensionHeapRef()->Size(), ExtensionField::HeaderSize);
    std::uint8_t* short_ = tiny.Object().ExtensionHeapRef()->Memory();
    const std::uint32_t function = 20009;
    std::memcpy(short_, &function, 4);
    std::memcpy(short_ + 4, "DX12ORVXRESCEXTNFU02", 20);
    CommandListRyl9& list = Tagged();
    CopyBuffer(list, dst, 0, tiny, 0, 64);
    EXPECT_TRUE(After(list).empty());
    const Reports reports = ListReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].second, E_INVALIDARG);
}

// Depth and stencil planes are copied bit for bit under an integer format of the same element
// size, 42 (R32_UINT) for depth and 62 (R8_UINT) for stencil, so no conversion can alter them. The
// colour case is the counterpart: it keeps its own format.
TEST_F(ListCopies, PlaneCopiesOfDepthStencilResourcesCopyAsUnsignedIntegers)
{
    TestResource& d24a = MakeResource(DepthTarget(45));
    TestResource& d24b = MakeResource(DepthTarget(45));
    TestResource& d32a = MakeResource(DepthTarget(20));
    TestResource& d32b = MakeResource(DepthTarget(20));
    TestResource& rgba = MakeResource(RenderTarget(28));
    TestResource& rgbb = MakeResource(RenderTarget(28));
    struct Case {
        const char* name;
        TestResource* dst;
        TestResource* src;
        std::uint32_t subresource;
        DxgiFormat format;
    };
    // The resources have one mip and one slice, so subresource 0 is the depth plane and
    // subresource 1 the stencil plane.
    const Case cases[] = {{"the stencil plane of D24S8", &d24a, &d24b, 1, 62},
                          {"the depth plane of D24S8", &d24a, &d24b, 0, 42},
                          {"the depth plane of D32S8", &d32a, &d32b, 0, 42},
                          {"a colour texture", &rgba, &rgbb, 0, 28}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scripted engine for each case; otherwise the copies of earlier cases would add
        // to the count and copies[0] would still be the first case's.
        scripted.emplace();
        CommandListRyl9& list = Tagged();
        CopyRegion(list, *c.dst, c.subresource, kSubresource, *c.src, c.subresource, kSubresource);
        const auto work = After(list);
        EXPECT_EQ(Sequence(work), Bracketed({ScriptedClearCopyPairs::RegionCopy}, true));
        ASSERT_EQ(scripted->copies.size(), 1u);
        const auto& call = scripted->copies[0];
        EXPECT_TRUE(Same(call.dstFormat, Described(c.format)));
        EXPECT_TRUE(Same(call.srcFormat, Described(c.format)));
        EXPECT_EQ(call.op.copyFlags, CopyFlag::Region);
        EXPECT_EQ(call.op.rasterModeIndex, 5u);
        EXPECT_EQ(call.op.predicate, 1u);
        ASSERT_TRUE(call.box.has_value());
        // No box was passed, so these extents are the ones the driver derived from the source
        // subresource.
        EXPECT_EQ((Words{call.box->right, call.box->bottom, call.box->back}), (Words{64, 64, 1}));
        EXPECT_EQ(list.FixedFunction().stateRestoreMask & 0x7Du, 0x7Du);
    }
    // The stencil location test names the second plane only.
    const pd::D3D12DDI_TEXTURE_COPY_LOCATION stencil{d24a.Handle(), 1};
    // Index 1 on a colour texture is not a stencil plane: the answer depends on the resource's
    // format as well as on the number.
    const pd::D3D12DDI_TEXTURE_COPY_LOCATION colour{rgba.Handle(), 1};
    EXPECT_TRUE(IsStencilPlaneLocation(stencil, kSubresource));
    EXPECT_FALSE(IsDepthPlaneLocation(stencil, kSubresource));
    EXPECT_FALSE(IsStencilPlaneLocation(colour, kSubresource));
    EXPECT_FALSE(IsPlanarTexture2D(colour));
    // A location without a resource throws instead of answering false, so a caller has to deal
    // with null handles before asking.
    EXPECT_THROW(IsPlanarTexture2D({{nullptr}, 0}), Exception);
}

// A buffer addressed as a subresource takes the linear copy, one row of single-byte elements. Each
// piece is closed by its own flushes, unlike the pieces of CopyBufferRegion.
TEST_F(ListCopies, ARowWiderThanOneEncodeIsSplitWithTheAddressesAdvancing)
{
    TestResource& dst = MakeResource(platform::runtime::BufferResource(kCopyRowElements + 100));
    TestResource& src = MakeResource(platform::runtime::BufferResource(kCopyRowElements + 100));
    CommandListRyl9& list = Tagged();
    // The box is written as left, top, front, right, bottom, back, so the fourth value is the
    // row's end. It exceeds one encode by 100 elements.
    const CopyBox box{0, 0, 0, kCopyRowElements + 100, 1, 1};
    CopyRegion(list, dst, 0, kSubresource, src, 0, kSubresource, &box);
    const auto work = After(list);
    const std::uint32_t linear = ScriptedClearCopyPairs::LinearCopy;
    EXPECT_EQ(Sequence(work), Bracketed({linear, linear}, true));
    ASSERT_EQ(scripted->copies.size(), 2u);
    EXPECT_EQ(scripted->copies[0].box->right, kCopyRowElements);
    // The second box ends at 100 and not at kCopyRowElements + 100, because the start has moved
    // into the addresses. Advancing both would skip a stretch of the row.
    EXPECT_EQ(scripted->copies[1].box->right, 100u);
    EXPECT_EQ(scripted->copies[0].op.srcAddress, src.Object().GpuAddress());
    EXPECT_EQ(scripted->copies[1].op.srcAddress, src.Object().GpuAddress() + kCopyRowElements);
    EXPECT_EQ(scripted->copies[1].op.dstAddress, dst.Object().GpuAddress() + kCopyRowElements);
}

// The box asks for slices 10 to 2048, 2038 in all. The first batch takes 2028 of them, 10 up to
// 2038, and the second the remaining 10. Unlike the split row, the box keeps absolute source
// slices here while the destination slice moves on from 5 to 5 + 2028 = 2033, right behind the
// first batch.
TEST_F(ListCopies, SlicesBeyondOneEncodeGoInBatchesThatWriteTheSlicesAfterEachOther)
{
    // The 2D description is turned into a volume, where depthOrArraySize counts depth slices. The
    // 2048 slices leave room for the destination range, which ends at 5 + 2038 = 2043.
    auto volume = platform::runtime::Texture2DResource(28, 0, 16, 16);
    volume.type = pd::ResourceType::Texture3D;
    volume.depthOrArraySize = 2048;
    TestResource& dst = MakeResource(volume);
    TestResource& src = MakeResource(volume);
    CommandListRyl9& list = Tagged();
    const CopyBox box{0, 0, 10, 16, 16, 2048};
    CopyRegion(list, dst, 0, kSubresource, src, 0, kSubresource, &box, 5);
    After(list);
    ASSERT_EQ(scripted->copies.size(), 2u);
    EXPECT_EQ((Words{scripted->copies[0].box->front, scripted->copies[0].box->back}), (Words{10, 2038}));
    EXPECT_EQ((Words{scripted->copies[1].box->front, scripted->copies[1].box->back}), (Words{2038, 2048}));
    EXPECT_EQ(scripted->copies[0].op.dstZ, 5u);
    EXPECT_EQ(scripted->copies[1].op.dstZ, 5u + 2028);
}

TEST_F(ListCopies, PlacedFootprintsAndTheDefaultBox)
{
    // The size must exceed 4 GiB by more than the footprint's bytes, or the offset used below
    // would lie outside the buffer and the copy would be refused.
    TestResource& buffer = MakeResource(platform::runtime::BufferResource((4ull << 30) + (1 << 20)));
    TestResource& texture = MakeResource(RenderTarget(28));
    // Format, width, height, depth, row pitch and slice pitch. With a depth of 1 the slice pitch
    // of 0 plays no part.
    const pd::D3D12DDI_SUBRESOURCE_FOOTPRINT footprint{28, 16, 8, 1, 256, 0};
    const pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR placed{pd::TextureCopyKind::PlacedFootprint, &footprint};
    CommandListRyl9& list = Tagged();
    // The offset's bits above 32 go into the buffer's address.
    CopyRegion(list, texture, 0, kSubresource, buffer, 0x1'0000'0040ull, placed);
    After(list);
    ASSERT_EQ(scripted->copies.size(), 1u);
    const auto& call = scripted->copies[0];
    EXPECT_EQ(scripted->calls[0].kind, ScriptedClearCopyPairs::RegionCopy);
    ASSERT_TRUE(call.srcFootprint.has_value());
    EXPECT_FALSE(call.dstFootprint.has_value());
    EXPECT_EQ((Words{call.srcFootprint->bitsPerElement, call.srcFootprint->width, call.srcFootprint->height,
                     call.srcFootprint->depth, call.srcFootprint->rowPitch, call.srcFootprint->offset}),
              (Words{32, 16, 8, 1, 256, 0x40}));
    // Offset 0x1'0000'0040 is split: 0x1'0000'0000 joins the address and 0x40 stays in the
    // footprint's 32-bit offset. Leaving out the upper part would read 4 GiB too early, and adding
    // the lower part to the address as well would count it twice.
    EXPECT_EQ(call.op.srcAddress, buffer.Object().GpuAddress() + 0x1'0000'0000ull);
    // Without a box the copy covers the footprint's own 16 x 8 x 1, not the larger destination
    // texture.
    EXPECT_EQ((Words{call.box->left, call.box->right, call.box->bottom, call.box->back}), (Words{0, 16, 8, 1}));

    // A block-compressed source's mip in whole blocks: 15 x 15 texels are 16 x 16.
    scripted.emplace();
    // A size of 30 gives a second mip of 15, which is no multiple of the 4-texel block. It takes 4
    // blocks, hence 16; a size that divides evenly would not show the rounding.
    auto bcDesc = platform::runtime::Texture2DResource(71, 0, 30, 30);
    bcDesc.mipLevels = 2;
    TestResource& bc = MakeResource(bcDesc);
    TestResource& bc2 = MakeResource(bcDesc);
    CommandListRyl9& blocks = Tagged();
    CopyRegion(blocks, bc2, 1, kSubresource, bc, 1, kSubresource);
    After(blocks);
    ASSERT_EQ(scripted->copies.size(), 1u);
    // The engine is read afresh here: emplace replaced the object that the reference "call" above
    // points into, so that reference must not be used past it.
    EXPECT_EQ((Words{scripted->copies[0].box->right, scripted->copies[0].box->bottom}), (Words{16, 16}));
    EXPECT_EQ(scripted->copies[0].op.srcSubresource, 1u);
}

// The auxiliary surface of each side goes to the engine as a mode and an address, chosen by the
// flags the resource was shaped with. Source and destination are checked with different surfaces,
// so swapped sides would be noticed.
TEST_F(ListCopies, AuxiliarySurfacesAndClearColourBuffersGoWithTheirSides)
{
    TestResource& compressed = Shaped(RenderTarget(28), kAuxSurfaceCompression | kAuxClearColour);
    TestResource& rtc = Shaped(RenderTarget(28), kAuxRenderTargetCompression);
    TestResource& depth = Shaped(DepthTarget(40), kAuxHierarchicalDepth);
    TestResource& depth2 = Shaped(DepthTarget(40), kAuxHierarchicalDepth);
    {
        CommandListRyl9& list = Tagged();
        CopyRegion(list, compressed, 0, kSubresource, rtc, 0, kSubresource);
        const auto work = After(list);
        ASSERT_EQ(scripted->copies.size(), 1u);
        const auto& op = scripted->copies[0].op;
        EXPECT_EQ(op.dstAuxMode, 5u);
        EXPECT_EQ(op.dstAuxAddress, PlaneAddress(compressed, kSlotColourCompression));
        EXPECT_EQ(op.srcAuxMode, 1u);
        // The destination's clear-colour buffer is stamped with its format, once, before the copy.
        const auto writes = Named(work, "MemoryWrite");
        // Exactly two writes, both into the destination's buffer. The source was shaped without
        // kAuxClearColour and adds none.
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_EQ(AddressOf(writes[0], 1), ClearColourBuffer(compressed) + 4);
        EXPECT_EQ(writes[0].dwords[3], 1u);
        EXPECT_EQ(AddressOf(writes[1], 1), ClearColourBuffer(compressed) + 8);
        // The word is packed: the surface format code lies in the nine bits from 18 up, the three
        // top bits hold 1, and the low twelve are zero.
        const std::uint32_t word = writes[1].dwords[3];
        EXPECT_EQ((word >> 18) & 0x1FF, GetSurfaceFormatCode(28));
        EXPECT_EQ(word >> 29, 1u);   // not an array
        EXPECT_EQ(word & 0xFFF, 0u);
    }
    // A hierarchical-depth source passes that surface as its auxiliary one; a destination does not.
    scripted.emplace();
    CommandListRyl9& list = Tagged();
    CopyRegion(list, depth2, 0, kSubresource, depth, 0, kSubresource);
    After(list);
    ASSERT_EQ(scripted->copies.size(), 1u);
    const auto& op = scripted->copies[0].op;
    EXPECT_EQ(op.srcAuxMode, 3u);
    EXPECT_EQ(op.srcAuxAddress, PlaneAddress(depth, kSlotHierarchicalDepth));
    // The destination has a hierarchical-depth surface of the same kind as the source, so a mode
    // of 0 shows that the side decides and not a lack of the surface.
    EXPECT_EQ(op.dstAuxMode, 0u);
}

// One resource copy can become several engine calls: further batches when there are many slices, a
// second pass for a separate stencil plane, and a buffer copy when the resources are buffers. The
// blocks below take these in turn, each with a fresh scripted engine.
TEST_F(ListCopies, AWholeResourceCopyGoesPlaneByPlaneInBatchesOfSlices)
{
    {
        TestResource& a = MakeResource(RenderTarget(28));
        TestResource& b = MakeResource(RenderTarget(28));
        CommandListRyl9& list = Tagged();
        CopyResource(list, a, b);
        const auto work = After(list);
        EXPECT_EQ(Sequence(work), Bracketed({ScriptedClearCopyPairs::ResourceCopy}, true));
        ASSERT_EQ(scripted->copies.size(), 1u);
        EXPECT_EQ(scripted->copies[0].op.copyFlags, CopyFlag::WholeResource);
        EXPECT_EQ(scripted->copies[0].op.dst, a.Object().MainLayout());
        EXPECT_EQ(scripted->copies[0].op.src, b.Object().MainLayout());
        // When one call covers the resource, the end slice stays 0, so no slice range is named.
        // The batches below do set one.
        EXPECT_EQ(scripted->copies[0].op.endSlice, 0u);
    }
    {
        scripted.emplace();
        auto desc = RenderTarget(28);
        desc.mipLevels = 7;
        desc.depthOrArraySize = 300;
        TestResource& a = MakeResource(desc);
        TestResource& b = MakeResource(desc);
        CommandListRyl9& list = Tagged();
        CopyResource(list, a, b);
        After(list);
        ASSERT_EQ(scripted->copies.size(), 2u);
        // Ranges are half open: 289 ends the first batch and starts the second. The split counts
        // mips times slices: 289 slices of 7 mips are 2023, and one more would make 2030, above
        // the 2028 slices that fill the first batch of the volume test.
        EXPECT_EQ((Words{scripted->copies[0].op.firstSlice, scripted->copies[0].op.endSlice}), (Words{0, 289}));
        EXPECT_EQ((Words{scripted->copies[1].op.firstSlice, scripted->copies[1].op.endSlice}), (Words{289, 300}));
    }
    {
        scripted.emplace();
        TestResource& a = MakeResource(platform::runtime::BufferResource(4096));
        TestResource& b = MakeResource(platform::runtime::BufferResource(4096));
        CommandListRyl9& list = Tagged();
        CopyResource(list, a, b);
        // For buffers the entry takes the same path as CopyBufferRegion, so the engine sees the
        // buffer kind and no whole-resource call.
        EXPECT_EQ(ScriptedClearCopyPairs::KindsIn(After(list)), Words{ScriptedClearCopyPairs::BufferCopy});
    }
    // Separate stencil planes: the main planes as R32_UINT, then the second planes as R8_UINT.
    scripted.emplace();
    TestResource& a = Shaped(DepthTarget(40), kAuxSeparateStencil);
    TestResource& b = Shaped(DepthTarget(40), kAuxSeparateStencil);
    CommandListRyl9& list = Tagged();
    CopyResource(list, a, b);
    After(list);
    ASSERT_EQ(scripted->copies.size(), 2u);
    EXPECT_TRUE(Same(scripted->copies[0].srcFormat, Described(42)));
    EXPECT_TRUE(Same(scripted->copies[1].srcFormat, Described(62)));
    EXPECT_TRUE(Same(scripted->copies[1].dstFormat, Described(62)));
    // The stencil pass is directed by address: both sides point at the separate stencil slot. With
    // the main planes' addresses the R8 pass would overwrite the depth that the first pass copied.
    EXPECT_EQ(scripted->copies[1].op.dstAddress, PlaneAddress(a, kSlotSeparateStencil));
    EXPECT_EQ(scripted->copies[1].op.srcAddress, PlaneAddress(b, kSlotSeparateStencil));
    EXPECT_TRUE(ListReports().empty());
}

// Two kinds of absence are kept apart. A null handle, a null location or a placed descriptor
// without a footprint is reported as E_INVALIDARG; a handle that points to memory naming no
// resource is passed over in silence. The raw slots are called because the wrappers need real
// resources.
TEST_F(ListCopies, NullHandlesAreRefusedAndNullResourcesCopyNothing)
{
    TestResource& buffer = MakeResource(platform::runtime::BufferResource(4096));
    CommandListRyl9& list = Tagged();
    Slot<sh::CopyBufferRegion>(direct, 13)(list.Handle(), {{nullptr}, 0}, {buffer.Handle(), 0}, 16);
    Slot<sh::ResourceCopy>(direct, 11)(list.Handle(), buffer.Handle(), {nullptr});
    Slot<sh::AtomicCopyBuffer>(direct, 51)(list.Handle(), {buffer.Handle(), 0}, {{nullptr}, 0}, 4);
    Slot<sh::CopyTextureRegion>(direct, 10)(list.Handle(), nullptr, kSubresource, 0, 0, 0, nullptr, kSubresource,
                                            nullptr);
    // The location itself is valid, so what is refused in this call is the missing footprint.
    const pd::D3D12DDI_TEXTURE_COPY_LOCATION location{buffer.Handle(), 0};
    Slot<sh::CopyTextureRegion>(direct, 10)(list.Handle(), &location,
                                            {pd::TextureCopyKind::PlacedFootprint, nullptr}, 0, 0, 0, &location,
                                            kSubresource, nullptr);
    // A handle whose memory names no resource copies nothing.
    void* empty[3] = {};
    Slot<sh::CopyBufferRegion>(direct, 13)(list.Handle(), {{empty}, 0}, {buffer.Handle(), 0}, 16);
    Slot<sh::ResourceCopy>(direct, 11)(list.Handle(), {empty}, buffer.Handle());
    EXPECT_TRUE(After(list).empty());
    const Reports reports = ListReports();
    // Five reports for seven calls: buffer, whole-resource, atomic and two region copies. The two
    // calls with the empty handle add none.
    ASSERT_EQ(reports.size(), 5u);
    for (const auto& report : reports) {
        EXPECT_EQ(report.second, E_INVALIDARG);
    }
    EXPECT_TRUE(scripted->calls.empty());
}

// A copy that would leave either buffer, or a box reaching past the source subresource (whose extent
// decides how many encodes the copy takes), is refused before anything is recorded; the list goes on.
class ListCopyRefusals : public test::RefusalChecks<ListCopies> {};

TEST_F(ListCopyRefusals, CopiesLeavingTheirResourcesAreRefusedAndRecordNothing)
{
    TestResource& dst = MakeResource(platform::runtime::BufferResource(4096));
    TestResource& src = MakeResource(platform::runtime::BufferResource(4096));
    TestResource& target = MakeResource(platform::runtime::Texture2DResource(28, 0, 64, 32));
    TestResource& texture = MakeResource(platform::runtime::Texture2DResource(28, 0, 64, 32));
    CommandListRyl9& list = Tagged();
    // The largest 64-bit value, used to make offset plus count wrap. Starting at kMost - 15 = 2^64
    // - 16, 32 bytes end at 16 after the wrap, which a plain "offset + count <= size" would accept
    // for a buffer of 4096. The check must compare without adding.
    constexpr std::uint64_t kMost = ~0ull;
    struct Case {
        const char* what;
        std::uint64_t dstOffset;
        std::uint64_t srcOffset;
        std::uint64_t bytes;
    };
    // The ordinary cases miss narrowly: 4000 + 200 = 4200 and 3900 + 200 = 4100, both above 4096.
    // Source and destination are overrun separately, so checking one side alone is not enough.
    const Case buffers[] = {
        {"2^64 - 1 bytes", 0, 0, kMost},
        {"2^48 bytes", 0, 0, 1ull << 48},
        {"past the destination's end", 4000, 0, 200},
        {"past the source's end", 0, 3900, 200},
        {"a destination offset past the end", 4097, 0, 1},
        {"a source offset that wraps with the count", 0, kMost - 15, 32},
        {"a destination offset that wraps with the count", kMost - 15, 0, 32},
    };
    for (const Case& c : buffers) {
        ExpectRefused(list, E_INVALIDARG, c.what, [&] { CopyBuffer(list, dst, c.dstOffset, src, c.srcOffset, c.bytes); });
    }
    // The source is 64 x 32 x 1, and the first two boxes exceed it by one column or one row. In
    // the inverted box, right minus left is 0 - 0xFFFFFFFF, which wraps to 1 in 32 bits, so a
    // width taken by subtraction alone would look like a single column.
    const struct {
        const char* what;
        CopyBox box;
    } boxes[] = {
        {"a box past the source's width", {0, 0, 0, 65, 32, 1}},
        {"a box below the source's rows", {0, 0, 0, 64, 33, 1}},
        {"a box of 2^32 - 1 slices", {0, 0, 0, 1, 1, 0xFFFFFFFF}},
        {"an inverted box starting past the source", {0xFFFFFFFF, 0, 0, 0, 1, 1}},
    };
    for (const auto& c : boxes) {
        ExpectRefused(list, E_INVALIDARG, c.what,
                      [&] { CopyRegion(list, target, 0, kSubresource, texture, 0, kSubresource, &c.box); });
    }
    EXPECT_TRUE(scripted->copies.empty());
    // These copies touch the limits without crossing them: 0x100 + 3840 ends exactly at 4096, and
    // the box equals the whole source. They also show that the refusals left the same list usable.
    ExpectListGoesOn(list, [&] {
        CopyBuffer(list, dst, 0x100, src, 0, 4096 - 0x100);
        const CopyBox whole{0, 0, 0, 64, 32, 1};
        CopyRegion(list, target, 0, kSubresource, texture, 0, kSubresource, &whole);
    });
    ASSERT_EQ(scripted->copies.size(), 2u);
    EXPECT_EQ(scripted->copies[0].op.instructionHeapBase, Device().InstructionPool().WindowBase());
}

// A region copy writes inside its destination and reads and writes only the bytes its footprints span in
// their buffers; it names subresources its resources have. A whole-resource copy takes a source of the
// destination's kind no larger than it. Anything else is refused before anything is recorded.
TEST_F(ListCopyRefusals, CopiesReachingPastTheirDestinationOrFootprintBytesAreRefusedAndRecordNothing)
{
    // The second mip is 32 x 16, which serves as a destination too small for the 64 x 32 source.
    auto twoMips = platform::runtime::Texture2DResource(28, 0, 64, 32);
    twoMips.mipLevels = 2;
    TestResource& target = MakeResource(twoMips);
    TestResource& texture = MakeResource(platform::runtime::Texture2DResource(28, 0, 64, 32));
    TestResource& wide = MakeResource(platform::runtime::Texture2DResource(28, 0, 128, 32));
    // 16 x 16 blocks of 8 bytes, and the 16 x 16 texels of 8 bytes that fill them.
    TestResource& blocks = MakeResource(platform::runtime::Texture2DResource(71, 0, 64, 64));
    TestResource& texels = MakeResource(platform::runtime::Texture2DResource(17, 0, 16, 16));
    TestResource& buffer = MakeResource(platform::runtime::BufferResource(4096));
    TestResource& larger = MakeResource(platform::runtime::BufferResource(8192));
    CommandListRyl9& list = Tagged();

    // 16 x 8 texels of 4 bytes at a pitch of 256: seven whole rows and the last one's 64 bytes.
    constexpr std::uint64_t kSpan = 7 * 256 + 64;
    const pd::D3D12DDI_SUBRESOURCE_FOOTPRINT rows{28, 16, 8, 1, 256, 0};
    // The slice pitch equals the buffer's size, so the second slice would begin just where the
    // buffer ends.
    const pd::D3D12DDI_SUBRESOURCE_FOOTPRINT slices{28, 16, 8, 2, 256, 4096};
    const pd::D3D12DDI_SUBRESOURCE_FOOTPRINT endless{28, 16, 0xFFFFFFFF, 1, 256, 0};
    // A row of 16 texels takes 64 bytes but the pitch is 32, so neighbouring rows would share
    // bytes. The footprint after it does the same with slices: 1856 bytes at a distance of 1024.
    const pd::D3D12DDI_SUBRESOURCE_FOOTPRINT narrowRows{28, 16, 8, 1, 32, 0};
    const pd::D3D12DDI_SUBRESOURCE_FOOTPRINT closeSlices{28, 16, 8, 2, 256, 1024};
    // The descriptors keep pointers to the footprints above, which therefore have to live as long
    // as the cases that use them.
    const pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR placed{pd::TextureCopyKind::PlacedFootprint, &rows};
    const pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR twoSlices{pd::TextureCopyKind::PlacedFootprint, &slices};
    const pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR tooTall{pd::TextureCopyKind::PlacedFootprint, &endless};
    const pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR overlappingRows{pd::TextureCopyKind::PlacedFootprint, &narrowRows};
    const pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR overlappingSlices{pd::TextureCopyKind::PlacedFootprint, &closeSlices};
    const CopyBox square{0, 0, 0, 16, 16, 1};
    // Matches the 16 x 8 of the footprints. With the 16-row square, a case meant for another limit
    // could be refused for its height instead.
    const CopyBox strip{0, 0, 0, 16, 8, 1};
    struct Case {
        const char* what;
        TestResource& dst;
        std::uint64_t dstWhere;
        pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR dstDesc;
        std::array<std::uint32_t, 3> at;
        TestResource& src;
        std::uint64_t srcWhere;
        pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR srcDesc;
        const CopyBox* box;
    };
    // Near misses and wraps are mixed. 49 + 16 = 65 passes the width of 64 and 17 + 16 = 33 the
    // height of 32. An x of 0xFFFFFFF0 plus 16 wraps to 0 in 32 bits, and index 2^32 cut to 32
    // bits would become the valid 0. The footprint at 2^64 - 16 would end at 1840 after the wrap,
    // inside the buffer. For the blocks, x 4 is the second block, and 16 more make 17 of 16.
    const Case cases[] = {
        {"16 columns from x 49 of 64", target, 0, kSubresource, {49, 0, 0}, texture, 0, kSubresource, &square},
        {"16 rows from y 17 of 32", target, 0, kSubresource, {0, 17, 0}, texture, 0, kSubresource, &square},
        {"a slice from z 1 of a 2D texture", target, 0, kSubresource, {0, 0, 1}, texture, 0, kSubresource, &square},
        {"an x of 2^32 - 16", target, 0, kSubresource, {0xFFFFFFF0, 0, 0}, texture, 0, kSubresource, &square},
        {"the whole source into the 32 x 16 mip", target, 1, kSubresource, {0, 0, 0}, texture, 0, kSubresource, nullptr},
        {"16 blocks from x 4 of 64 texels", blocks, 0, kSubresource, {4, 0, 0}, texels, 0, kSubresource, nullptr},
        {"a destination subresource the texture lacks", target, 2, kSubresource, {0, 0, 0}, texture, 0, kSubresource, &square},
        {"a source subresource the texture lacks", target, 0, kSubresource, {0, 0, 0}, texture, 1, kSubresource, &square},
        {"a subresource index of 2^32", target, 1ull << 32, kSubresource, {0, 0, 0}, texture, 0, kSubresource, &square},
        {"a footprint one byte past the buffer", texture, 0, kSubresource, {0, 0, 0}, buffer, 4096 - kSpan + 1, placed, nullptr},
        {"a footprint offset that wraps", texture, 0, kSubresource, {0, 0, 0}, buffer, ~0ull - 15, placed, nullptr},
        {"a footprint of 2^32 - 1 rows", texture, 0, kSubresource, {0, 0, 0}, buffer, 0, tooTall, &strip},
        {"a second slice past the buffer", buffer, 0, twoSlices, {0, 0, 0}, texture, 0, kSubresource, &strip},
        {"rows of 64 bytes 32 apart", texture, 0, kSubresource, {0, 0, 0}, buffer, 0, overlappingRows, nullptr},
        {"slices of 1856 bytes 1024 apart", buffer, 0, overlappingSlices, {0, 0, 0}, texture, 0, kSubresource, &strip},
        {"16 columns from x 1 of a footprint's 16", buffer, 0, placed, {1, 0, 0}, texture, 0, kSubresource, &strip},
        {"a footprint placed in a texture", target, 0, kSubresource, {0, 0, 0}, texture, 0, placed, nullptr},
    };
    for (const Case& c : cases) {
        ExpectRefused(list, E_INVALIDARG, c.what,
                      [&] { CopyRegionAt(list, c.dst, c.dstWhere, c.dstDesc, c.at, c.src, c.srcWhere, c.srcDesc, c.box); });
    }
    // The third pair has equal byte counts: 64 x 32 texels of 4 bytes are 8192, the size of the
    // larger buffer. It is thus the difference in kind that is refused and not the size.
    const struct {
        const char* what;
        TestResource& dst;
        TestResource& src;
    } wholes[] = {{"a larger buffer", buffer, larger}, {"a wider texture", texture, wide}, {"a texture into a buffer", larger, texture}};
    for (const auto& c : wholes) {
        ExpectRefused(list, E_INVALIDARG, c.what, [&] { CopyResource(list, c.dst, c.src); });
    }
    EXPECT_TRUE(scripted->copies.empty());

    ExpectListGoesOn(list, [&] {
        // The last row needs only its own bytes; a column of blocks is counted from its first block.
        CopyRegion(list, texture, 0, kSubresource, buffer, 4096 - kSpan, placed);
        CopyRegionAt(list, blocks, 0, kSubresource, {3, 0, 0}, texels, 0, kSubresource, nullptr);
        // 48 + 16 = 64 and 16 + 16 = 32, so the square fills the target's last corner exactly.
        CopyRegionAt(list, target, 0, kSubresource, {48, 16, 0}, texture, 0, kSubresource, &square);
        // The smaller buffer into the larger one is accepted; the same pair the other way round
        // was refused above.
        CopyResource(list, larger, buffer);
    });
    ASSERT_EQ(scripted->copies.size(), 4u);
    ASSERT_TRUE(scripted->copies[0].srcFootprint.has_value());
    EXPECT_EQ(scripted->copies[0].srcFootprint->offset, 4096 - kSpan);
    // An x of 3 lies in the first block, so the 16 blocks fit, and the engine receives the 3 as
    // given, not rounded to a block.
    EXPECT_EQ(scripted->copies[1].op.dstX, 3u);
}

}  // namespace

namespace {

// The blit engine's own pairs: copies and a clear run in what the list reserves, and the queue's
// submission of them decodes (the fake kernel driver walks it) with their draws in it.
TEST_F(ListCopies, TheBlitEnginesOwnCopiesAndClearsRunInWhatTheListReserves)
{
    // Taking the scripted engine and its pairs away leaves the list with the blit engine's own, so
    // this test covers real recording and not just the requests. It comes before the queue and the
    // list are made.
    scripted.reset();
    pairs.reset();
    Queue& queue = MakeQueue();
    TestResource& a = MakeResource(platform::runtime::BufferResource(4096));
    TestResource& b = MakeResource(platform::runtime::BufferResource(4096));
    TestResource& t = MakeResource(RenderTarget(28));
    TestResource& u = MakeResource(RenderTarget(28));
    CommandListRyl9& list = Recorded(kTag);
    CopyBuffer(list, a, 0, b, 256, 1024);
    CopyRegion(list, t, 0, kSubresource, u, 0, kSubresource);
    CopyResource(list, t, u);
    // The clear needs a view, built here field by field as a raw buffer surface. InHeap then
    // places it in a descriptor heap and yields the CPU handle that the clear reads.
    SurfaceState view{};
    SetSurfaceField(view, SurfaceFields::Type, static_cast<std::uint32_t>(SurfaceType::Buffer));
    SetSurfaceField(view, SurfaceFields::Format, kRawBufferSurfaceFormat);
    SetSurfaceField(view, SurfaceFields::Width, 127);
    SetSurfaceField(view, SurfaceFields::Height, 7);
    const std::uint32_t values[4] = {7, 7, 7, 7};
    const pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE handle = InHeap(pd::DescriptorHeapType::CbvSrvUav, view);
    Slot<sh::ClearUnorderedAccessViewUint>(direct, 5)(list.Handle(), {}, handle, a.Handle(), values, 0, nullptr);
    // The list is closed before it is executed, and the reports are read in between, so an error
    // while recording shows up here and not as an odd submission later.
    Close(list);
    EXPECT_TRUE(ListReports().empty());
    // Remembers how many submissions exist already, so that the loop below decodes just those this
    // Execute adds.
    const std::size_t before = Submissions().size();
    Execute(queue, {&list});
    const auto submissions = SubmissionsFrom(before);
    ASSERT_FALSE(submissions.empty());
    std::size_t draws = 0;
    for (const auto& s : submissions) {
        for (const auto& p : Decode(s).packets) {
            draws += p.Name() == "Primitive";
        }
    }
    // Four operations were recorded: a buffer copy, a region copy, a resource copy and a clear.
    // One draw apiece is the least they need. The bound is on the total and leaves room for an
    // operation that takes several draws.
    EXPECT_GE(draws, 4u);
}

}  // namespace

// The kernel-based resolve: its sizes and kernel, and what the GPU reads of the recorded draws.
#include "CopyFixture.h"

#include "blit/BlitKernelTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace VANTO;
using platform::runtime::DecodedPacket;
using test::BlitAreas;
using test::Field;
namespace F = SurfaceFields;

// These addresses and the next differ in their upper halves, so a swapped source and destination
// shows in the surface base address checks.
constexpr std::uint64_t kDstAddress = 0x0000100000000000ull;
constexpr std::uint64_t kSrcAddress = 0x0000200000000000ull;
constexpr std::uint64_t kPostSync = 0x0000300000001230ull;

// The tests index into this order: 0 carries the binding table address, 2 the post-sync write, 3
// the vertex buffer address and 5 the predicate bit and vertex count. A packet added here shifts
// those indices, and the 6 in Draws must follow.
const std::vector<std::string_view> kDrawPackets = {"StageTablesPixel", "Flush",   "Flush",
                                                    "VertexBuffers",    "VfTopology", "Primitive"};

// The call's parentheses keep the commas of a braced list together; written straight into
// EXPECT_EQ, the macro would split it into several arguments.
std::vector<float> Floats(std::initializer_list<float> v) { return v; }

// Holds a ready resolve from a 4-sample source that a test changes before calling Size or Record.
// op points into the fixture's own layouts, format and region list, so a later Set on src or an
// edit of format reaches the next call without touching op.
class Resolve : public ::testing::Test {
protected:
    Resolve()
    {
        test::LayoutShape dstShape;
        dstShape.width = 256;
        dstShape.height = 128;
        dstShape.rowPitch = 1024;
        dstShape.flags3 = 0x80;
        test::LayoutShape srcShape = dstShape;
        srcShape.sampleCount = 4;
        dst = test::MakeLayout(dstShape);
        src = test::MakeLayout(srcShape);
        format = test::Format({.code = 28, .bits = 32});
        op.predicate = 1;
        op.postSyncAddress = kPostSync;
        op.rasterModeIndex = 5;
        op.dst = dst.get();
        op.dstAddress = kDstAddress;
        op.dstFormat = &format;
        op.src = src.get();
        op.srcAddress = kSrcAddress;
        op.srcFormat = &format;
    }

    // The list moves into the fixture because op keeps a raw pointer to it, which must outlive
    // this call. Changing a region in the test afterwards has no effect until Regions runs again,
    // since the fixture holds copies.
    void Regions(std::vector<ResolveRegion> list)
    {
        regions = std::move(list);
        op.hasRegions = 1;
        op.regionCount = static_cast<std::uint32_t>(regions.size());
        op.regions = regions.data();
    }

    CopySpaceBlock Size(std::uint32_t dispatchWidth = 2)
    {
        CopySpaceBlock block{};
        block.dispatchWidth = dispatchWidth;
        EXPECT_EQ(CalcResolveKernelSize(op, block), 1u);
        return block;
    }

    // Sizing comes first and the areas are built from its block, so op must be complete before
    // this call. The guard check then shows that the encoder kept within what the calculator asked
    // for.
    std::unique_ptr<test::RecordedCopy> Record()
    {
        auto copy = std::make_unique<test::RecordedCopy>(kmd, Size());
        EXPECT_EQ(EncodeResolveEntry(op, copy->areas.Memory(), client), 1u);
        EXPECT_EQ(copy->areas.DamagedGuards(), "none");
        return copy;
    }

    // The draws of piece 2, six packets each.
    static std::vector<std::vector<DecodedPacket>> Draws(const test::RecordedCopy& copy)
    {
        return test::DrawGroups(copy, 6);
    }

    static std::uint64_t VertexAddress(const std::vector<DecodedPacket>& draw)
    {
        // Dword 2 is the low half and dword 3 the high half. The widening comes before the shift,
        // as shifting a 32-bit value by 32 is undefined: 0x1230 and 0x3000 give 0x300000001230.
        const auto& vb = draw[3].dwords;
        return vb[2] | std::uint64_t{vb[3]} << 32;
    }

    platform::runtime::FakeKernelDriver kmd;
    test::BlitLayoutClient client;
    std::unique_ptr<test::FakeLayoutObject> dst, src;
    FormatDescriptor format;
    std::vector<ResolveRegion> regions;
    ResolveParams op;
};

TEST_F(Resolve, SizesAreFixedBlocksAndFourAreasADraw)
{
    // Without regions, six slices make six draws: 6 * 112 = 672 command bytes, 6 * 32 = 192 for
    // binding tables and 6 * 128 = 768 for surface states. The vertex data stays at one 96-byte
    // record because the slices share a rectangle.
    src->Set(ResourceInfo::kOffArraySize, 6u);
    CopySpaceBlock block = Size();
    EXPECT_EQ(block.stateCommandBytes, 700u);
    EXPECT_EQ(block.pixelCommandBytes, 96u);
    EXPECT_EQ(block.drawCommandBytes, 672u);
    EXPECT_EQ(block.tailCommandBytes, 4u);
    EXPECT_EQ(block.bindingTableBytes, 192u);
    EXPECT_EQ(block.dynamicStateBytes, 256u);
    EXPECT_EQ(block.surfaceStateBytes, 768u);
    EXPECT_EQ(block.vertexDataBytes, 96u);
    EXPECT_EQ(block.kernelCodeBytes, BlitKernelCodeSize(block.kernelId));

    // Three slices plus one make four draws, although the array size is still 6: the regions
    // replace the array count. Vertex data follows the regions instead of the slices, so two
    // records take 2 * 96 = 192 bytes.
    ResolveRegion three{}, one{};
    three.sliceCount = 3;
    one.sliceCount = 1;
    Regions({three, one});
    block = Size();
    EXPECT_EQ(block.drawCommandBytes, 112u * 4);
    EXPECT_EQ(block.surfaceStateBytes, 128u * 4);
    EXPECT_EQ(block.vertexDataBytes, 192u);

    // Regions without slices draw nothing: nothing is reserved.
    three.sliceCount = 0;
    one.sliceCount = 0;
    Regions({three, one});
    block = Size();
    EXPECT_EQ(block.stateCommandBytes, 0u);
    EXPECT_EQ(block.vertexDataBytes, 0u);
}

TEST_F(Resolve, KernelBySourceFormatModeSamplesAndClass)
{
    struct Case {
        const char* what;
        std::uint32_t formatCode, formatFlags, mode, samples, dispatchWidth;
        bool aux;
        std::uint32_t kernel;
    };
    // Ids come in groups of base, base + 1 and base + 3 for 8, 16 and 32 pixels a thread. So 43 is
    // 40 + 3 and runs 32 pixels, while 45 is 44 + 1 and 57 is 56 + 1, both 16 pixels.
    const Case cases[] = {
        {"average of 4 samples, class 0: 32 pixels a thread", 28, 0, ResolveMode::Average, 4, 0, false, 43},
        {"average of 4 samples, class 2: still 32 pixels", 28, 0, ResolveMode::Average, 4, 2, false, 43},
        {"average of 8 samples keeps class 2", 28, 0, ResolveMode::Average, 8, 0, false, 45},
        {"minimum of 4 samples keeps class 2", 28, 0, ResolveMode::Minimum, 4, 0, false, 57},
        {"average reading the auxiliary surface", 28, 0, ResolveMode::Average, 4, 0, true, 91},
        {"the 24-bit depth format", 173, 0, ResolveMode::Average, 4, 0, false, 169},
        {"a minimum/maximum format", 28, FormatDescriptor::kMinMaxResolve, ResolveMode::Minimum, 4, 0, false, 153},
    };
    for (const Case& c : cases) {
        format.formatCode = c.formatCode;
        format.flags = (format.flags & ~FormatDescriptor::kMinMaxResolve) | c.formatFlags;
        op.resolveMode = c.mode;
        op.srcAux = c.aux ? src.get() : nullptr;
        src->Set(ResourceInfo::kOffSampleCount, c.samples);
        const CopySpaceBlock block = Size(c.dispatchWidth);
        EXPECT_EQ(block.kernelId, c.kernel) << c.what;
        EXPECT_NE(block.kernelCodeBytes, 0u) << c.what;
    }

    // A sample count no table knows leaves the caller's id, which has no code: nothing is recorded.
    src->Set(ResourceInfo::kOffSampleCount, 3u);
    format = test::Format({.code = 28, .bits = 32});
    op.srcAux = nullptr;
    // Size also expects the result 1 here, so an unknown kernel is reported by zero sizes and not
    // by a failed call.
    const CopySpaceBlock block = Size();
    EXPECT_EQ(block.kernelId, 0u);
    EXPECT_EQ(block.drawCommandBytes, 0u);
}

TEST_F(Resolve, ARegionIsDrawnAtItsPlaceFromItsSource)
{
    ResolveRegion r{};
    r.sliceCount = 1;
    r.srcX = 10;
    r.srcY = 20;
    r.dstX = 100;
    r.dstY = 200;
    r.width = 64;
    r.height = 32;
    r.dstMip = 2;
    r.srcArrayIndex = 0;
    Regions({r});
    // Highest mip 3 differs from the region's mip 2, so the MipCount check at the end can tell
    // which of the two was used.
    dst->Set(ResourceInfo::kOffHighestMip, 3u);
    const auto copy = Record();

    // The corners come as bottom right, bottom left and top left. The first is 100 + 64 = 164 and
    // 200 + 32 = 232 in the destination, and 10 + 64 = 74 and 20 + 32 = 52 in the source; the last
    // float is 0 for a region.
    EXPECT_EQ(copy->Vertex(0, 0), Floats({164, 232, 1, 1, 74, 52, 0, 0}));
    EXPECT_EQ(copy->Vertex(0, 1), Floats({100, 232, 1, 1, 10, 52, 0, 0}));
    EXPECT_EQ(copy->Vertex(0, 2), Floats({100, 200, 1, 1, 10, 20, 0, 0}));
    // The viewport is the region's extent, not where it lies.
    const auto dynamic = copy->areas.ReadDwords(BlitAreas::DynamicState);
    EXPECT_EQ(std::bit_cast<float>(dynamic[45]), 64.0f);
    EXPECT_EQ(std::bit_cast<float>(dynamic[47]), 32.0f);

    EXPECT_EQ(copy->areas.PieceNames(0).front(), "IdentificationNoop");
    const auto pixel = copy->areas.PiecePackets(1);
    ASSERT_EQ(pixel.size(), 7u);
    ASSERT_EQ(pixel[5].Name(), "PixelShader");
    EXPECT_EQ(pixel[5].dwords[3] >> 31, 0u) << "a region resolve clears DW3 bit 31";
    EXPECT_EQ(pixel[5].dwords[6] & 0x7, 0x4u) << "kernel 43 dispatches 32 pixels";
    EXPECT_EQ((pixel[5].dwords[7] >> 16) & 0x7F, 11u);

    const auto draws = Draws(*copy);
    ASSERT_EQ(draws.size(), 1u);
    std::vector<std::string_view> names;
    for (const DecodedPacket& p : draws[0]) {
        names.push_back(p.Name());
    }
    EXPECT_EQ(names, kDrawPackets);
    const auto& postSync = draws[0][2].dwords;
    EXPECT_EQ(postSync[1], 0x01004010u) << "post-sync immediate with the address type the client answers";
    EXPECT_EQ(postSync[2], static_cast<std::uint32_t>(kPostSync));
    EXPECT_EQ(postSync[3], 0x3000u);
    EXPECT_EQ(postSync[4], 10u);
    EXPECT_EQ(postSync[5], 0u);
    EXPECT_EQ(draws[0][5].dwords[0] >> 8 & 1, 1u) << "predicated";
    EXPECT_EQ(draws[0][5].dwords[2], 3u);

    // The destination renders the region's mip; the source keeps its layout's highest mip.
    EXPECT_EQ(Field(copy->Destination(0), F::MipCount), 2u);
    EXPECT_EQ(Field(copy->Source(0), F::MipCount), 0u);
    EXPECT_EQ(GetSurfaceBaseAddress(copy->Destination(0)), kDstAddress);
    EXPECT_EQ(GetSurfaceBaseAddress(copy->Source(0)), kSrcAddress);
    EXPECT_EQ(Field(copy->Source(0), F::SampleCountCode), 2u);
}

TEST_F(Resolve, WithoutRegionsEverySourceSliceIsOneDrawOfTheSameRectangle)
{
    src->Set(ResourceInfo::kOffArraySize, 3u);
    dst->Set(ResourceInfo::kOffArraySize, 3u);
    client.addressTypeAnswer = 0;
    const auto copy = Record();

    const auto draws = Draws(*copy);
    ASSERT_EQ(draws.size(), 3u);
    const BlitMemory& m = copy->areas.Memory();
    for (std::uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // A draw owns 128 bytes of surface states, split into two of 64, and 32 bytes of binding
        // table. For slice 2 the entries point at offsets 256 and 320 and the table lies at offset
        // 64.
        EXPECT_EQ(copy->BindingEntry(i, 0), static_cast<std::uint32_t>(m.surfaceStates.address + 128 * i));
        EXPECT_EQ(copy->BindingEntry(i, 1), static_cast<std::uint32_t>(m.surfaceStates.address + 128 * i + 64));
        EXPECT_EQ(draws[i][0].dwords[1], static_cast<std::uint32_t>(m.bindingTables.address + 32 * i));
        EXPECT_EQ(Field(copy->Destination(i), F::FirstArraySlice), i);
        EXPECT_EQ(Field(copy->Source(i), F::FirstArraySlice), i);
        EXPECT_EQ(Field(copy->Source(i), F::ViewExtent), 2u);
        EXPECT_EQ(VertexAddress(draws[i]), m.vertexData.address) << "one vertex record for all";
        EXPECT_EQ(draws[i][2].dwords[1], 0x4010u) << "no address-type bit";
    }
    // The destination layout whole, the texture coordinates equal to the positions, q = 1.
    EXPECT_EQ(copy->Vertex(0, 0), Floats({256, 128, 1, 1, 256, 128, 0, 1}));
    EXPECT_EQ(copy->Vertex(0, 1), Floats({0, 128, 1, 1, 0, 128, 0, 1}));
    EXPECT_EQ(copy->Vertex(0, 2), Floats({0, 0, 1, 1, 0, 0, 0, 1}));
    const auto pixel = copy->areas.PiecePackets(1);
    EXPECT_EQ(pixel[5].dwords[3] >> 31, 1u) << "kept for a whole subresource without an auxiliary address";
    const auto dynamic = copy->areas.ReadDwords(BlitAreas::DynamicState);
    EXPECT_EQ(std::bit_cast<float>(dynamic[45]), 256.0f);
    EXPECT_EQ(copy->areas.PieceNames(3), (std::vector<std::string_view>{"VfStatistics"}));

    // A second resolve of the process does not ask for the vertex cache policy again.
    const auto second = Record();
    // The fixture's client starts anew with each test while the policy is kept for the process, so
    // a count of 1 needs this test to make the first resolve of the process.
    std::size_t asked = 0;
    for (const std::uint32_t usage : client.usagesAsked) {
        asked += usage == 0x49 ? 1 : 0;
    }
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(client.addressTypeQueries.size(), 2u) << "the address type is asked once a call";
}

TEST_F(Resolve, AnAuxiliaryAddressClearsTheFirstKernelBit)
{
    op.srcAux = src.get();
    // No regions are set, and without this address the bit is 1 for such a resolve, so the address
    // alone accounts for the 0. The auxiliary mode goes to the source surface and the
    // destination's stays 0.
    op.srcAuxAddress = 0x0000400000000000ull;
    op.srcAuxMode = 1;
    const auto copy = Record();
    EXPECT_EQ(copy->areas.PiecePackets(1)[5].dwords[3] >> 31, 0u);
    EXPECT_EQ(Field(copy->Source(0), F::AuxMode), 1u);
    EXPECT_EQ(Field(copy->Destination(0), F::AuxMode), 0u);
}

TEST_F(Resolve, TwoRegionsUseTheirOwnSlicesAndVertexRecords)
{
    ResolveRegion a{}, b{};
    a.sliceCount = 2;
    a.srcArrayIndex = 1;
    a.dstArrayIndex = 4;
    a.width = 8;
    a.height = 8;
    b.sliceCount = 1;
    b.srcArrayIndex = 5;
    b.dstArrayIndex = 0;
    b.dstX = 16;
    b.width = 4;
    b.height = 4;
    Regions({a, b});
    const auto copy = Record();
    const auto draws = Draws(*copy);
    ASSERT_EQ(draws.size(), 3u);
    const std::uint64_t vertices = copy->areas.Memory().vertexData.address;
    // Region a spans two slices, so its second draw steps both sides by one: source 1 to 2,
    // destination 4 to 5. Region b starts from its own indices, and its vertices lie one 96-byte
    // record further.
    const std::uint32_t srcSlices[] = {1, 2, 5};
    const std::uint32_t dstSlices[] = {4, 5, 0};
    const std::uint64_t records[] = {vertices, vertices, vertices + 96};
    for (unsigned k = 0; k < 3; ++k) {
        EXPECT_EQ(Field(copy->Source(k), F::FirstArraySlice), srcSlices[k]) << k;
        EXPECT_EQ(Field(copy->Destination(k), F::FirstArraySlice), dstSlices[k]) << k;
        EXPECT_EQ(VertexAddress(draws[k]), records[k]) << k;
    }
    // The first index of Vertex is the record and so the region, not the draw: the right edge of b
    // is 16 + 4 = 20.
    EXPECT_EQ(copy->Vertex(1, 0)[0], 20.0f);
}

TEST_F(Resolve, DispatchWidthOfTheKernelRecord)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{43, 0x4}, {41, 0x2}, {40, 0x1}};
    CopySpaceBlock block = Size();
    block.kernelCodeBytes = 0;   // the kernels' code sizes differ
    for (const auto& [kernel, bit] : cases) {
        test::RecordedCopy copy(kmd, block);
        BlitMemory memory = copy.areas.Memory();
        memory.kernelId = kernel;
        ASSERT_EQ(EncodeResolveKernel(op, memory, client), 1u);
        EXPECT_EQ(copy.areas.PiecePackets(1)[5].dwords[6] & 0x7, bit) << kernel;
    }
}

TEST_F(Resolve, OptionalAreasMayBeLeftOutRequiredOnesMayNot)
{
    CopySpaceBlock block = Size();
    block.stateCommandBytes = 0;
    block.tailCommandBytes = 0;
    block.dynamicStateBytes = 0;
    block.kernelCodeBytes = 0;
    {
        test::RecordedCopy copy(kmd, block);
        EXPECT_EQ(EncodeResolveEntry(op, copy.areas.Memory(), client), 1u);
        EXPECT_EQ(copy.areas.DamagedGuards(), "none");
        EXPECT_EQ(Draws(copy).size(), 1u);
        EXPECT_EQ(copy.areas.PiecePackets(1).size(), 7u);
    }

    std::vector<test::MissingArea> cases(std::begin(test::kMissingKernelDrawAreas), std::end(test::kMissingKernelDrawAreas));
    cases.push_back({"a kernel id without a record", [](BlitMemory& m) { m.kernelId = 5; }});
    const CopySpaceBlock full = Size();
    for (const test::MissingArea& c : cases) {
        test::RecordedCopy copy(kmd, full);
        BlitMemory memory = copy.areas.Memory();
        c.drop(memory);
        EXPECT_EQ(EncodeResolveEntry(op, memory, client), 0u) << c.what;
        // The first element of both areas still holds the fill value, so the encoder must check
        // its memory before it writes there; a check made halfway would leave part of a draw
        // behind.
        EXPECT_EQ(copy.areas.Read(BlitAreas::CommandPieces)[0], BlitAreas::kFill) << c.what;
        EXPECT_EQ(copy.areas.Read(BlitAreas::VertexData)[0], BlitAreas::kFill) << c.what;
    }
}

TEST_F(Resolve, ABlockWithoutRegionsIsOneRegionWhateverItsCount)
{
    // The command list passes 0 without regions; a count left behind must not draw the array again.
    src->Set(ResourceInfo::kOffArraySize, 2u);
    // hasRegions is not set, so the count must be ignored. Multiplying by it would give 3 * 2 = 6
    // draws instead of 2.
    op.regionCount = 3;
    const auto copy = Record();
    EXPECT_EQ(Draws(*copy).size(), 2u);
}

// First resolves on several threads at once: each records the same draws with the one vertex-buffer
// cache policy, asked once.
TEST_F(Resolve, FirstResolvesOnSeveralThreadsAskOnce)
{
    constexpr unsigned kThreads = 4;
    src->Set(ResourceInfo::kOffArraySize, 2u);
    const CopySpaceBlock block = Size();
    // A thread writes to its own lane, while op and what it points to are shared and must only be
    // read during the encoding.
    struct Lane {
        test::BlitLayoutClient client;
        std::unique_ptr<test::RecordedCopy> copy;
        std::uint32_t result = 0;
    };
    // Sized once and not resized later, since the threads hold references to the elements. The
    // recorded copies are made before the first thread starts.
    std::vector<Lane> lanes(kThreads);
    for (Lane& lane : lanes) {
        lane.copy = std::make_unique<test::RecordedCopy>(kmd, block);
    }
    std::vector<std::thread> threads;
    for (Lane& lane : lanes) {
        threads.emplace_back([&] { lane.result = EncodeResolveKernel(op, lane.copy->areas.Memory(), lane.client); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    std::size_t asked = 0;
    for (const Lane& lane : lanes) {
        EXPECT_EQ(lane.result, 1u);
        asked += lane.client.usagesAsked.size();
        const auto draws = Draws(*lane.copy);
        ASSERT_EQ(draws.size(), 2u);
        // The policy sits in bits 16 to 22 of the vertex buffer packet. Lanes whose client was not
        // asked must carry it too, so they have to wait for the answer rather than record a
        // default.
        EXPECT_EQ(draws[1][3].dwords[1] >> 16 & 0x7F, lane.client.usagePolicy);
        EXPECT_EQ(lane.copy->areas.DamagedGuards(), "none");
    }
    EXPECT_EQ(asked, 1u);
}

TEST_F(Resolve, MissingOperandsRecordNothing)
{
    op.srcFormat = nullptr;
    CopySpaceBlock block{};
    block.dispatchWidth = 2;
    // Here the calculator returns 0, unlike for the unknown sample count, which returns 1 with
    // zero sizes.
    EXPECT_EQ(CalcResolveKernelSize(op, block), 0u);
    EXPECT_EQ(block.drawCommandBytes, 0u);
    op.srcFormat = &format;
    op.hasRegions = 1;
    op.regionCount = 1;
    op.regions = nullptr;
    EXPECT_EQ(CalcResolveKernelSize(op, block), 0u);
}

}  // namespace

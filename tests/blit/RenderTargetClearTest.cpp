/*
 * Runs the two ways of clearing a render target, one without a kernel and one with a pixel kernel,
 * and inspects the commands and data they produce. Both work in two steps: a Calc function fills a
 * CopySpaceBlock with the byte counts needed, then an Encode function writes into a BlitMemory.
 * ClearRun takes the two steps as callbacks and keeps the block, the written areas and the layout
 * client. Command pieces 0 to 3 are the state, pixel, draw and tail commands. The cache policy
 * answer is shared by the whole process, which the last two tests examine.
 */
#include "ClearRun.h"

#include "blit/BlitKernelTable.h"
#include "blit/Operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <latch>
#include <thread>

namespace {

using namespace VANTO;
using test::AsFloat;
using test::Bits;
using test::BlitAreas;
using test::ClearRun;
namespace F = SurfaceFields;

// Addresses for the two helpers below. They are only compared with the addresses found in packets,
// so distinct high parts make a mix-up visible.
constexpr std::uint64_t kClearColorRecord = 0x0000300000000040ull;
constexpr std::uint64_t kHeapBase = 0x0000400000000000ull;
// The colour 1, 0.5, 0, 1 as float bit patterns, so that it can be compared byte for byte.
const std::uint32_t kColour[4] = {0x3F800000, 0x3F000000, 0, 0x3F800000};

// The op keeps a pointer to the view, so the view has to outlive it. An address of 0 means that
// there is no clear-colour record to write.
WholeRenderTargetClearOp WholeOp(const SurfaceState& view, std::uint64_t clearColorAddress)
{
    WholeRenderTargetClearOp op;
    op.rasterModeIndex = 5;
    op.surfaceState = &view;
    op.clearColorAddress = clearColorAddress;
    std::memcpy(op.clearColor, kColour, sizeof kColour);
    return op;
}

// The view and the rectangles are held by pointer and must outlive the op. No rectangles means the
// whole level. The predicate is set here and not in WholeOp, and the tests find the difference in
// bit 8 of the Primitive packet.
RenderTargetClearOp KernelOp(const SurfaceState& view, const BlitRect* rects = nullptr, std::uint32_t count = 0,
                             std::uint64_t clearColorAddress = 0)
{
    RenderTargetClearOp op;
    op.predicate = 1;
    op.rasterModeIndex = 5;
    std::memcpy(op.clearColor, kColour, sizeof kColour);
    op.clearColorAddress = clearColorAddress;
    op.surfaceStateBase = kHeapBase;
    op.rectCount = count;
    op.rects = rects;
    op.surfaceState = &view;
    return op;
}

// The last argument is the kernel class. It is 0 because this clear runs no kernel, and its block
// must come back with kernel id 0 and no code bytes.
void RunWhole(ClearRun& run, const WholeRenderTargetClearOp& op)
{
    run.Run([&](CopySpaceBlock& b) { return CalcWholeRenderTargetClearSize(op, b); },
            [&](const BlitMemory& m, LayoutClient& c) { return EncodeWholeRenderTargetClear(op, m, c); }, 0);
}

void RunKernel(ClearRun& run, const RenderTargetClearOp& op, std::uint32_t kernelClass = 2)
{
    run.Run([&](CopySpaceBlock& b) { return CalcRenderTargetClearKernelSize(op, b); },
            [&](const BlitMemory& m, LayoutClient& c) { return EncodeRenderTargetClearKernel(op, m, c); },
            kernelClass);
}

// A 2D array of 8 slices, the view slices 1 to 6.
SurfaceState SixSliceArray(std::uint32_t tileMode = 0)
{
    return test::TextureSurface({.width = 1000, .height = 100, .depth = 8, .firstSlice = 1, .slices = 6,
                                 .tileMode = tileMode, .mip = 0});
}

TEST(WholeRenderTargetClear, SizesPerSliceAndNoKernel)
{
    const SurfaceState view = SixSliceArray();
    ClearRun run;
    RunWhole(run, WholeOp(view, kClearColorRecord));
    ASSERT_EQ(run.sized, 1u);
    const CopySpaceBlock& b = run.block;
    EXPECT_EQ(b.stateCommandBytes, 796u);
    EXPECT_EQ(b.pixelCommandBytes, 124u);
    // The counts scale with the six slices: 44 command bytes each for the draw, a 32-byte binding
    // table, a 64-byte surface state and 48 bytes of vertices.
    EXPECT_EQ(b.drawCommandBytes, 264u);
    EXPECT_EQ(b.tailCommandBytes, 28u);
    EXPECT_EQ(b.bindingTableBytes, 192u);
    EXPECT_EQ(b.dynamicStateBytes, 256u);
    EXPECT_EQ(b.surfaceStateBytes, 384u);
    EXPECT_EQ(b.vertexDataBytes, 288u);
    EXPECT_EQ(b.kernelCodeBytes, 0u);
    EXPECT_EQ(b.kernelId, 0u);
    ASSERT_EQ(run.encoded, 1u);
    const BlitAreas& areas = *run.areas;
    EXPECT_EQ(areas.DamagedGuards(), "none");

    // One surface state, binding table and draw per slice.
    const auto states = test::WrittenSurfaceStates(areas);
    const auto tables = areas.ReadDwords(BlitAreas::BindingTables);
    // The argument is the number of packets that make up one draw: here the binding table pointer,
    // the topology and the primitive.
    const auto draws = run.Draws(3);
    ASSERT_EQ(draws.size(), 6u);
    for (std::uint32_t i = 0; i < 6; ++i) {
        // Every slice is cleared through a surface state of its own, which names that slice as its
        // first.
        EXPECT_EQ(GetSurfaceField(states[i], F::FirstArraySlice), 1 + i);
        EXPECT_EQ(GetSurfaceField(states[i], F::ViewExtent), 7u) << "a 2D array takes its depth field";
        // The clear colour is patched into dwords 12 to 15, while the first four dwords stay as in
        // the view.
        EXPECT_EQ(std::memcmp(&states[i].dw[12], kColour, sizeof kColour), 0);
        EXPECT_EQ(std::memcmp(&states[i].dw[0], &view.dw[0], 16), 0);
        // Binding tables are 8 dwords apart, and the first entry of each points at the surface
        // state of the same slice.
        EXPECT_EQ(tables[8 * i], run.SurfaceStateOffset(i));
        EXPECT_EQ(draws[i][0].Name(), "StageTablesPixel");
        // The packet holds bits 5 to 15 of the offset, so the field is shifted back; this needs
        // tables aligned to 32 bytes.
        EXPECT_EQ(Bits(draws[i][0].dwords[1], 15, 5) << 5, run.BindingTableOffset(i));
        EXPECT_EQ(draws[i][1].Name(), "VfTopology");
        EXPECT_EQ(draws[i][2].Name(), "Primitive");
        EXPECT_EQ(Bits(draws[i][2].dwords[0], 8, 8), 0u);
        EXPECT_EQ(draws[i][2].dwords[2], 3u);
    }
    EXPECT_EQ(areas.PieceNames(3), (std::vector<std::string_view>{"Flush", "VfStatistics"}));
    EXPECT_EQ(areas.PiecePackets(3)[1].dwords[0], 0x680B0001u);
    const auto raster = test::PacketsNamed(areas, 0, "Raster");
    ASSERT_EQ(raster.size(), 1u);
    EXPECT_EQ(Bits(raster[0].dwords[1], 23, 22), 2u);
    const auto dynamic = areas.ReadDwords(BlitAreas::DynamicState);
    EXPECT_EQ(AsFloat(dynamic[45]), 1000.0f);
    EXPECT_EQ(AsFloat(dynamic[47]), 100.0f);
}

TEST(WholeRenderTargetClear, WritesTheClearColourRecordAndOneScaledRectangle)
{
    const SurfaceState view = SixSliceArray(3);
    ClearRun run;
    RunWhole(run, WholeOp(view, kClearColorRecord));
    ASSERT_EQ(run.encoded, 1u);
    const BlitAreas& areas = *run.areas;
    const BlitMemory& m = areas.Memory();
    EXPECT_EQ(areas.PieceNames(1),
              (std::vector<std::string_view>{"ScissorStatePointers", "SfClipViewportPointers", "CcViewportPointers",
                                             "BlendStatePointers", "ColorCalcStatePointers", "Multisample",
                                             "VertexBuffers", "MemoryWrite", "MemoryWrite"}));
    const auto pixel = areas.PiecePackets(1);
    EXPECT_EQ(pixel[0].dwords[1], static_cast<std::uint32_t>(m.dynamicState.address + 96));
    const auto& vb = pixel[6];
    // A stride of 16 bytes and a size of 48 make three vertices. All slices draw this one
    // rectangle, although space for six was reserved.
    EXPECT_EQ(Bits(vb.dwords[1], 11, 0), 16u);
    EXPECT_EQ(Bits(vb.dwords[1], 22, 16), run.client.usagePolicy);
    EXPECT_EQ(test::PacketAddress(vb, 2, ~0u), m.vertexData.address);
    EXPECT_EQ(vb.dwords[4], 48u);
    // The record at the clear-colour address: the marker, then the view's DW0 and the colour.
    const auto& marker = pixel[7];
    EXPECT_EQ(test::PacketAddress(marker, 1, ~0x3u), kClearColorRecord);
    EXPECT_EQ(marker.dwords[3], 0xFEEDCAFEu);
    EXPECT_EQ(marker.dwords[4], 0u);
    const auto& record = pixel[8];
    // The marker fills the first 8 bytes of the record. The view's first dword and a zero follow,
    // which puts the colour at byte 16, where the kernel clear reads it.
    EXPECT_EQ(test::PacketAddress(record, 1, ~0x3u), kClearColorRecord + 8);
    EXPECT_EQ(record.dwords[3], view.dw[0]);
    EXPECT_EQ(record.dwords[4], 0u);
    EXPECT_EQ(std::memcmp(&record.dwords[5], kColour, sizeof kColour), 0);

    // 1000 x 100 single-sampled at 32 bits an element, scaled down once for the whole clear.
    const auto vertices = areas.ReadDwords(BlitAreas::VertexData);
    // Three vertices of four floats: the corners (16, 4), (0, 4) and (0, 0), each followed by 1,
    // 1. The fourth corner of the rectangle follows from these.
    const float want[12] = {16, 4, 1, 1, 0, 4, 1, 1, 0, 0, 1, 1};
    for (unsigned i = 0; i < 12; ++i) {
        EXPECT_EQ(AsFloat(vertices[i]), want[i]) << i;
    }

    // Without a clear-colour record the stores are no-ops.
    RunWhole(run, WholeOp(view, 0));
    ASSERT_EQ(run.encoded, 1u);
    EXPECT_EQ(run.areas->PieceNames(1),
              (std::vector<std::string_view>{"ScissorStatePointers", "SfClipViewportPointers", "CcViewportPointers",
                                             "BlendStatePointers", "ColorCalcStatePointers", "Multisample",
                                             "VertexBuffers"}));
    const auto commands = run.areas->ReadDwords(BlitAreas::CommandPieces);
    // The pixel commands start after 796 bytes of state commands. Their 124 bytes are 31 dwords:
    // 17 for the packets listed above, then 5 for the marker and 9 for the record. The space stays
    // reserved without a record, so those 14 dwords have to be zero.
    const std::uint32_t* stores = commands.data() + 796 / 4 + 17;
    EXPECT_TRUE(std::all_of(stores, stores + 14, [](std::uint32_t w) { return w == 0; }));
}

TEST(WholeRenderTargetClear, A3DViewNamesTheSlicesLeft)
{
    const SurfaceState view =
        test::TextureSurface({.type = SurfaceType::ThreeD, .depth = 8, .firstSlice = 2, .slices = 4});
    ClearRun run;
    RunWhole(run, WholeOp(view, 0));
    const auto states = test::WrittenSurfaceStates(*run.areas);
    ASSERT_EQ(states.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(GetSurfaceField(states[i], F::FirstArraySlice), 2 + i);
        // The extent is the number of slices left minus one, 3, 2, 1, 0, so that no state reaches
        // past the view's last slice. The 2D array above keeps 7 for each slice.
        EXPECT_EQ(GetSurfaceField(states[i], F::ViewExtent), 3 - i);
    }
}

TEST(RenderTargetClearKernel, EmptyRectanglesAreNotDrawn)
{
    const SurfaceState view = SixSliceArray();
    // The middle rectangle has left equal to right, so it is empty and must take no vertex space
    // and no vertices.
    const BlitRect rects[] = {{0, 0, 10, 10}, {5, 5, 5, 20}, {20, 30, 40, 50}};
    ClearRun run;
    RunKernel(run, KernelOp(view, rects, 3));
    ASSERT_EQ(run.sized, 1u);
    const CopySpaceBlock& b = run.block;
    EXPECT_EQ(b.stateCommandBytes, 792u);
    EXPECT_EQ(b.pixelCommandBytes, 96u);
    // The 144 bytes for a slice are four 20-byte colour copies, a 20-byte vertex buffer packet and
    // the 44 bytes of the draw itself. The copies are counted even when there is no clear-colour
    // record.
    EXPECT_EQ(b.drawCommandBytes, 6 * 144u);
    EXPECT_EQ(b.tailCommandBytes, 4u);
    EXPECT_EQ(b.bindingTableBytes, 6 * 32u);
    EXPECT_EQ(b.surfaceStateBytes, 6 * 64u);
    // Two rectangles of 96 bytes, each three vertices of 32 bytes. Vertices are shared by all
    // slices, so the count is not multiplied by six.
    EXPECT_EQ(b.vertexDataBytes, 192u);
    EXPECT_EQ(b.kernelId, 4u);
    ASSERT_EQ(run.encoded, 1u);
    const BlitAreas& areas = *run.areas;
    const BlitMemory& m = areas.Memory();
    EXPECT_EQ(areas.DamagedGuards(), "none");

    const auto draws = run.Draws(4);
    ASSERT_EQ(draws.size(), 6u);
    const auto states = test::WrittenSurfaceStates(areas);
    for (std::uint32_t i = 0; i < 6; ++i) {
        const auto& d = draws[i];
        EXPECT_EQ(d[0].Name(), "VertexBuffers") << "no clear-colour record: the copies are no-ops";
        EXPECT_EQ(Bits(d[0].dwords[1], 22, 16), run.client.usagePolicy);
        EXPECT_EQ(test::PacketAddress(d[0], 2, ~0u), m.vertexData.address);
        EXPECT_EQ(d[0].dwords[4], 192u);
        EXPECT_EQ(Bits(d[1].dwords[1], 15, 5) << 5, run.BindingTableOffset(i));
        EXPECT_EQ(d[3].Name(), "Primitive");
        // Set because KernelOp asks for predication.
        EXPECT_EQ(Bits(d[3].dwords[0], 8, 8), 1u);
        EXPECT_EQ(d[3].dwords[2], 6u) << "two rectangles, every slice";
        EXPECT_EQ(GetSurfaceField(states[i], F::FirstArraySlice), 1 + i);
        // The kernel takes its colour from the vertices, so the surface state keeps the view's own
        // colour dwords.
        EXPECT_EQ(std::memcmp(&states[i].dw[12], &view.dw[12], 16), 0) << "no colour patch";
    }
    // Both rectangles carry the clear colour.
    const auto vertices = areas.ReadDwords(BlitAreas::VertexData);
    // The second rectangle kept starts at dword 24, and its third vertex 16 dwords further on
    // holds the top-left corner (20, 30). The colour starts four dwords into a vertex.
    EXPECT_EQ(AsFloat(vertices[24 + 16]), 20.0f);
    EXPECT_EQ(AsFloat(vertices[24 + 17]), 30.0f);
    EXPECT_EQ(std::memcmp(&vertices[24 + 4], kColour, sizeof kColour), 0);
    EXPECT_EQ(areas.PiecePackets(3)[0].dwords[0], 0x680B0001u);

    // The pixel stage runs the kernel.
    const auto pixel = areas.PiecePackets(1);
    ASSERT_EQ(pixel[5].Name(), "PixelShader");
    EXPECT_EQ(test::PacketAddress(pixel[5], 1, ~0x3Fu), m.kernelCode.address);
    EXPECT_EQ(pixel[5].dwords[6], 0x1F800002u);
    EXPECT_EQ(Bits(pixel[5].dwords[7], 22, 16), FindBlitKernel(4)->grfStart);
    const auto raster = test::PacketsNamed(areas, 0, "Raster");
    ASSERT_EQ(raster.size(), 1u);
    EXPECT_EQ(Bits(raster[0].dwords[1], 23, 22), 2u);
}

TEST(RenderTargetClearKernel, KernelByClassAndTiling)
{
    const struct {
        std::uint32_t kernelClass, tileMode, kernel;
    } cases[] = {{2, 0, 4}, {2, 3, 1}, {1, 0, 6}, {3, 0, 3}, {5, 2, 1}};
    // The kernel depends on both inputs: the tiled views here use kernel 1 for class 2 and class 5
    // alike, while linear views get a kernel for their class.
    for (const auto& c : cases) {
        const SurfaceState view = test::TextureSurface({.tileMode = c.tileMode});
        ClearRun run;
        RunKernel(run, KernelOp(view), c.kernelClass);
        EXPECT_EQ(run.block.kernelId, c.kernel) << c.kernelClass << " " << c.tileMode;
        EXPECT_EQ(run.block.kernelCodeBytes, BlitKernelCodeSize(c.kernel));
        EXPECT_EQ(run.block.vertexDataBytes, 96u) << "no rectangles: the whole level";
        ASSERT_EQ(run.encoded, 1u);
        // The code must arrive in the kernel area byte for byte as the kernel table holds it.
        const auto code = run.areas->Read(BlitAreas::KernelCode);
        EXPECT_EQ(std::memcmp(code.data(), FindBlitKernel(c.kernel)->code, code.size()), 0);
    }
}

TEST(RenderTargetClearKernel, CopiesTheResourcesClearColourIntoEachSlice)
{
    const SurfaceState view = test::TextureSurface({.depth = 4, .slices = 2});
    ClearRun run;
    RunKernel(run, KernelOp(view, nullptr, 0, kClearColorRecord));
    ASSERT_EQ(run.encoded, 1u);
    // With a record, the four copies come in front of the four draw packets, so a draw has eight.
    const auto draws = run.Draws(8);
    ASSERT_EQ(draws.size(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) {
        for (std::uint32_t c = 0; c < 4; ++c) {
            const auto& copy = draws[i][c];
            EXPECT_EQ(copy.Name(), "MemoryCopy");
            // The destination is dwords 12 to 15 of the slice's surface state, byte 48 onwards,
            // addressed from the op's surface state base. The source is the colour at byte 16 of
            // the record, one dword for each copy.
            EXPECT_EQ(test::PacketAddress(copy, 1, ~0x3u), kHeapBase + run.SurfaceStateOffset(i) + 48 + 4 * c);
            EXPECT_EQ(test::PacketAddress(copy, 3, ~0x3u), kClearColorRecord + 16 + 4 * c);
        }
    }
}

TEST(RenderTargetClearKernel, A3DViewNamesTheSlicesLeft)
{
    const SurfaceState view =
        test::TextureSurface({.type = SurfaceType::ThreeD, .depth = 8, .firstSlice = 2, .slices = 4});
    ClearRun run;
    RunKernel(run, KernelOp(view));
    const auto states = test::WrittenSurfaceStates(*run.areas);
    ASSERT_EQ(states.size(), 4u);
    const std::uint32_t extents[] = {3, 2, 1, 0};
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(GetSurfaceField(states[i], F::FirstArraySlice), 2 + i);
        EXPECT_EQ(GetSurfaceField(states[i], F::ViewExtent), extents[i]);
    }
}

TEST(RenderTargetClear, WithoutASurfaceStateNothingIsRecorded)
{
    ClearRun run;
    const SurfaceState view = SixSliceArray();
    WholeRenderTargetClearOp whole = WholeOp(view, kClearColorRecord);
    RenderTargetClearOp kernel = KernelOp(view);
    RunWhole(run, whole);
    // Memory from a complete clear, so that the refusals below can only come from what the op or
    // the kernel id lacks, not from missing space.
    const BlitMemory full = run.areas->Memory();
    whole.surfaceState = nullptr;
    kernel.surfaceState = nullptr;
    CopySpaceBlock block{};
    block.dispatchWidth = 2;
    EXPECT_EQ(CalcWholeRenderTargetClearSize(whole, block), 0u);
    EXPECT_EQ(CalcRenderTargetClearKernelSize(kernel, block), 0u);
    EXPECT_EQ(block.stateCommandBytes, 0u);
    EXPECT_EQ(block.drawCommandBytes, 0u);
    // A snapshot of the commands already written: a refused encode must leave them unchanged as
    // well as return 0.
    const auto before = run.areas->ReadDwords(BlitAreas::CommandPieces);
    EXPECT_EQ(EncodeWholeRenderTargetClear(whole, full, run.client), 0u);
    EXPECT_EQ(EncodeRenderTargetClearKernel(kernel, full, run.client), 0u);
    EXPECT_EQ(run.areas->ReadDwords(BlitAreas::CommandPieces), before);

    // A kernel id without a record: the kernel clear has no kernel to run.
    kernel.surfaceState = &view;
    BlitMemory noKernel = full;
    noKernel.kernelId = 5;
    EXPECT_EQ(EncodeRenderTargetClearKernel(kernel, noKernel, run.client), 0u);
    EXPECT_EQ(run.areas->ReadDwords(BlitAreas::CommandPieces), before);
}

TEST(Clears, AskTheCachePolicyOncePerProcess)
{
    const SurfaceState target = SixSliceArray();
    const SurfaceState buffer = test::BufferSurface(0x0D8, 100, 4, 0x1000);
    ClearRun first;
    // The two clients give different answers, so the value found in a packet tells which of them
    // was asked.
    first.client.usagePolicy = 0x2B;
    RunKernel(first, KernelOp(target));
    ClearRun second;
    second.client.usagePolicy = 0x11;
    RunWhole(second, WholeOp(target, 0));
    UavClearDescription uav;
    uav.surfaceState = &buffer;
    const std::uint32_t values[4] = {};
    second.Run([&](CopySpaceBlock& b) { return CalcUavClearSize(uav, b); },
               [&](const BlitMemory& m, LayoutClient& c) { return EncodeUavClearUint(uav, values, m, c); });
    ASSERT_EQ(second.encoded, 1u);
    // This needs the process-wide answer to be still unset when the test starts: the first clear
    // asks for usage 73, and the second client is then not asked at all.
    EXPECT_EQ(first.client.usagesAsked, std::vector<std::uint32_t>{73});
    EXPECT_TRUE(second.client.usagesAsked.empty());
    // The value asked first is the one every later clear writes.
    const auto draws = second.Draws(6);
    ASSERT_EQ(draws.size(), 1u);
    // The UAV clear ran with the second client, yet its packet holds the first one's 0x2B. The
    // answer is therefore shared between kinds of clear as well.
    EXPECT_EQ(Bits(draws[0][2].dwords[1], 22, 16), 0x2Bu);
}

TEST(Clears, FirstClearsOnSeveralThreadsShareOneAsk)
{
    // Command lists record on threads of their own: clears that start at once ask the layout
    // client once between them, and every draw writes that one answer.
    constexpr unsigned kThreads = 8;
    const SurfaceState target = SixSliceArray();
    std::vector<std::unique_ptr<ClearRun>> runs;
    for (unsigned t = 0; t < kThreads; ++t) {
        runs.push_back(std::make_unique<ClearRun>());
        // A different answer for each thread makes the one that asked recognisable. The values
        // 0x40 to 0x47 fit the seven-bit field read back below.
        runs.back()->client.usagePolicy = 0x40 + t;
    }
    // Holds every thread until all eight have arrived, so that their first clears overlap.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop moves on while the threads run. Each
        // thread uses its own ClearRun, so the cached policy is what the clears have in common.
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Even threads run the kernel clear and odd ones the whole-view clear, so both paths
            // compete for the one ask.
            if (t % 2 == 0) {
                RunKernel(*runs[t], KernelOp(target));
            } else {
                RunWhole(*runs[t], WholeOp(target, 0));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The clients are read only after the joins, so no thread can still be changing them. With
    // exactly one ask, asked holds the policy of the client that answered.
    std::size_t asks = 0;
    std::uint32_t asked = 0;
    for (const auto& run : runs) {
        asks += run->client.usagesAsked.size();
        if (!run->client.usagesAsked.empty()) {
            asked = run->client.usagePolicy;
        }
    }
    ASSERT_EQ(asks, 1u);
    for (unsigned t = 0; t < kThreads; ++t) {
        ASSERT_EQ(runs[t]->encoded, 1u) << t;
        // The kernel clear's per-slice vertex buffers, or the whole-view clear's one.
        const auto vb = test::PacketsNamed(*runs[t]->areas, t % 2 == 0 ? 2 : 1, "VertexBuffers");
        ASSERT_FALSE(vb.empty()) << t;
        // Every run has to carry the shared answer, including the seven whose own client would
        // have given another.
        EXPECT_EQ(Bits(vb[0].dwords[1], 22, 16), asked) << t;
    }
}

}  // namespace

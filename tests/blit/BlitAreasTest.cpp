// The fixture every blit test records into: areas as the command list reserves them.
#include "BlitAreas.h"

#include "blit/BlitTemplates.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace VANTO;
using test::BlitAreas;

// Lays out areas from space blocks of known sizes, then compares the memory record, the GPU
// addresses, the decoded packets and the guard report with values worked out by hand. CopyBlock
// gives each area and command piece a nonzero size, for the tests that need them all present; the
// others set a few sizes and rely on zero meaning not reserved. Each test makes its own fake
// driver first, because BlitAreas keeps a reference to it.
CopySpaceBlock CopyBlock()
{
    CopySpaceBlock b{};
    b.stateCommandBytes = 720;
    b.pixelCommandBytes = 160;
    b.drawCommandBytes = 64;
    b.tailCommandBytes = 4;
    b.bindingTableBytes = 32;
    b.dynamicStateBytes = 256;
    b.surfaceStateBytes = 128;
    b.vertexDataBytes = 96;
    b.kernelCodeBytes = 64;
    b.kernelId = 11;
    return b;
}

TEST(BlitAreas, PiecesFollowOneAnotherAndAreasAreApart)
{
    platform::runtime::FakeKernelDriver kmd;
    const BlitAreas areas(kmd, CopyBlock());
    const BlitMemory& m = areas.Memory();
    EXPECT_EQ(m.kernelId, 11u);
    EXPECT_EQ(m.commandPieces[1], m.commandPieces[0] + 720);
    EXPECT_EQ(m.commandPieces[2], m.commandPieces[1] + 160);
    EXPECT_EQ(m.commandPieces[3], m.commandPieces[2] + 64);
    // 720 + 160 + 64 = 944: the GPU addresses advance by the same piece sizes as the CPU pointers.
    EXPECT_EQ(areas.PieceAddress(3), areas.PieceAddress(0) + 944);
    // Surface states and binding tables are heap offsets; the others GPU addresses.
    EXPECT_EQ(m.surfaceStates.address, areas.GpuAddress(BlitAreas::SurfaceStates) - areas.Base());
    EXPECT_EQ(m.bindingTables.address, areas.GpuAddress(BlitAreas::BindingTables) - areas.Base());
    EXPECT_EQ(m.dynamicState.address, areas.GpuAddress(BlitAreas::DynamicState));
    EXPECT_EQ(m.kernelCode.address % 64, 0u);
    for (const BlitArea* a : {&m.surfaceStates, &m.dynamicState, &m.vertexData, &m.kernelCode, &m.bindingTables}) {
        ASSERT_NE(a->cpu, nullptr);
        EXPECT_EQ(static_cast<std::uint8_t>(a->cpu[0]), BlitAreas::kFill);
    }
    EXPECT_EQ(areas.DamagedGuards(), "none");
    // Nothing written yet: the pieces hold fill bytes, which no packet starts with.
    EXPECT_THROW(areas.Decode(), platform::runtime::CommandStreamError);
}

TEST(BlitAreas, AreasOfNoBytesStayNull)
{
    platform::runtime::FakeKernelDriver kmd;
    CopySpaceBlock b{};
    // Reserving just the second piece shows that an empty piece ahead of it stays null and does
    // not take the address where the next one starts.
    b.pixelCommandBytes = 8;
    const BlitAreas areas(kmd, b);
    const BlitMemory& m = areas.Memory();
    EXPECT_EQ(m.commandPieces[0], nullptr);
    EXPECT_NE(m.commandPieces[1], nullptr);
    EXPECT_EQ(m.commandPieces[2], nullptr);
    EXPECT_EQ(m.commandPieces[3], nullptr);
    for (const BlitArea* a : {&m.surfaceStates, &m.dynamicState, &m.vertexData, &m.kernelCode, &m.bindingTables}) {
        EXPECT_EQ(a->cpu, nullptr);
        EXPECT_EQ(a->address, 0u);
    }

    DepthClearSpaceBlock depth{};
    depth.stateCommandBytes = 688;
    depth.vertexDataBytes = 48;
    const BlitAreas depthAreas(kmd, depth);
    // The block left dynamicStateBytes at 0, so that entry must come through as null in the
    // depth-clear record too.
    const DepthClearMemory dm = depthAreas.DepthClearMemory();
    EXPECT_NE(dm.commandPieces[0], nullptr);
    EXPECT_EQ(dm.dynamicState.cpu, nullptr);
    EXPECT_NE(dm.vertexData.cpu, nullptr);
}

TEST(BlitAreas, DecodesEachPieceAndNamesADamagedGuard)
{
    platform::runtime::FakeKernelDriver kmd;
    CommandSpaceBlock b{};
    // Sizes come from the templates, so the copies below fill their pieces exactly. A longer piece
    // would leave fill bytes that decode as no packet. Piece 2 gets no bytes and is skipped when
    // the stream runs on from piece 1 to piece 3.
    b.stateCommandBytes = HizOpPixelStageTemplate.bytes;
    b.pixelCommandBytes = HizOpDepthTemplate.bytes;
    b.tailCommandBytes = HizOpTemplate.bytes;
    BlitAreas areas(kmd, b);
    const CommandPieceMemory m = areas.PieceMemory();
    CopyTemplate(m.commandPieces[0], HizOpPixelStageTemplate);
    CopyTemplate(m.commandPieces[1], HizOpDepthTemplate);
    CopyTemplate(m.commandPieces[3], HizOpTemplate);
    using Names = std::vector<std::string_view>;
    EXPECT_EQ(areas.PieceNames(0), (Names{"Windower", "PixelShader"}));
    EXPECT_EQ(areas.PieceNames(1), (Names{"ClearParams", "HierarchicalDepthBuffer", "Multisample"}));
    EXPECT_TRUE(areas.PieceNames(2).empty());
    EXPECT_EQ(areas.PieceNames(3), (Names{"Windower", "HizOp"}));
    EXPECT_EQ(areas.Decode().packets.back().Name(), "BatchEnd");
    EXPECT_EQ(areas.DamagedGuards(), "none");

    // One byte past the batch end is the command pieces' guard.
    m.commandPieces[3][HizOpTemplate.bytes + 4] = std::byte{0};
    EXPECT_EQ(areas.DamagedGuards(), "command pieces");
}

TEST(BlitAreas, AGuardBeforeTheFirstAreaAndAfterTheLast)
{
    platform::runtime::FakeKernelDriver kmd;
    const BlitAreas areas(kmd, CopyBlock());
    // The BlitArea is copied out, but its cpu pointer still leads into the allocation, so the
    // writes below reach the real guards.
    BlitArea bindingTables = areas.Memory().bindingTables;
    BlitArea kernel = areas.Memory().kernelCode;
    bindingTables.cpu[-1] = std::byte{0};
    EXPECT_EQ(areas.DamagedGuards(), "the start");
    // Kernel code is 64 bytes long, so index 64 is the first guard byte behind it. The earlier
    // damage stays, and the report lists both places.
    kernel.cpu[64] = std::byte{0};
    EXPECT_EQ(areas.DamagedGuards(), "the start, kernel code");
}

}  // namespace

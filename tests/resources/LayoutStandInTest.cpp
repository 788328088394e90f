// The memory layer against the memory-layout library stand-in, loaded as the adapter loads it.
#include "MemoryFixture.h"

#include "entry/AdapterRecord.h"
#include "platform/runtime/AdapterInfoBlock.h"
#include "platform/siblings/ztdlmx32/LayoutStandIn.h"
#include "resources/LayoutLibrary.h"
#include "resources/LayoutObjects.h"
#include "resources/ResourceInfo.h"

#include <memory>
#include <vector>

namespace {

using namespace VANTO;
namespace layout = platform::siblings::layout;

// The view writes the defaults straight into a zeroed image of kSize bytes, and the record is then
// built from that image. The vector dies on return, so the record's constructor must take whatever
// it needs from the bytes.
std::unique_ptr<AdapterRecord> Ryl9Record()
{
    std::vector<std::uint8_t> bytes(AdapterRecord::kSize);
    platform::runtime::AdapterRecordView(bytes.data()).ApplyRyl9Defaults();
    return std::make_unique<AdapterRecord>(bytes.data());
}

class LayoutStandInTest : public test::MemoryFixture {
protected:
    // The base fixture has already wired its own fake layout client to the device when this body
    // runs. Replacing device.layoutClient here makes the pools get their layouts from the loaded
    // library instead.
    LayoutStandInTest() : record_(Ryl9Record()), library_(*record_, false) { device.layoutClient = library_.Client(); }

    LayoutRequest Buffer(std::uint64_t width, std::uint32_t usage = 42)
    {
        LayoutRequest request{};
        request.resourceType = 6;
        request.formatCode = 0x145;
        request.usageCode = usage;
        request.width = width;
        request.height = request.depth = request.arraySize = 1;
        return request;
    }

    // library_ is initialised from *record_, so record_ has to be declared first. Reverse
    // destruction then keeps the record alive until the binding is gone.
    std::unique_ptr<AdapterRecord> record_;
    LayoutLibraryBinding library_;
};

TEST_F(LayoutStandInTest, BufferLayoutsAreWholePagesWithOneMappingRange)
{
    struct Case {
        std::uint64_t width;
        std::uint32_t alignment;
        std::uint64_t size;
        bool pages64K;
    };
    // Without an alignment the width rounds up to whole 4096-byte pages: 5000 bytes take two
    // pages, 8192. With an alignment the size rounds up to that instead, so 5000 becomes 0x10000
    // and 0x10001 becomes 0x40000, and the layout reports 64 KB pages.
    for (const Case c : {Case{1, 0, 4096, false}, Case{4096, 0, 4096, false}, Case{5000, 0, 8192, false},
                         Case{5000, 0x10000, 0x10000, true}, Case{0x10001, 0x40000, 0x40000, true}}) {
        LayoutRequest request = Buffer(c.width);
        request.baseAlignment = c.alignment;
        ResourceInfo* info = CreateLayoutObject(library_.Client(), request);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetSize(1), c.size) << c.width;
        // Both 64 KB cases are already multiples of 0x10000, so this rounding leaves them alone
        // and sizes 1 and 3 agree in all five cases.
        EXPECT_EQ(info->GetSize(3), c.pages64K ? (c.size + 0xFFFF) / 0x10000 * 0x10000 : c.size);
        EXPECT_EQ(info->Uses64KPages(), c.pages64K);
        EXPECT_EQ(info->Type(), 6u);
        EXPECT_EQ(info->GetTileModeCode(), 3u);
        EXPECT_EQ(info->GetSurfaceTileMode(), 0u);
        EXPECT_EQ(info->GetMainPitchInTiles(), 0u);   // linear
        EXPECT_EQ(info->GetAuxSurfaceSize(1), 0u);
        LayoutMappingRange range{};
        range.rangeKind = 2;
        EXPECT_FALSE(info->NextMappingRange(&range));   // the only range is still a range
        EXPECT_EQ(range.size, c.size);
        LayoutDescriptionBlock block{1, 0, 0, 0};
        info->Describe(block);
        EXPECT_EQ(block.value, c.size);
        // The cache value the library answers for the usage, as the adapter reads it at open.
        EXPECT_EQ(info->GetCachePolicyBits(), layout::CacheValueFor(42) & 0xF);
        DestroyLayoutObject(library_.Client(), info);
    }
    // A width of zero yields no layout object at all, so there is nothing to destroy afterwards.
    LayoutRequest empty = Buffer(0);
    EXPECT_EQ(CreateLayoutObject(library_.Client(), empty), nullptr);
}

TEST_F(LayoutStandInTest, TextureLayoutsStackTheirMipsInPitchAlignedRows)
{
    LayoutRequest request{};
    request.resourceType = 2;
    request.formatCode = 126;   // 32 bits per element
    request.width = 100;
    request.height = 50;
    request.maxLod = 1;
    request.arraySize = 2;
    request.depth = 1;
    ResourceInfo* info = CreateLayoutObject(library_.Client(), request);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->RowPitch(), 448u);   // 400 bytes rounded up to 64
    // Each mip's height is rounded up to 4 rows before stacking: mip 0 has 50 rows and takes 52,
    // mip 1 has 25 and takes 28, so one array slice is 80 rows.
    EXPECT_EQ(info->GetQPitchRows(), 52u + 28u);
    // Two slices of 80 rows at 448 bytes are 71680 bytes, 17.5 pages, which round up to 18 pages
    // or 73728 bytes.
    EXPECT_EQ(info->GetSize(3), (448u * 80 * 2 + 4095) / 4096 * 4096);
    EXPECT_EQ(info->BitsPerElement(), 32u);
    LayoutOffsetRequest offsets{};
    offsets.requestBits = 3;
    offsets.arrayIndex = 1;
    offsets.mipLevel = 1;
    info->GetRenderOffset(&offsets);
    // Slice 1 starts at 448 * 80 = 35840, and its mip 1 lies 52 rows further, at 35840 + 23296 =
    // 59136.
    EXPECT_EQ(offsets.renderOffset, 448u * 80 + 448u * 52);
    EXPECT_EQ(offsets.lockOffset, offsets.renderOffset);
    EXPECT_EQ(info->GetStandardLayoutSize(), info->GetSize(1));
    EXPECT_EQ(info->GetHorizontalAlignmentCode(), 0u);   // 4 elements of 4 bytes
    EXPECT_EQ(info->GetVerticalAlignmentCode(), 1u);
    // maxLod is 1, so mip 3 lies past the last mip; its depth still reads as 1, not 0.
    EXPECT_EQ(info->GetMipDepth(3), 1u);
    DestroyLayoutObject(library_.Client(), info);

    // The request keeps its width of 100 and height of 50, which now count as 25 by 12.5 blocks;
    // the half block row rounds up to 13.
    request.formatCode = 320;   // 4x4 blocks of 64 bits
    request.maxLod = 0;
    request.arraySize = 1;
    info = CreateLayoutObject(library_.Client(), request);
    EXPECT_EQ(info->RowPitch(), 256u);   // 25 blocks of 8 bytes, rounded up to 64
    EXPECT_EQ(info->GetQPitchRows(), 16u);    // 13 block rows, rounded up to 4
    DestroyLayoutObject(library_.Client(), info);
}

TEST_F(LayoutStandInTest, PoolsMakeAndDestroyWholeAllocationsThroughTheLibrary)
{
    ChunkPool commands(&device, PoolWindow::FirstRange, true, nullptr);
    ChunkPool state(&device, PoolWindow::StateRange, true, nullptr);
    ChunkPool internal(&device, PoolWindow::None, false, nullptr, 21, 2);
    std::vector<BufferChunk> chunks = {commands.AcquireChunk(100), commands.AcquireChunk(9000),
                                       state.AcquireStateChunk(0x20000), internal.CreateInternalBuffer(1)};
    // Requests round up to whole pages: 100 bytes take one and 9000 take three.
    EXPECT_EQ(chunks[0].size, 4096u);
    EXPECT_EQ(chunks[1].size, 12288u);
    EXPECT_EQ(chunks[3].size, 4096u);
    for (const BufferChunk& chunk : chunks) {
        EXPECT_EQ(kmd.Allocation(chunk.allocation)->size, chunk.size);   // the kernel reads the layout's sizes
        // Filling the chunk to its last byte shows that the CPU mapping spans the whole rounded
        // size, not just the requested bytes.
        std::memset(chunk.Cpu(), 0x7E, chunk.size);
    }
    EXPECT_EQ(kmd.Live().allocations, 4u);
    // Pool chunks go back in steps: retire, rewind, then release or destroy the pool's chunks. The
    // internal buffer is released directly. Four destroy calls then match the four live
    // allocations counted above.
    commands.Retire(chunks[0]);
    commands.Retire(chunks[1]);
    state.Retire(chunks[2]);
    commands.Rewind();
    state.Rewind();
    commands.ReleaseAllChunks();
    state.Destroy2();
    internal.ReleaseBufferChunk(chunks[3], true);
    EXPECT_EQ(DestroyCalls(), 4u);
}

}  // namespace

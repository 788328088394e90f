/*
 * Checks how a command list's state buffers size, fill and change their memory chunks. The growth
 * rules are first tried alone as arithmetic. The buffers that apply them then reserve space from
 * the fixture's source, and RequestedSizes tells what they asked of it. Each buffer is attached to
 * that source before its first reservation, and contents are read back through a chunk's CPU
 * mapping.
 */
#include "CommandFixture.h"

#include "core/Exception.h"

namespace {

using namespace VANTO;

class StateBufferTest : public test::CommandFixture {
protected:
    // Buffers and nodes are locals of the test bodies and are gone by now, so the pool is
    // destroyed after its users but before the base fixture.
    void TearDown() override
    {
        pool.Destroy();
        CommandFixture::TearDown();
    }

    static std::uint32_t Dword(const CommandBufferNode& node, std::uint32_t offset)
    {
        std::uint32_t value;
        std::memcpy(&value, node.Cpu() + offset, 4);
        return value;
    }
};

// Chunk sizes each rule asks for, from the request and the size of the chunk it replaces or leaves.
TEST(GrowthRule, EveryRuleSizesItsChunksAsSpecified)
{
    struct Case {
        const GrowthRule& rule;
        std::uint32_t n;
        std::uint32_t old;
        std::uint32_t size;   // 0: no chunk can hold the request
    };
    // Three command buffer rows come to 2n + 8240, such as 2 * 100 + 8240 = 8440. The surface
    // state rows agree with doubling 69632 until the request fits: 600000 is more than 557056 and
    // gets 1114112, while a request of 1114112 itself gets 0.
    const Case cases[] = {
        {GrowthRules::kCommandBuffer, 100, 0, 8440},
        {GrowthRules::kCommandBuffer, 10, 0, 8260},
        {GrowthRules::kCommandBuffer, 100, 102400, 131072},
        {GrowthRules::kCommandBuffer, 70000, 102400, 148240},
        {GrowthRules::kCommandChunk, 10, 0, 4096},
        {GrowthRules::kDynamicStateChunk, 10, 40000, 80000},
        {GrowthRules::kStateChunk, 100000, 131072, 200000},
        {GrowthRules::kInterfaceDescriptorChunk, 64, 0, 4096},
        {GrowthRules::kInterfaceDescriptorChunk, 64, 10000, 10000},
        {GrowthRules::kInterfaceDescriptorChunk, 20000, 10000, 20000},
        {GrowthRules::kChunkRing, 16, 4096, 8192},
        {GrowthRules::kChunkRing, 5u << 20, 131072, 8388608},
        {GrowthRules::kChunkRing, 9u << 20, 131072, 0},
        {GrowthRules::kStateBuffer, 100, 0, 2048},
        {GrowthRules::kStateBuffer, 100, 4096, 4096},
        {GrowthRules::kStateBuffer, 5000, 4096, 5024},
        {GrowthRules::kSurfaceStateBuffer, 64, 0, 69632},
        {GrowthRules::kSurfaceStateBuffer, 64, 69632, 139264},
        {GrowthRules::kSurfaceStateBuffer, 600000, 69632, 1114112},
        {GrowthRules::kSurfaceStateBuffer, 1114112, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rule.NewSize(c.n, c.old), c.size) << c.rule.name << " n=" << c.n << " old=" << c.old;
    }
}

TEST_F(StateBufferTest, GrowTakesTheRecordingRuleAndZeroesTheTailItLeaves)
{
    StateBuffer buffer;
    buffer.Attach(source);
    const ReservedSpace first = buffer.Reserve(100);
    EXPECT_EQ(RequestedSizes(), std::vector<std::uint64_t>{2048});
    // Kept because Grow makes another chunk current, and the tail of this one is inspected
    // afterwards.
    CommandBufferNode* left = buffer.Current();
    std::memset(left->Cpu() + 100, 0xAB, left->Size() - 100);   // what a reused chunk may still hold
    std::memset(first.cpuAddress, 0xCD, 100);

    buffer.Grow(5000);   // max(5000 + 24, max(4096, 2048))
    EXPECT_EQ(RequestedSizes().back(), 5024u);
    EXPECT_NE(buffer.Current(), left);
    // The reservation ends at 100, a multiple of 4, so these steps cover the whole tail up to the
    // last dword at 2044.
    for (std::uint32_t at = 100; at < left->Size(); at += 4) {
        ASSERT_EQ(Dword(*left, at), 0u) << at;
    }
    EXPECT_EQ(Dword(*left, 96), 0xCDCDCDCDu);   // the recording itself is kept

    // The recording rule demands 24 bytes beyond each request.
    const std::uint32_t size = buffer.Current()->Size();
    // This request and its 24 extra bytes come to exactly the chunk's size. The 24 bytes then left
    // are one short of the 25 that Reserve(1) needs, so Count goes from 3 to 4.
    buffer.Reserve(size - 24);
    EXPECT_EQ(buffer.Count(), 3u);
    buffer.Reserve(1);
    EXPECT_EQ(buffer.Count(), 4u);
}

TEST_F(StateBufferTest, ChunkRingNeverExceedsEightMegabytes)
{
    StateBuffer ring(GrowthRules::kChunkRing);
    ring.Attach(source);
    AdvanceChunkRing(ring, 5u << 20);
    EXPECT_EQ(RequestedSizes().back(), 8388608u);
    EXPECT_EQ(ring.Current()->Size(), 8388608u);
    // No chunk under the cap could hold this: refused instead of a chunk smaller than the request.
    try {
        AdvanceChunkRing(ring, 9u << 20);
        FAIL() << "no throw";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Result(), E_OUTOFMEMORY);
    }
    EXPECT_EQ(ring.Current()->Size(), 8388608u);   // the buffer keeps its chunk
    // The refusal comes before the source is asked, so the 8388608 byte request is still the only
    // one.
    EXPECT_EQ(RequestedSizes().size(), 1u);
}

TEST_F(StateBufferTest, AlignedReservationsPadWithinTheChunkAndMoveWhenShort)
{
    StateBuffer buffer(GrowthRules::kInterfaceDescriptorChunk);
    buffer.Attach(source);
    const ReservedSpace a = buffer.ReserveAligned(68, 64);
    // The first reservation ends at 68, and the next multiple of 64 is 128.
    const ReservedSpace b = buffer.ReserveAligned(68, 64);
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(b.offset, 128u);
    EXPECT_EQ(b.gpuAddress, a.gpuAddress + 128);

    const std::uint32_t size = buffer.Current()->Size();
    // In a chunk of 4096 bytes this puts the write offset at 3996. The next 64-byte boundary is
    // 4032, which leaves 64 bytes for a request of 68.
    buffer.SetWriteOffset(*buffer.Current(), size - 100);
    const ReservedSpace c = buffer.ReserveAligned(68, 64);   // 36 bytes of padding would leave it 4 short
    EXPECT_EQ(c.chunkIndex, 2u);
    EXPECT_EQ(c.offset, 0u);
}

TEST_F(StateBufferTest, PlaceholderStatesStandAtTheFirst64ByteBoundary)
{
    CommandBufferNode node;
    node.buffer = ChunkBuffer(pool, ChunkFlavour::InternalBuffer, 4096);
    // An offset off the boundary forces padding: 10 rounds up to 64, and five states of 64 bytes
    // then end at 384.
    node.buffer.SetWriteOffset(10);
    WritePlaceholderSurfaceStates(node);
    EXPECT_EQ(node.buffer.WriteOffset(), 64u + 320u);
    for (std::uint32_t state = 0; state < 5; ++state) {
        const std::uint32_t at = 64 + 64 * state;
        SCOPED_TRACE(state);
        EXPECT_EQ(Dword(node, at), 0xE31D4000u);
        // Dword 4 is the one checked value that differs between the states: it carries the state's
        // index from bit 3 up, so state 4 holds 32.
        EXPECT_EQ(Dword(node, at + 4 * 4), state << 3);
        EXPECT_EQ(Dword(node, at + 7 * 4), 0x09770000u);
        for (std::uint32_t dw : {1u, 2u, 3u, 5u, 6u, 8u, 15u}) {
            EXPECT_EQ(Dword(node, at + 4 * dw), 0u) << dw;
        }
    }
    // The node got its chunk from the pool directly, so the test gives it back before TearDown
    // destroys the pool. The checks above use EXPECT, which does not leave the function, so a
    // mismatch still reaches this line.
    node.buffer.Release();
}

TEST_F(StateBufferTest, SurfaceStateChunksSplitAndBeginWithThePlaceholders)
{
    SurfaceStateBuffer buffer;
    buffer.Attach(source);
    EXPECT_FALSE(buffer.Fits(1, 64));
    const ReservedSpace table = buffer.ReserveBindingTable(3);
    EXPECT_EQ(RequestedSizes(), std::vector<std::uint64_t>{69632});
    const CommandBufferNode& node = *buffer.Current();
    EXPECT_EQ(node.lowerSize, 34816u);
    EXPECT_EQ(node.upperSize, 34816u);
    EXPECT_EQ(Dword(node, 0), 0xE31D4000u);
    EXPECT_EQ(Dword(node, 4 * 64 + 16), 4u << 3);
    EXPECT_EQ(table.offset, 320u);

    // Three entries of 4 bytes end the first table at 332, which rounds up to 352.
    const ReservedSpace second = buffer.ReserveBindingTable(1);   // 32-byte aligned behind the first
    EXPECT_EQ(second.offset, 352u);
    const ReservedSpace s1 = buffer.ReserveSurfaceStates(68);
    const ReservedSpace s2 = buffer.ReserveSurfaceStates(64);
    EXPECT_EQ(s1.offset, 34816u);
    EXPECT_EQ(s2.offset, 34816u + 128);
    EXPECT_EQ(s2.gpuAddress, node.GpuAddress() + s2.offset);

    // A binding table that would leave less than 320 bytes of the lower part moves to a new chunk,
    // which again begins with the placeholders.
    const std::uint32_t entries = (34816 - 384 - 320) / 4 + 1;
    EXPECT_FALSE(buffer.Fits(entries, 0));
    const ReservedSpace moved = buffer.ReserveBindingTable(entries);
    EXPECT_EQ(moved.chunkIndex, 2u);
    EXPECT_EQ(moved.offset, 320u);
    EXPECT_EQ(Dword(*buffer.Current(), 0), 0xE31D4000u);
    // Half of a doubled chunk of 139264 bytes would be 69632, but the lower part stops at 65536.
    EXPECT_EQ(buffer.Current()->lowerSize, 65536u);
}

}  // namespace

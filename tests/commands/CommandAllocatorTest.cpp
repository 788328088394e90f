/*
 * Builds command allocators and checks how their numbered pools are set up, how chunks come back
 * after a reset and that destruction leaves none behind. Buffers attach to a source of the
 * allocator, reserve from it and return their chunks before the allocator is reset. The reset is
 * what makes returned chunks available again, except in pool 15. Reuse and destruction are judged
 * by the sizes requested and the destroy calls counted by the fixture.
 */
#include "CommandFixture.h"

#include "core/Exception.h"

#include <memory>

namespace {

using namespace VANTO;

class CommandAllocatorTest : public test::CommandFixture {
protected:
    // The fixture's own pool is destroyed before the base teardown runs, while the rest of the
    // fixture still stands.
    void TearDown() override
    {
        pool.Destroy();
        CommandFixture::TearDown();
    }
};

TEST_F(CommandAllocatorTest, SeventeenPoolsCarryTheirUsageCodesAndTracking)
{
    CommandAllocator allocator(&device, 0x7);
    struct Expected {
        int usage;   // -1: the base pool type, which has no usage word
        bool tracking;
    };
    // The position in this table is the pool index. Entries 8, 11 and 14 have no usage word, and
    // for them GpuPool gives null while Pool still gives a pool to query.
    const Expected expected[CommandAllocator::kPoolCount] = {
        {1, true},   {0, true},   {1, true},  {81, true}, {35, true},  {28, true}, {48, true}, {0, true}, {-1, false},
        {73, true},  {1, true},   {-1, false}, {35, false}, {1, true}, {-1, true}, {8, true},  {1, false},
    };
    for (unsigned i = 0; i < CommandAllocator::kPoolCount; ++i) {
        SCOPED_TRACE(i);
        ChunkPool* gpu = allocator.GpuPool(i);
        if (expected[i].usage < 0) {
            EXPECT_EQ(gpu, nullptr);
        } else {
            ASSERT_NE(gpu, nullptr);
            EXPECT_EQ(gpu->Parameter(), static_cast<std::uint32_t>(expected[i].usage));
            EXPECT_EQ(gpu->Priority(), 0u);
        }
        EXPECT_EQ(allocator.Pool(i).Tracking(), expected[i].tracking);
        EXPECT_EQ(allocator.Pool(i).Client(), &allocator);
    }
    // The default-usage pool has no address window.
    EXPECT_EQ(allocator.Pool(10).WindowSize(), ~std::uint64_t{0});
    EXPECT_EQ(allocator.QueueFlags(), 0x7u);

    CombinedCommandAllocator combined(&device, 1, 2);
    EXPECT_EQ(combined.recorder.Target(), &combined.allocator);
    EXPECT_EQ(combined.recorder.NodeMask(), 2u);

    try {
        CommandAllocator orphan(nullptr, 0);
        // FAIL leaves the test by returning, not by throwing, so the handler below does not
        // swallow it.
        FAIL() << "no throw";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Result(), E_INVALIDARG);
    }
}

TEST_F(CommandAllocatorTest, ChunksReturnedToPool15AreNotReusedAfterReset)
{
    CommandAllocator allocator(&device, 0);
    // Pool 5 is the control: the same steps must reuse its chunk, which shows that the difference
    // lies in pool 15 and not in the sequence.
    for (const unsigned index : {5u, 15u}) {
        StateBuffer buffer;
        buffer.Attach(allocator.Source(index));
        buffer.Reserve(100);
        const std::uint64_t address = buffer.Current()->GpuAddress();
        const std::size_t allocations = RequestedSizes().size();

        buffer.ReturnChunks();
        allocator.Reset();
        allocator.Reset();   // a second reset changes nothing
        buffer.Attach(allocator.Source(index));
        buffer.Reserve(100);
        // Reuse needs both signs: the chunk has its old address, and no new allocation was
        // requested to get it.
        const bool reused = buffer.Current()->GpuAddress() == address && RequestedSizes().size() == allocations;
        EXPECT_EQ(reused, index != 15) << "pool " << index;
    }
}

TEST_F(CommandAllocatorTest, DestroyingAfterAResetDestroysEveryChunkOnce)
{
    auto allocator = std::make_unique<CommandAllocator>(&device, 0);
    CommandBuffer commands;
    StateBuffer dynamicState(GrowthRules::kDynamicStateChunk);
    StateBuffer recordings;
    StateBuffer retained;
    StateBuffer host;
    SurfaceStateBuffer surfaces;

    const auto record = [&] {
        commands.Attach(allocator->Source(0));
        dynamicState.Attach(allocator->Source(7));
        recordings.Attach(allocator->Source(5));
        retained.Attach(allocator->Source(15));
        host.Attach(allocator->Source(8));
        surfaces.Attach(allocator->Source(4));
        // Forty rounds carry the buffers through many chunks; the commands alone come to 160,000
        // bytes.
        for (int i = 0; i < 40; ++i) {
            commands.Reserve(4000);
            dynamicState.Reserve(3000);
            recordings.Reserve(1000);
            retained.Reserve(2000);
            host.Reserve(500);
        }
        surfaces.ReserveSurfaceStates(64);
    };
    const auto giveBack = [&] {
        for (ChunkChain* buffer : std::initializer_list<ChunkChain*>{&commands, &dynamicState, &recordings, &retained,
                                                                     &host, &surfaces}) {
            buffer->ReturnChunks();
        }
    };

    record();
    giveBack();
    allocator->Reset();
    record();   // reuses what the reset made free; pool 15 makes new chunks
    giveBack();

    const std::size_t created = RequestedSizes().size();
    // Without a fair number of chunks, equal counts at the end would prove little.
    EXPECT_GT(created, 20u);
    const std::size_t destroyedBefore = DestroyCalls();
    // Neither returning chunks nor resetting destroys anything; that is left to the allocator's
    // destructor.
    EXPECT_EQ(destroyedBefore, 0u);
    // The buffers outlive the allocator here, so giveBack must have returned their chunks first.
    // Equal counts and no live allocation mean that nothing was destroyed twice or forgotten.
    allocator.reset();
    EXPECT_EQ(DestroyCalls(), created);
    EXPECT_EQ(kmd.Live().allocations, 0u);
}

}  // namespace

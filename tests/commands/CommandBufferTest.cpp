/*
 * Reserves space in chunked command buffers, writes packets into it and checks the result as raw
 * dwords or through the stream decoder. A chunk must keep 4120 bytes of headroom after a
 * reservation; otherwise the buffer writes a 12-byte chain packet at its old offset and moves on
 * to another chunk. The tests trace that rule through first use, growth, preallocated chunks,
 * rewinding, copied recordings and refused allocations. Decoding also ends the batch, which takes
 * space in the buffer, so write offsets are to be read with that in mind.
 */
#include "CommandFixture.h"

#include "core/Exception.h"

#include <random>
#include <string_view>

namespace {

using namespace VANTO;
using platform::runtime::DecodedPacket;
using platform::runtime::DecodedStream;

class CommandBufferTest : public test::CommandFixture {
protected:
    // The fixture's pool goes before the base teardown, while what the base class holds is still
    // there.
    void TearDown() override
    {
        pool.Destroy();
        CommandFixture::TearDown();
    }

    // Fills a reservation of a multiple of 20 bytes with memory-copy packets.
    static void FillWithCopies(const ReservedSpace& space, std::uint32_t bytes)
    {
        // A copy packet is five dwords. A byte count that is not a multiple of 20 would make the
        // last packet run past the reservation.
        for (std::uint32_t at = 0; at < bytes; at += 20) {
            WritePacket(space.cpuAddress + at, Packet::MemoryCopy);
        }
    }
};

std::vector<std::string_view> Names(const DecodedStream& s) { return s.Names(); }

// One register write of three dwords: header, register, value. The low byte of a header holds the
// packet's length in dwords less two, here 1.
const std::vector<std::uint32_t> kRegisterWrite{0x11000001, 0x2400, 7};

TEST_F(CommandBufferTest, FirstReservationTakesTwiceTheNeedAndWritesNoChain)
{
    CommandBuffer buffer;
    buffer.Attach(source);
    // Attaching gives the buffer one node without memory. The first reservation moves past it,
    // which is why the first real chunk has index 1 and no chain packet leads to it.
    ASSERT_EQ(buffer.Count(), 1u);
    EXPECT_FALSE(buffer.Current()->HasMemory());

    // 12 register pairs: 8k + 4 = 100 bytes.
    const ReservedSpace space = buffer.Reserve(100);
    std::uint32_t* dw = WritePacket(space.cpuAddress, Packet::RegisterWrite);
    // Twelve pairs and the header make 25 dwords, so the length field is 23. Only the header
    // matters to the decoder, and the pairs are left unwritten.
    dw[0] = 0x11000000 | (25 - 2);

    // The request is twice the need including headroom: 2 * (100 + 4120) = 8440. The chunk may
    // turn out larger than requested, hence the comparison with "at least" below.
    EXPECT_EQ(RequestedSizes(), std::vector<std::uint64_t>{8440});
    EXPECT_GE(buffer.Current()->Size(), 8440u);
    EXPECT_EQ(space.offset, 0u);
    EXPECT_EQ(space.chunkIndex, 1u);
    EXPECT_EQ(space.gpuAddress, buffer.Current()->GpuAddress());

    const DecodedStream stream = Decode(buffer);
    EXPECT_EQ(Names(stream), (std::vector<std::string_view>{"RegisterWrite", "BatchEnd"}));
    EXPECT_EQ(stream.packets[0].dwords.size(), 25u);
}

TEST_F(CommandBufferTest, GrowsOnlyWhenLessThanTheHeadroomWouldBeLeft)
{
    for (const std::uint32_t beyond : {0u, 1u}) {
        CommandBuffer buffer;
        buffer.Attach(source);
        buffer.Reserve(100);
        CommandBufferNode* first = buffer.Current();
        const bool grows = beyond != 0;
        // With beyond at 0 the reservation leaves exactly 4120 bytes and stays in the chunk; one
        // byte more has to grow.
        const ReservedSpace space = buffer.Reserve(first->Size() - 100 - 4120 + beyond);
        EXPECT_EQ(buffer.Current() != first, grows) << beyond;
        EXPECT_EQ(space.chunkIndex, grows ? 2u : 1u);
        if (grows) {
            // The chain packet stands at the old write offset and points at the new chunk.
            const auto chain = Dwords(first->SpaceAt(100), 3);
            const std::uint64_t next = buffer.Current()->GpuAddress();
            EXPECT_EQ(chain, (std::vector<std::uint32_t>{0x18800101, static_cast<std::uint32_t>(next),
                                                         static_cast<std::uint32_t>(next >> 32) & 0xFFFF}));
            // The chain's 12 bytes count as written in the old chunk: 100 + 12 = 112. They fit
            // because of the headroom that reservations leave free.
            EXPECT_EQ(buffer.WriteOffset(*first), 112u);
            EXPECT_EQ(space.offset, 0u);
        }
    }
}

TEST_F(CommandBufferTest, ReaderWalksFromTheFirstChunkThroughTheChain)
{
    CommandBuffer buffer;
    buffer.Attach(source);
    WritePacket(buffer.Reserve(12).cpuAddress, Packet::RegisterCopy);
    const std::uint64_t firstChunk = buffer.Current()->GpuAddress();
    // In a chunk of 12288 bytes, for example, (12288 - 12 - 4120) / 20 gives 407 copies that fit,
    // so 408 are reserved and the whole block goes to the next chunk.
    const std::uint32_t copies = (buffer.Current()->Size() - 12 - 4120) / 20 + 1;   // one more than fits
    const ReservedSpace big = buffer.Reserve(20 * copies);
    FillWithCopies(big, 20 * copies);
    WritePacket(buffer.Reserve12().cpuAddress, Packet::RegisterCopy);

    const DecodedStream stream = Decode(buffer);
    std::vector<std::string_view> expected{"RegisterCopy", "BatchStart"};
    expected.insert(expected.end(), copies, "MemoryCopy");
    expected.insert(expected.end(), {"RegisterCopy", "BatchEnd"});
    EXPECT_EQ(Names(stream), expected);
    // The chain follows directly on the first 12-byte packet, and the decoder goes on at the
    // address the large reservation returned.
    EXPECT_EQ(stream.packets[1].address, firstChunk + 12);
    EXPECT_EQ(stream.packets[2].address, big.gpuAddress);
}

TEST_F(CommandBufferTest, GrowthDoublesTheChunkUpTo128KUnlessTheRequestNeedsMore)
{
    struct Case {
        std::uint32_t request;
        std::uint64_t chunk;
    };
    // Doubling 102400 would give 204800, which the limit cuts to 131072. A request of 60000 needs
    // 2 * 64120 = 128240 and still falls under the limit; 70000 needs 2 * 74120 = 148240 and gets
    // that instead.
    for (const Case c : {Case{100, 131072}, Case{60000, 131072}, Case{70000, 2 * (70000 + 4120)}}) {
        CommandBuffer buffer;
        buffer.AttachPrealloc(source, 51200, 1);   // one current chunk of 100 KB
        ASSERT_EQ(buffer.Current()->Size(), 102400u);
        buffer.SetWriteOffset(*buffer.Current(), 102400 - 4120);   // full: any reservation grows
        buffer.Reserve(c.request);
        EXPECT_EQ(RequestedSizes().back(), c.chunk) << c.request;
    }
}

TEST_F(CommandBufferTest, PreallocatedChunksDoubleFromTheFirstAndAreReusedByGrowth)
{
    CommandBuffer buffer;
    buffer.AttachPrealloc(source, 1000, 3);
    // A size of 1000 gives a first chunk of 8192, not 2000, and the following ones double from
    // there.
    EXPECT_EQ(RequestedSizes(), (std::vector<std::uint64_t>{8192, 16384, 32768}));
    EXPECT_EQ(buffer.Current()->index, 1u);

    CommandBufferNode* second = buffer.Next(buffer.Current());
    buffer.Reserve(8192 - 4120);   // leaves exactly the headroom
    buffer.Reserve(4);             // moves on, reusing the second chunk
    EXPECT_EQ(buffer.Current(), second);
    // Still three requests: growth took the chunk that was already waiting and asked for no
    // fourth.
    EXPECT_EQ(RequestedSizes().size(), 3u);
    const auto chain = Dwords(buffer.First()->SpaceAt(8192 - 4120), 3);
    EXPECT_EQ(chain[0], 0x18800101u);
    EXPECT_EQ(chain[1], static_cast<std::uint32_t>(second->GpuAddress()));
}

TEST_F(CommandBufferTest, ANextChunkTooSmallIsReplacedAndDestroyed)
{
    CommandBuffer buffer;
    buffer.AttachPrealloc(source, 1000, 2);   // 8192, then 16384
    const std::size_t destroyedBefore = DestroyCalls();
    buffer.Reserve(20000);   // needs 24120: the 16384-byte chunk cannot serve
    // The need is 20000 + 4120 = 24120, more than the 16384 of the waiting chunk. The replacement
    // is twice the need and takes over index 2, so the count stays at 2 and the pool no longer
    // tracks the old one.
    EXPECT_EQ(RequestedSizes().back(), 2u * 24120);
    EXPECT_EQ(DestroyCalls(), destroyedBefore + 1);
    EXPECT_EQ(buffer.Count(), 2u);
    EXPECT_EQ(buffer.Current()->index, 2u);
    EXPECT_EQ(pool.TrackedCount(), 2u);
}

TEST_F(CommandBufferTest, FlushPacketStartsANewChunkOnlyWhen48BytesAndTheHeadroomAreMissing)
{
    // 4168 is 48 + 4120, just enough to stay; 4164 is four bytes short and moves on.
    for (const std::uint32_t free : {4168u, 4164u}) {
        CommandBuffer buffer;
        buffer.AttachPrealloc(source, 1000, 1);
        buffer.SetWriteOffset(*buffer.Current(), 8192 - free);
        CommandBufferNode* first = buffer.Current();
        const ReservedSpace space = EmitFlush(buffer, 0x0000C000, 0x00008123456789AFull, 0x1122334455667788ull);
        EXPECT_EQ(buffer.Current() != first, free < 4168) << free;
        // The address loses its two lowest bits, AF becoming AC, and bit 47 is extended upwards,
        // so the high dword 0x8123 becomes 0xFFFF8123. The value follows with its low half first.
        EXPECT_EQ(Dwords(space, 6), (std::vector<std::uint32_t>{0x7A000004, 0x0000C000, 0x456789AC, 0xFFFF8123,
                                                                0x55667788, 0x11223344}));
    }
}

TEST_F(CommandBufferTest, FlushWithoutAStoreLeavesAddressAndValueZero)
{
    CommandBuffer buffer;
    buffer.Attach(source);
    // These flags ask for no store, so the address and the value passed here must not show up in
    // the packet.
    const ReservedSpace space = EmitFlush(buffer, 0x00101021, 0x1234, 0x5678);
    EXPECT_EQ(Dwords(space, 6), (std::vector<std::uint32_t>{0x7A000004, 0x00101021, 0, 0, 0, 0}));
    // The flush takes up 24 bytes, although it wants 48 free before it stays in a chunk.
    EXPECT_EQ(space.offset + 24, buffer.WriteOffset(*buffer.Current()));
}

TEST_F(CommandBufferTest, RegisterReloadFollowsTheCallersPacketWhenAsked)
{
    for (const bool reload : {false, true}) {
        CommandBuffer buffer;
        buffer.Attach(source);
        const ReservedSpace space = buffer.ReserveWithRegisterReload(0x0000800000001000ull, reload);
        // The caller writes its packet after the reservation returned, yet it must decode before
        // the reload: the returned space lies in front of the reload packet.
        std::uint32_t* store = WritePacket(space.cpuAddress, Packet::RegisterStore);
        store[1] = 0x2358;
        const DecodedStream stream = Decode(buffer);
        if (!reload) {
            EXPECT_EQ(Names(stream), (std::vector<std::string_view>{"RegisterStore", "BatchEnd"}));
            continue;
        }
        ASSERT_EQ(Names(stream), (std::vector<std::string_view>{"RegisterStore", "RegisterLoad", "BatchEnd"}));
        // The reload's address is extended from bit 47 as well, giving 0xFFFF8000 for the high
        // dword.
        EXPECT_EQ(stream.packets[1].dwords, (std::vector<std::uint32_t>{0x14800002, 0x2650, 0x1000, 0xFFFF8000}));
    }
}

TEST_F(CommandBufferTest, BatchEndTakesTwelveBytesAndZeroedColourWordIsAMemoryWrite)
{
    CommandBuffer buffer;
    buffer.Attach(source);
    ZeroClearColorBufferWord(buffer, 0x0000812345678000ull);
    // Taken before decoding, because Decode itself writes the batch end whose size is measured
    // here.
    const std::uint32_t before = buffer.WriteOffset(*buffer.Current());
    const DecodedStream stream = Decode(buffer);
    EXPECT_EQ(buffer.WriteOffset(*buffer.Current()), before + 12);
    ASSERT_EQ(Names(stream), (std::vector<std::string_view>{"MemoryWrite", "BatchEnd"}));
    // Unlike in a flush, the high half of the address stays as it is: 0x8123 and not 0xFFFF8123.
    EXPECT_EQ(stream.packets[0].dwords, (std::vector<std::uint32_t>{0x10000002, 0x45678000, 0x8123, 0}));
    EXPECT_EQ(stream.noOpDwords, 1u);
}

TEST_F(CommandBufferTest, RewindToMarkDropsOnlyEmptySegments)
{
    CommandBuffer buffer;
    buffer.Attach(source);
    WritePacket(buffer.Reserve12().cpuAddress, Packet::RegisterCopy);
    CommandBufferNode* first = buffer.Current();

    CommandSegment holding(buffer, 0, 0);
    WritePacket(buffer.Reserve12().cpuAddress, Packet::RegisterCopy);
    // Closing after the packet moves the segment's end away from its start, so the rewind that
    // follows must leave both packets in place: 2 * 12 = 24 bytes.
    holding.Close(false);
    buffer.RewindToMark(holding);
    EXPECT_EQ(buffer.Current(), first);
    EXPECT_EQ(buffer.WriteOffset(*first), 24u);

    // A segment whose end never moved from its start is empty: the buffer returns to where it began,
    // and the chunk it had moved on to is emptied.
    CommandSegment empty(buffer, 0, 0);
    buffer.Reserve(8440);
    CommandBufferNode* second = buffer.Current();
    ASSERT_NE(second, first);
    buffer.RewindToMark(empty);
    EXPECT_EQ(buffer.Current(), first);
    // The offset is 24 and not 36, so the chain packet written when the buffer moved on is dropped
    // too.
    EXPECT_EQ(buffer.WriteOffset(*first), 24u);
    EXPECT_EQ(buffer.WriteOffset(*second), 0u);
}

TEST_F(CommandBufferTest, AppendSegmentCopiesARecordingAcrossItsChunks)
{
    StateBuffer recording;   // the pipeline-state recordings' rule: zeroed tails, no chain
    recording.Attach(source);
    CommandSegment segment(recording, 1, 0);
    for (int i = 0; i < 400; ++i) {   // 400 x 12 bytes spill over the first chunk (2048 asked, a page given)
        WritePacket(recording.Reserve(12).cpuAddress, Packet::RegisterCopy);
    }
    segment.Close(false);
    // One node holds no memory, so more than two nodes means that the recording really spans
    // several chunks.
    ASSERT_GT(recording.Count(), 2u);

    CommandBuffer buffer;
    buffer.Attach(source);
    buffer.AppendSegment(segment);
    const DecodedStream stream = Decode(buffer);
    std::vector<std::string_view> expected(400, "RegisterCopy");
    expected.push_back("BatchEnd");
    EXPECT_EQ(Names(stream), expected);
    EXPECT_GT(stream.noOpDwords, 0u);   // the zeroed tail of the first chunk
}

TEST_F(CommandBufferTest, WritingBeforeAttachIsAnErrorNotACrash)
{
    CommandBuffer buffer;
    try {
        buffer.Reserve12();
        FAIL() << "no throw";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Result(), E_FAIL);
    }
}

// Random packets of random sizes through many growths: the reader decodes exactly what was written,
// and no packet crosses the end of the chunk that holds it.
TEST_F(CommandBufferTest, RandomPacketsDecodeExactlyThroughManyGrowths)
{
    // A fixed seed makes the packets the same in each run, so a failure can be repeated.
    std::mt19937 random(20261226);
    CommandBuffer buffer;
    buffer.Attach(source);
    std::vector<std::vector<std::uint32_t>> written;
    for (int i = 0; i < 5000; ++i) {
        std::vector<std::uint32_t> packet;
        switch (random() % 4) {
        case 0: {   // register writes of 1 to 127 pairs
            const std::uint32_t pairs = 1 + random() % 127;
            // At the largest, 127 pairs give a length field of 253, which still fits in the
            // header's low byte.
            packet.push_back(0x11000000 | (2 * pairs - 1));
            for (std::uint32_t p = 0; p < 2 * pairs; ++p) {
                packet.push_back(random());
            }
            break;
        }
        case 1: {
            const ReservedSpace space = EmitFlush(buffer, 0x00105021, random() & 0xFFFFFFFFFFFCull, random());
            // EmitFlush reserves and writes by itself. Its dwords are read back as the expected
            // packet, and the copy below is skipped.
            written.push_back(Dwords(space, 6));
            continue;
        }
        case 2:
            packet = {0x17000003, random() & ~3u, random() & 0xFFFF, random() & ~3u, random() & 0xFFFF};
            break;
        default:   // a block of register copies reserved at once, up to 3.6 KB
            for (std::uint32_t n = 1 + random() % 300; n > 0; --n) {
                packet.insert(packet.end(), {0x15000001, random(), random()});
            }
            break;
        }
        const auto bytes = static_cast<std::uint32_t>(4 * packet.size());
        std::memcpy(buffer.Reserve(bytes).cpuAddress, packet.data(), bytes);
        // A reserved block can hold many packets, while the decoder returns them one by one. The
        // block is split by the header lengths so that both lists have one entry per packet.
        for (std::size_t at = 0; at < packet.size();) {
            const std::size_t dwords = (packet[at] & 0xFF) + 2;
            written.emplace_back(packet.begin() + at, packet.begin() + at + dwords);
            at += dwords;
        }
    }
    ASSERT_GT(buffer.Count(), 20u);

    const DecodedStream stream = Decode(buffer);
    std::vector<std::vector<std::uint32_t>> decoded;
    std::size_t chains = 0;
    for (const DecodedPacket& p : stream.packets) {
        const CommandBufferNode* holder = nullptr;
        buffer.ForEachNode([&](const CommandBufferNode& node) {
            if (node.HasMemory() && p.address >= node.GpuAddress() && p.address < node.GpuAddress() + node.Size()) {
                holder = &node;
            }
        });
        ASSERT_NE(holder, nullptr);
        // The packet must end within the written part of its chunk, which is stricter than ending
        // within the chunk.
        EXPECT_LE(p.address + 4 * p.dwords.size(), holder->GpuAddress() + buffer.WriteOffset(*holder));
        if (p.Name() == "BatchStart") {
            ++chains;
        } else if (p.Name() != "BatchEnd") {
            decoded.push_back(p.dwords);
        }
    }
    // The two nodes that do not chain are the one without memory at the front and the last one: 22
    // nodes would give 20 chains.
    EXPECT_EQ(chains, buffer.Count() - 2);   // every chunk with memory but the last chains on
    ASSERT_EQ(decoded.size(), written.size());
    EXPECT_TRUE(decoded == written);
}

// A run of packets reserves exactly as the buffer's own reservations do: the same places in the same
// chunks, the same chains, whatever the lengths of the runs; and the buffer goes on where a run ended.
TEST_F(CommandBufferTest, RunsOfPacketsReserveWhatSingleReservationsReserve)
{
    std::mt19937 random(20261229);
    std::vector<std::vector<std::uint32_t>> packets;
    for (int i = 0; i < 3000; ++i) {
        // Packets are mostly one to three pairs long, but every fiftieth may have up to 127, so
        // chunks fill up at uneven places.
        const std::uint32_t pairs = 1 + random() % (i % 50 == 0 ? 127 : 3);
        std::vector<std::uint32_t> packet{0x11000000 | (2 * pairs - 1)};
        for (std::uint32_t p = 0; p < 2 * pairs; ++p) {
            packet.push_back(random());
        }
        packets.push_back(packet);
    }
    // Offset and chunk index are compared, not addresses, since the two buffers own different
    // chunks.
    auto put = [](const ReservedSpace& space, const std::vector<std::uint32_t>& packet) {
        std::memcpy(space.cpuAddress, packet.data(), 4 * packet.size());
        return std::pair{space.offset, space.chunkIndex};
    };
    CommandBuffer single;
    single.Attach(source);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> singlePlaces;
    for (const auto& packet : packets) {
        singlePlaces.push_back(put(single.Reserve(static_cast<std::uint32_t>(4 * packet.size())), packet));
    }
    CommandBuffer runs;
    runs.Attach(source);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runPlaces;
    for (std::size_t i = 0; i < packets.size();) {
        // The run lives for one pass of the loop, covering 1 to 40 packets. It has to end before
        // the next one starts, so that the buffer has the position from which the next run goes
        // on.
        CommandRun run(runs);
        for (std::size_t end = std::min(packets.size(), i + 1 + random() % 40); i < end; ++i) {
            runPlaces.push_back(put(run.Reserve(static_cast<std::uint32_t>(4 * packets[i].size())), packets[i]));
        }
    }
    EXPECT_TRUE(runPlaces == singlePlaces);
    // The loop below tests only one of its two pointers for the end, so the node counts must agree
    // first.
    ASSERT_EQ(runs.Count(), single.Count());
    ASSERT_GT(runs.Count(), 3u);
    for (const CommandBufferNode *a = runs.First(), *b = single.First(); a != nullptr; a = runs.Next(a), b = single.Next(b)) {
        EXPECT_EQ(runs.WriteOffset(*a), single.WriteOffset(*b));
        EXPECT_EQ(a->Size(), b->Size());
    }
    std::vector<std::vector<std::uint32_t>> decoded;
    for (const DecodedPacket& p : Decode(runs).packets) {
        if (p.Name() == "RegisterWrite") {
            decoded.push_back(p.dwords);
        }
    }
    EXPECT_TRUE(decoded == packets);
}

// A run whose buffer cannot move on to a new chunk gives up the position it held: the buffer keeps
// the one it reached, and reserves on from there once chunks can be had again.
TEST_F(CommandBufferTest, ARunThatCannotGrowLeavesTheBufferWhereItWas)
{
    CommandBuffer buffer;
    buffer.Attach(source);
    const ReservedSpace first = buffer.Reserve(12);
    std::memcpy(first.cpuAddress, kRegisterWrite.data(), 12);
    const std::uint32_t offset = buffer.WriteOffset(*buffer.Current());
    const std::uint32_t size = buffer.Current()->Size();
    // Both ways to a new allocation are refused, the core layer's and the kernel's.
    core.AnswerAlways(platform::ddi::CoreLayerCallback::Allocate, E_OUTOFMEMORY);
    kernel.AnswerAlways(platform::ddi::KernelCallback::pfnAllocateCb, E_OUTOFMEMORY);
    {
        CommandRun run(buffer);
        std::memcpy(run.Reserve(12).cpuAddress, kRegisterWrite.data(), 12);
        // A request as large as the whole chunk cannot fit beside the packets and the headroom, so
        // the run has to grow, which fails.
        EXPECT_THROW(run.Reserve(size), Exception);
    }
    // The packet the run wrote before the failure counts: 12 bytes past the old offset, no more
    // and no less.
    EXPECT_EQ(buffer.WriteOffset(*buffer.Current()), offset + 12);
    core.ClearAnswers(platform::ddi::CoreLayerCallback::Allocate);
    kernel.ClearAnswers(platform::ddi::KernelCallback::pfnAllocateCb);
    // Zeroed dwords decode as no-ops, so this large block adds no packets of its own to the
    // stream.
    std::memcpy(buffer.Reserve(size).cpuAddress, std::vector<std::uint32_t>(size / 4, 0).data(), size);
    const DecodedStream stream = Decode(buffer);
    ASSERT_GE(stream.packets.size(), 4u);
    EXPECT_EQ(stream.packets[0].Name(), "RegisterWrite");
    EXPECT_EQ(stream.packets[1].Name(), "RegisterWrite");
    // The chain comes right after the two register writes, so the failed attempt left nothing
    // between them and the later growth.
    EXPECT_EQ(stream.packets[2].Name(), "BatchStart");
}

}  // namespace

// The callbacks the device registers with the layout library, driven through the table the library
// received, writing into a queue's internal batch that the command-stream reader decodes.
#include "DeviceFixture.h"

#include "commands/CommandQueue.h"
#include "commands/Commands.h"
#include "entry/device/TranslationTableCallbacks.h"
#include "platform/runtime/CommandStreamReader.h"

namespace test {
namespace {

using platform::runtime::CommandStreamReader;
using platform::runtime::DecodedPacket;
using platform::runtime::DecodedStream;

// The queue plays the context that the layout library hands back to each callback. A callback
// finds the queue's internal batch and writes packets into it, and Decode reads them back through
// their GPU address, so the tests see what the GPU would read.
class TranslationTableCallbacksTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        handle = CreateDevice();
        device = &DeviceOf(*handle);
        pool = std::make_unique<VANTO::ChunkPool>(&device->Memory(), VANTO::PoolWindow::StateRange, false,
                                                  &device->Callbacks());
        // The batch draws its chunks from the pool and the queue only borrows the batch, so both
        // have to outlive their use by the callbacks.
        batch.Attach(VANTO::ChunkSource(*pool, VANTO::ChunkFlavour::InternalBuffer));
        queue = std::make_unique<VANTO::CommandQueue>(*device);
        queue->SetInternalBatch(&batch);
        // Taken from what the library received, not from the driver's own function, so the
        // registration is tested along with the callbacks.
        callbacks = TranslationTablesOf(*device).Callbacks();
        ASSERT_NE(callbacks, nullptr);
    }

    void TearDown() override
    {
        // The chunks go back first, because they belong to the pool destroyed on the next line.
        batch.ReturnChunks();
        pool->Destroy();
    }

    // Ends the batch and decodes it from the first chunk with memory.
    DecodedStream Decode()
    {
        // The reader needs an end to stop at. A current chunk must exist, so Decode may be called
        // only after something was written, and once per test.
        batch.EmitBatchBufferEnd(*batch.Current());
        VANTO::CommandBufferNode* first = batch.First();
        while (first != nullptr && !first->HasMemory()) {
            first = batch.Next(first);
        }
        return CommandStreamReader(host.kmd).Read(first->GpuAddress());
    }

    // Gives 0 while no chunk has been taken, which lets a test show that refused calls wrote
    // nothing.
    std::uint32_t Offset() { return batch.Current() != nullptr ? batch.WriteOffset(*batch.Current()) : 0; }

    std::unique_ptr<rt::RuntimeDevice> handle;
    VANTO::Device* device = nullptr;
    std::unique_ptr<VANTO::ChunkPool> pool;
    VANTO::BatchBuffer batch;
    std::unique_ptr<VANTO::CommandQueue> queue;
    const VANTO::TranslationTableCallbackTable* callbacks = nullptr;
};

std::vector<std::uint32_t> Words(const DecodedPacket& packet) { return packet.dwords; }

TEST_F(TranslationTableCallbacksTest, RegisteredWithFlagsThreeAndOneStoreFunctionTwice)
{
    EXPECT_EQ(callbacks, &VANTO::TranslationTableCallbacks());
    EXPECT_EQ(TranslationTablesOf(*device).Flags(), 3u);
    EXPECT_EQ(callbacks->store64, callbacks->store64Again);
}

TEST_F(TranslationTableCallbacksTest, StoreWordsReservesTwentyBytesUpToTwoWords)
{
    const std::uint32_t one[] = {0xAABBCCDD};
    ASSERT_EQ(callbacks->storeWords(queue.get(), 1, 0x89ABCDEF, 0xFFFF0012, one), 1u);
    const std::uint32_t afterOne = Offset();
    // The packet is a header, two address words and one data word, 16 bytes, but five dwords are
    // reserved. Four data words need 3 + 4 = 7 dwords, the 28 bytes checked below.
    EXPECT_EQ(afterOne, 20u);
    const std::uint32_t four[] = {1, 2, 3, 4};
    ASSERT_EQ(callbacks->storeWords(queue.get(), 4, 0x1000, 0x2, four), 1u);
    EXPECT_EQ(Offset() - afterOne, 28u);

    const DecodedStream stream = Decode();
    ASSERT_EQ(stream.Names(), (std::vector<std::string_view>{"MemoryWrite", "MemoryWrite", "BatchEnd"}));
    // The low bits of the header hold the packet's dwords less two: 4 - 2 = 2 here, 7 - 2 = 5 in
    // the next. The address loses bits 1:0, so 0x89ABCDEF becomes 0x89ABCDEC, and the upper half
    // of its high word.
    EXPECT_EQ(Words(stream.packets[0]), (std::vector<std::uint32_t>{0x10000002, 0x89ABCDEC, 0x0012, 0xAABBCCDD}));
    EXPECT_EQ(Words(stream.packets[1]), (std::vector<std::uint32_t>{0x10000005, 0x1000, 0x2, 1, 2, 3, 4}));
    EXPECT_EQ(stream.noOpDwords, 1u) << "the fifth reserved dword of the short store";
}

TEST_F(TranslationTableCallbacksTest, AStoreThatDoesNotFitTheHeadroomChainsFirst)
{
    // Leave less than 20 + 4120 bytes in the first chunk.
    const std::uint32_t words[2] = {7, 8};
    // Only this first store brings a chunk into being, so that there is a current one to shorten.
    ASSERT_EQ(callbacks->storeWords(queue.get(), 2, 0, 0, words), 1u);
    VANTO::CommandBufferNode* first = batch.Current();
    // Leaves 4120 + 16 bytes. The next store needs 20 besides the 4120 kept free, so it is 4 bytes
    // short and has to move to a new chunk.
    batch.SetWriteOffset(*first, first->Size() - 4120 - 16);
    // The first store took 20 bytes. The gap behind it is zeroed so that the reader meets no-ops,
    // which Names leaves out, and not old memory.
    std::memset(first->Cpu() + 20, 0, first->Size() - 4120 - 16 - 20);
    ASSERT_EQ(callbacks->storeWords(queue.get(), 2, 0, 0, words), 1u);
    EXPECT_NE(batch.Current(), first);
    // BatchStart is the jump from the first chunk to the second, written into the room kept free.
    EXPECT_EQ(Decode().Names(), (std::vector<std::string_view>{"MemoryWrite", "BatchStart", "MemoryWrite", "BatchEnd"}));
}

TEST_F(TranslationTableCallbacksTest, SixtyFourBitStoreAndCopyAddresses)
{
    ASSERT_EQ(callbacks->store64(queue.get(), 0x56789ABC, 0x00001234, 0x11112222, 0x33334444), 1u);
    ASSERT_EQ(callbacks->store64Again(queue.get(), 0x56789ABF, 0xFFFF1234, 5, 6), 1u);
    // The high word 0x00008000 sets bit 47 of the address. Canonical form repeats that bit in bits
    // 63:48, which gives 0xFFFF8000, while the stores above clear those bits.
    ASSERT_EQ(callbacks->copy(queue.get(), 0x00000000, 0x00008000, 0x12345678, 0x00000001), 1u);
    const DecodedStream stream = Decode();
    ASSERT_EQ(stream.Names(), (std::vector<std::string_view>{"MemoryWrite64", "MemoryWrite64", "MemoryCopy", "BatchEnd"}));
    EXPECT_EQ(Words(stream.packets[0]), (std::vector<std::uint32_t>{0x10200003, 0x56789ABC, 0x00001234, 0x11112222, 0x33334444}));
    // Bits 1:0 of the low word and the upper half of the high word are not the address's.
    EXPECT_EQ(Words(stream.packets[1]), (std::vector<std::uint32_t>{0x10200003, 0x56789ABC, 0x00001234, 5, 6}));
    // 0x0000800000000000 in canonical form; bits 1:0 of both low words 0.
    EXPECT_EQ(Words(stream.packets[2]), (std::vector<std::uint32_t>{0x17000003, 0x00000000, 0xFFFF8000, 0x12345678, 0x00000001}));
}

TEST_F(TranslationTableCallbacksTest, FlushesAndRegisterPair)
{
    ASSERT_EQ(callbacks->prolog(queue.get()), 1u);
    // The second argument leaves no trace: 0xDEAD appears in none of the packets.
    ASSERT_EQ(callbacks->flush(queue.get(), 0xDEAD), 1u);
    // The two values come first, then the two registers, so 0x11 goes to 0x802470. Bits 23 and up
    // are dropped from the register: 0xFF802474 is written as 0x002474.
    ASSERT_EQ(callbacks->registerPair(queue.get(), 0x11, 0x22, 0x802470, 0xFF802474), 1u);
    const DecodedStream stream = Decode();
    ASSERT_EQ(stream.Names(), (std::vector<std::string_view>{"Flush", "Flush", "Flush", "Flush", "RegisterWrite",
                                                             "RegisterWrite", "BatchEnd"}));
    // The first three belong to the prolog, in this order, and the last to the flush callback.
    const std::uint32_t flags[] = {0x00101021, 0x00000C0C, 0x00000010, 0x00140000};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(Words(stream.packets[i]), (std::vector<std::uint32_t>{0x7A000004, flags[i], 0, 0, 0, 0}));
    }
    EXPECT_EQ(Words(stream.packets[4]), (std::vector<std::uint32_t>{0x11000001, 0x002470, 0x11}));
    EXPECT_EQ(Words(stream.packets[5]), (std::vector<std::uint32_t>{0x11000001, 0x002474, 0x22}));
}

TEST_F(TranslationTableCallbacksTest, PrologAddsAnEmptyFlushWhereTheSettingsAsk)
{
    // Bit 21 of the record's word at 932 is the setting the prolog looks at. It is set after the
    // device was created and still takes effect.
    GetAdapter().Record().SetU32(932, 1u << 21);
    ASSERT_EQ(callbacks->prolog(queue.get()), 1u);
    const DecodedStream stream = Decode();
    ASSERT_EQ(stream.packets.size(), 5u);
    // The extra flush comes second, between the prolog's usual first and second, and brings the
    // stream to four flushes and the batch end.
    EXPECT_EQ(stream.packets[1].dwords[1], 0u);
    EXPECT_EQ(stream.packets[2].dwords[1], 0x00000C0Cu);
}

TEST_F(TranslationTableCallbacksTest, WithoutContextOrBatchNothingIsWritten)
{
    const std::uint32_t word = 1;
    // A queue without an internal batch. It is a valid context, yet the callbacks have nowhere to
    // write and answer 0, just as for null.
    VANTO::CommandQueue idle(*device);
    for (void* context : {static_cast<void*>(nullptr), static_cast<void*>(&idle)}) {
        EXPECT_EQ(callbacks->prolog(context), 0u);
        EXPECT_EQ(callbacks->storeWords(context, 1, 0, 0, &word), 0u);
        EXPECT_EQ(callbacks->store64(context, 0, 0, 0, 0), 0u);
        EXPECT_EQ(callbacks->store64Again(context, 0, 0, 0, 0), 0u);
        EXPECT_EQ(callbacks->flush(context, 0), 0u);
        EXPECT_EQ(callbacks->copy(context, 0, 0, 0, 0), 0u);
        EXPECT_EQ(callbacks->registerPair(context, 0, 0, 0, 0), 0u);
    }
    // A store the 10-bit length cannot carry is refused too.
    std::vector<std::uint32_t> many(1023, 0);
    // The length field would hold 1023 + 3 - 2 = 1024, one more than ten bits can carry, so 1022
    // words is the limit. A store of no words is refused as well.
    EXPECT_EQ(callbacks->storeWords(queue.get(), 1023, 0, 0, many.data()), 0u);
    EXPECT_EQ(callbacks->storeWords(queue.get(), 0, 0, 0, many.data()), 0u);
    // The refusals come before a chunk is taken, so the batch is still untouched.
    EXPECT_EQ(Offset(), 0u);
}

}  // namespace
}  // namespace test

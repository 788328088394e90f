#include "platform/runtime/AdapterInfoBlock.h"
#include "platform/runtime/CommandStreamReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace {

using namespace platform::runtime;
using Dwords = std::vector<std::uint32_t>;
using Names = std::vector<std::string_view>;

Dwords BatchStart(std::uint64_t target, std::uint32_t header = 0x18800101)
{
    return {header, static_cast<std::uint32_t>(target) & ~3u, static_cast<std::uint32_t>(target >> 32) & 0xFFFFu};
}
const Dwords kBatchEnd{0x05000000};
const Dwords kFlush{0x7A000004, 0x00101021, 0, 0, 0, 0};
const Dwords kRegisterWrite{0x11000001, 0x7004, 0x00100990};
const Dwords kAtomicCopy{0x17800001, 0x1000, 0};  // the 3-dword form: its length byte says so
const Dwords kPredicate{0x06000082};

Dwords Join(std::initializer_list<Dwords> parts)
{
    Dwords all;
    for (const Dwords& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

class Reader : public testing::Test {
protected:
    // A mapped chunk of `bytes` in an adapter range (the upper-half range 9 exercises sign extension).
    std::uint64_t Chunk(std::uint64_t bytes = 4096, std::uint32_t range = 0)
    {
        const AddressRange r = Ryl9AddressRanges()[range];
        return kmd.MapAllocation(kmd.CreateAllocation(bytes), r.base, r.end);
    }
    void Put(std::uint64_t address, const Dwords& dwords) { kmd.WriteGpu(address, dwords.data(), dwords.size() * 4); }

    std::string ErrorOf(std::uint64_t address)
    {
        try {
            reader.Read(address);
        } catch (const CommandStreamError& e) {
            return e.what();
        }
        return "no error";
    }

    FakeKernelDriver kmd;
    CommandStreamReader reader{kmd};
};

TEST_F(Reader, ChainOverThreeChunksDecodesInOrderSkippingZeroDwords)
{
    const std::uint64_t a = Chunk();
    const std::uint64_t b = Chunk();
    const std::uint64_t c = Chunk(4096, 9);
    ASSERT_GE(c, 0xFFFF800000000000ull);
    Put(a, Join({kFlush, {0, 0, 0}, kRegisterWrite, BatchStart(b + 64)}));
    Put(b + 64, Join({kAtomicCopy, {0}, BatchStart(c)}));
    Put(c, Join({kPredicate, kBatchEnd, kFlush}));  // nothing after the batch end is read

    const DecodedStream stream = reader.Read(a);
    EXPECT_EQ(stream.Names(), (Names{"Flush", "RegisterWrite", "BatchStart", "Atomic", "BatchStart",
                                     "PredicateNotEqualZero", "BatchEnd"}));
    EXPECT_EQ(stream.noOpDwords, 4u);
    const std::vector<std::uint64_t> addresses{a, a + 36, a + 48, b + 64, b + 80, c, c + 4};
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        EXPECT_EQ(stream.packets[i].address, addresses[i]) << i;
    }
    EXPECT_EQ(stream.packets[1].dwords, kRegisterWrite);
    EXPECT_EQ(stream.packets[3].dwords.size(), 3u);
    const std::string text = CommandStreamReader::Format(stream);
    EXPECT_NE(text.find("RegisterWrite          11000001 00007004 00100990"), std::string::npos) << text;
    EXPECT_NE(text.find("7 packets, 4 no-op dwords"), std::string::npos) << text;
}

TEST_F(Reader, SecondLevelBatchReturnsBehindItsPacket)
{
    const std::uint64_t main = Chunk();
    const std::uint64_t called = Chunk();
    Put(main, Join({BatchStart(called, 0x18C00101), kRegisterWrite, kBatchEnd}));
    Put(called, Join({kFlush, kBatchEnd}));
    EXPECT_EQ(reader.Read(main).Names(),
              (Names{"SecondLevelBatchStart", "Flush", "BatchEnd", "RegisterWrite", "BatchEnd"}));
}

TEST_F(Reader, CpuPageStreamsDecodeFromRegisteredHostMemory)
{
    Dwords page = Join({kRegisterWrite, kBatchEnd});
    page.resize(1024, 0);
    kmd.RegisterHostRange(page.data(), page.size() * 4);
    // The driver writes a CPU page's address sign-extended, as the GPU address it stands for.
    const auto address = static_cast<std::uint64_t>(
        static_cast<std::int64_t>(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(page.data()))));
    EXPECT_EQ(reader.Read(address).Names(), (Names{"RegisterWrite", "BatchEnd"}));
}

TEST_F(Reader, MalformedStreamsAreReportedWithAddressAndHeader)
{
    struct Case {
        const char* what;
        std::function<std::uint64_t()> build;  // returns the batch address
        std::string message;
    };
    const Case cases[] = {
        {"packet cut by the end of its allocation",
         [&] {
             const std::uint64_t a = Chunk();
             Put(a + 4096 - 8, {0x7A000004, 0});
             Put(a, BatchStart(a + 4096 - 8));
             return a;
         },
         "Flush packet (header 0x7a000004, 6 dwords) at "},
        {"unknown header",
         [&] {
             const std::uint64_t a = Chunk();
             Put(a, Join({kFlush, {0xDEADBEEF}}));
             return a;
         },
         "unknown packet header 0xdeadbeef at "},
        {"chain back to an earlier chunk",
         [&] {
             const std::uint64_t a = Chunk();
             const std::uint64_t b = Chunk();
             Put(a, Join({kFlush, BatchStart(b)}));
             Put(b, BatchStart(a + 24));
             return a;
         },
         "batch chain loops back"},
        {"chunk that jumps to itself",
         [&] {
             const std::uint64_t a = Chunk();
             Put(a, BatchStart(a));
             return a;
         },
         "batch chain loops back"},
        {"jump to an address no allocation holds",
         [&] {
             const std::uint64_t a = Chunk();
             Put(a, BatchStart(0x0000050000000000ull));
             return a;
         },
         "0x0000050000000000, which lies outside every allocation"},
        {"jump just past the end of the chunk",
         [&] {
             const std::uint64_t a = Chunk();
             Put(a, BatchStart(a + 4096));
             return a;
         },
         "which lies outside every allocation"},
        {"zeroed chunk without a batch end",
         [&] { return Chunk(); },
         "runs past the end of its allocation at "},
    };
    for (const Case& c : cases) {
        const std::uint64_t address = c.build();
        const std::string error = ErrorOf(address);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

}  // namespace

/*
 * Checks how GPU command streams are decoded from memory of the fake kernel driver. A test maps
 * one or more chunks, writes packets into them as dwords, and lets the reader walk from a start
 * address through jumps and calls to the batch end. It then compares the packets, the text forms
 * or the error message with values written out by hand. Reader and driver share state: the reader
 * sees whatever the driver resolves at an address, so chunks have to be mapped and filled before a
 * read.
 */
#include "platform/runtime/AdapterInfoBlock.h"
#include "platform/runtime/CommandStreamReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>

namespace {

using namespace platform::runtime;
using Dwords = std::vector<std::uint32_t>;
using Names = std::vector<std::string_view>;

// Builds a three-dword jump. The target loses its two lowest bits and everything above bit 47, so
// 0xFFFF800000001000 is stored as 0x00001000 and 0x8000, and the reader has to restore the upper
// bits by sign extension. A second-level header turns the same layout into a call.
Dwords BatchStart(std::uint64_t target, std::uint32_t header = 0x18800101)
{
    return {header, static_cast<std::uint32_t>(target) & ~3u, static_cast<std::uint32_t>(target >> 32) & 0xFFFFu};
}
const Dwords kBatchEnd{0x05000000};
// The low byte of such a header holds the packet's length minus two: 4 here stands for 6 dwords,
// and 1 in the next packet for 3.
const Dwords kFlush{0x7A000004, 0x00101021, 0, 0, 0, 0};
const Dwords kRegisterWrite{0x11000001, 0x7004, 0x00100990};
const Dwords kAtomicCopy{0x17800001, 0x1000, 0};  // the 3-dword form: its length byte says so
// A one-dword packet; its low byte, 0x82, is not a length.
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
        // The memory of a new chunk is zero until written, and zero dwords decode as no-ops, so a
        // test has to put a batch end wherever its stream should stop.
        const AddressRange r = Ryl9AddressRanges()[range];
        return kmd.MapAllocation(kmd.CreateAllocation(bytes), r.base, r.end);
    }
    void Put(std::uint64_t address, const Dwords& dwords) { kmd.WriteGpu(address, dwords.data(), dwords.size() * 4); }

    // Turns the outcome of a read into text. Just CommandStreamError is caught, so an exception of
    // another type still fails the test, and a read that succeeds gives "no error", which matches
    // none of the expected fragments.
    std::string ErrorOf(std::uint64_t address)
    {
        try {
            reader.Read(address);
        } catch (const CommandStreamError& e) {
            return e.what();
        }
        return "no error";
    }

    // Declared before the reader because the reader is constructed from it; members are built in
    // this order and destroyed in reverse.
    FakeKernelDriver kmd;
    CommandStreamReader reader{kmd};
};

TEST_F(Reader, ChainOverThreeChunksDecodesInOrderSkippingZeroDwords)
{
    const std::uint64_t a = Chunk();
    const std::uint64_t b = Chunk();
    const std::uint64_t c = Chunk(4096, 9);
    // The third chunk has to lie in the upper canonical half, or the jump to it would not exercise
    // sign extension.
    ASSERT_GE(c, 0xFFFF800000000000ull);
    Put(a, Join({kFlush, {0, 0, 0}, kRegisterWrite, BatchStart(b + 64)}));
    Put(b + 64, Join({kAtomicCopy, {0}, BatchStart(c)}));
    Put(c, Join({kPredicate, kBatchEnd, kFlush}));  // nothing after the batch end is read

    const DecodedStream stream = reader.Read(a);
    EXPECT_EQ(stream.Names(), (Names{"Flush", "RegisterWrite", "BatchStart", "Atomic", "BatchStart",
                                     "PredicateNotEqualZero", "BatchEnd"}));
    // Three zero dwords in the first chunk and one in the second; they are counted but yield no
    // packets.
    EXPECT_EQ(stream.noOpDwords, 4u);
    // The offsets follow from the lengths. In the first chunk the flush takes 24 bytes and three
    // zero dwords 12, so the register write is at 36 and the jump at 48. In the second the atomic
    // at 64 takes 12 bytes and the zero dword 4, which puts the jump at 80.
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
    // Header 0x18C00101 differs from the plain jump in bit 22. The batch end in the called chunk
    // returns to the register write behind the call, and the one in the outer chunk ends the
    // stream.
    Put(main, Join({BatchStart(called, 0x18C00101), kRegisterWrite, kBatchEnd}));
    Put(called, Join({kFlush, kBatchEnd}));
    EXPECT_EQ(reader.Read(main).Names(),
              (Names{"SecondLevelBatchStart", "Flush", "BatchEnd", "RegisterWrite", "BatchEnd"}));
}

TEST_F(Reader, CpuPageStreamsDecodeFromRegisteredHostMemory)
{
    Dwords page = Join({kRegisterWrite, kBatchEnd});
    // Fills the page up to 1024 dwords, or 4096 bytes. This precedes the registration because a
    // resize may move the vector's storage and leave the registered address stale.
    page.resize(1024, 0);
    kmd.RegisterHostRange(page.data(), page.size() * 4);
    // The driver writes a CPU page's address sign-extended, as the GPU address it stands for.
    const auto address = static_cast<std::uint64_t>(
        static_cast<std::int64_t>(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(page.data()))));
    EXPECT_EQ(reader.Read(address).Names(), (Names{"RegisterWrite", "BatchEnd"}));
}

TEST_F(Reader, MalformedStreamsAreReportedWithAddressAndHeader)
{
    // One malformed stream. The build function runs when its turn comes in the loop, so the chunks
    // of a case are created just before it is read; the message is a fragment to be found in the
    // error text.
    struct Case {
        const char* what;
        std::function<std::uint64_t()> build;  // returns the batch address
        std::string message;
    };
    const Case cases[] = {
        {"packet cut by the end of its allocation",
         [&] {
             const std::uint64_t a = Chunk();
             // The last 8 bytes of the chunk hold two of the six dwords that the header announces.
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
             // Offset 24 is the first chunk's own jump, right behind its 24-byte flush, so the
             // loop re-enters a chunk in the middle and not at its start.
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
             // The address a + 4096 is the first byte behind the chunk, so this case pins the end
             // of an allocation as exclusive.
             Put(a, BatchStart(a + 4096));
             return a;
         },
         "which lies outside every allocation"},
        {"zeroed chunk without a batch end",
         [&] { return Chunk(); },
         "runs past the end of its allocation at "},
        // A length byte of 0 makes a 2-dword batch start, whose address would be read from behind it.
        {"batch start too short for its address",
         [&] {
             const std::uint64_t a = Chunk();
             // The dword behind the two-dword packet would serve both as the upper half of the
             // address and as the next packet, so the reader has to refuse the packet before it
             // follows the jump.
             Put(a, {0x18800100, 0x1000, 0x05000000});
             return a;
         },
         "malformed packet: BatchStart (header 0x18800100) at "},
        {"second-level batch start too short for its address",
         [&] {
             const std::uint64_t a = Chunk();
             Put(a, {0x18C00100, 0x1000, 0x05000000});
             return a;
         },
         "malformed packet: SecondLevelBatchStart (header 0x18c00100)"},
        {"shortened atomic below its 3-dword form",
         [&] {
             const std::uint64_t a = Chunk();
             // A length byte of 0 announces 2 dwords, one fewer than the shortest accepted atomic.
             Put(a, Join({{0x17800000, 0x1000}, kBatchEnd}));
             return a;
         },
         "malformed packet: Atomic"},
    };
    for (const Case& c : cases) {
        const std::uint64_t address = c.build();
        const std::string error = ErrorOf(address);
        // The case's description and the actual text go into the failure output, since the cases
        // share this one check.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// The runs of a walk, as the dump gives them: one line per stretch between jumps, zero dwords included.
TEST_F(Reader, DumpListsEveryRunFromTheStartToTheBatchEnd)
{
    const std::uint64_t a = Chunk();
    const std::uint64_t b = Chunk();
    // The first run is 7 dwords long: three of the register write, one zero and three of the jump,
    // which belongs to the run it ends.
    Put(a, Join({kRegisterWrite, {0}, BatchStart(b + 16)}));
    // The second run starts at offset 16, where the jump lands, and stops with the batch end; the
    // flush behind it must not show up in the dump.
    Put(b + 16, Join({kPredicate, kBatchEnd, kFlush}));
    const DecodedStream walk = reader.Walk(a);
    ASSERT_EQ(walk.runs.size(), 2u);
    EXPECT_TRUE(reader.Read(a).runs.empty()) << "a plain read keeps no runs";
    char expected[256];
    // The jump's last two dwords are computed as BatchStart stores them: the low half of the
    // target, already a multiple of four, and bits 32 to 47.
    std::snprintf(expected, sizeof expected,
                  "@start 0x%016llx\n"
                  "0x%016llx: 11000001 00007004 00100990 00000000 18800101 %08x %08x\n"
                  "0x%016llx: 06000082 05000000\n",
                  static_cast<unsigned long long>(a), static_cast<unsigned long long>(a),
                  static_cast<unsigned>(b + 16), static_cast<unsigned>(b >> 32) & 0xFFFFu,
                  static_cast<unsigned long long>(b + 16));
    EXPECT_EQ(CommandStreamReader::Dump(walk), expected);
    // firstRunEnd is an index into packets and names the packet that closes the first run, here
    // index 1, behind the register write.
    EXPECT_EQ(walk.packets[walk.firstRunEnd].Name(), "BatchStart");
}

// The packet lengths as the hardware defines them, written down apart from the packet table the writers
// and the reader share: a wrong row there fails here. Rows with a length field are also read one dword
// shorter than their fixed fields, which must be refused.
// The forms one row holds: a register load chained to the next one (bit 21), and the predicate
// packet's other modes (indirect draws re-enable it with 0x00800000, the atomic copies write 0x00800003).
TEST_F(Reader, ChainedRegisterLoadsAndEveryPredicateModeDecodeAsTheirRow)
{
    const struct {
        std::uint32_t header;
        std::string_view name;
        std::uint32_t dwords;
    } forms[] = {{0x14A00002, "RegisterLoad", 4}, {0x00800000, "SetPredicate", 1}, {0x00800003, "SetPredicate", 1}};
    for (const auto& form : forms) {
        const std::uint64_t a = Chunk();
        Dwords packet(form.dwords, 0);
        packet[0] = form.header;
        Put(a, Join({packet, kBatchEnd}));
        const DecodedStream stream = reader.Read(a);
        // The count exposes a wrong length: a form read as too long would swallow the batch end
        // behind it. One read as too short would leave zero dwords that pass as no-ops, which is
        // why the packet's size is checked as well.
        ASSERT_EQ(stream.packets.size(), 2u) << std::hex << form.header;
        EXPECT_EQ(stream.packets[0].Name(), form.name);
        EXPECT_EQ(stream.packets[0].dwords.size(), form.dwords);
    }
}

TEST_F(Reader, EveryPacketRowDecodesAtItsDefinedLength)
{
    struct Expected {
        std::string_view name;
        std::uint32_t header;
        std::uint32_t dwords;
        std::uint32_t fewest;   // a shortened form still holding every fixed field
    };
    // Where a header has a length field, it agrees with the dwords column: 0x17840009 gives 9 + 2
    // = 11. The field is not equally wide everywhere, since the declaration list's 0x79170101
    // stands for 0x101 + 2 = 259 dwords and needs nine bits. Where the last two columns are equal,
    // the packet has no shorter form.
    const Expected expected[] = {
        {"BatchStart", 0x18800101, 3, 3},          {"SecondLevelBatchStart", 0x18C00101, 3, 3},
        {"BatchEnd", 0x05000000, 1, 1},            {"Flush", 0x7A000004, 6, 6},
        {"RegisterWrite", 0x11000001, 3, 3},       {"RegisterLoad", 0x14800002, 4, 4},
        {"RegisterStore", 0x12000002, 4, 4},       {"RegisterCopy", 0x15000001, 3, 3},
        {"MemoryWrite", 0x10000002, 4, 4},         {"MemoryWrite64", 0x10200003, 5, 5},
        {"MemoryCopy", 0x17000003, 5, 5},          {"Atomic", 0x17840009, 11, 3},
        {"PredicateNotEqualZero", 0x06000082, 1, 1}, {"PredicateEqualZero", 0x060000C2, 1, 1},
        {"Math", 0x0D000003, 5, 5},                {"ComputeStateFlush", 0x70040000, 2, 2},
        {"ComputeFrontEndState", 0x70000007, 9, 9}, {"StateBaseAddress", 0x61010011, 19, 16},
        {"SystemRoutineAddress", 0x61020001, 3, 3}, {"ScratchAddress", 0x61040001, 3, 3},
        {"PipelineSelect", 0x69040010, 1, 1},      {"InterfaceDescriptorLoad", 0x70020002, 4, 4},
        {"BlendStatePointers", 0x78240000, 2, 2},  {"DepthStencilState", 0x784E0002, 4, 4},
        {"EntryAllocation", 0x78300000, 2, 2},     {"SamplePattern", 0x791C0007, 9, 9},
        {"ApplicationId", 0x07000000, 1, 1},       {"StageTablesVertex", 0x78260000, 2, 2},
        {"StageTablesHull", 0x78270000, 2, 2},     {"StageTablesDomain", 0x78280000, 2, 2},
        {"StageTablesGeometry", 0x78290000, 2, 2}, {"StageTablesPixel", 0x782A0000, 2, 2},
        {"DrawingExtent", 0x79000002, 4, 4},       {"RasterDefaults", 0x790A0001, 3, 3},
        {"DepthDefaults", 0x784C0000, 2, 2},       {"DepthBuffer", 0x78050006, 8, 8},
        {"StencilBuffer", 0x78060003, 5, 5},       {"HierarchicalDepthBuffer", 0x78070003, 5, 5},
        // The blit engine's templates; vertex elements take 2 dwords each, one to four of them.
        {"IdentificationNoop", 0x00412345, 1, 1},  {"SetPredicate", 0x00800000, 1, 1},
        {"VfStatistics", 0x680B0000, 1, 1},        {"VertexElements", 0x78090007, 9, 3},
        {"VfInstancing", 0x78490001, 3, 3},        {"VertexShader", 0x78100007, 9, 9},
        {"VsConstants", 0x78150009, 11, 11},       {"HsConstants", 0x78190009, 11, 11},
        {"DsConstants", 0x781A0009, 11, 11},       {"GsConstants", 0x78160009, 11, 11},
        {"PsConstants", 0x78170009, 11, 11},       {"VfSgvs", 0x784A0000, 2, 2},
        {"VfComponentPacking", 0x78550003, 5, 5},  {"HullShader", 0x781B0007, 9, 9},
        {"Tessellator", 0x781C0002, 4, 4},         {"DomainShader", 0x781D0009, 11, 11},
        {"GeometryShader", 0x78110008, 10, 10},    {"StreamOut", 0x781E0003, 5, 5},
        {"SampleMask", 0x78180000, 2, 2},          {"PsBlend", 0x784D0000, 2, 2},
        {"Raster", 0x78500003, 5, 5},              {"Clip", 0x78120002, 4, 4},
        {"StripsFans", 0x78130002, 4, 4},          {"SetupBackend", 0x781F0004, 6, 6},
        {"SetupBackendSwizzle", 0x78510009, 11, 11}, {"Windower", 0x78140000, 2, 2},
        {"PsExtra", 0x784F0000, 2, 2},             {"PixelShader", 0x7820000A, 12, 12},
        {"ClearParams", 0x78040001, 3, 3},         {"Multisample", 0x780D0000, 2, 2},
        {"ScissorStatePointers", 0x780F0000, 2, 2}, {"SfClipViewportPointers", 0x78210000, 2, 2},
        {"CcViewportPointers", 0x78230000, 2, 2},  {"ColorCalcStatePointers", 0x780E0000, 2, 2},
        {"VfTopology", 0x784B0000, 2, 2},          {"VertexBuffers", 0x78080003, 5, 5},
        {"Primitive", 0x7B000105, 7, 7},           {"HizOp", 0x78520003, 5, 5},
        {"FastCopyBlt", 0x50800008, 10, 10},       {"SrcCopyBlt", 0x54C00008, 10, 10},
        {"BlitterFlush", 0x13040003, 5, 5},
        // The fixed-function state of command lists.
        {"IndexBuffer", 0x780A0003, 5, 5},         {"StreamOutputBuffer", 0x79180006, 8, 8},
        {"PushConstantsVertex", 0x79120000, 2, 2}, {"PushConstantsHull", 0x79130000, 2, 2},
        {"PushConstantsDomain", 0x79140000, 2, 2}, {"PushConstantsGeometry", 0x79150000, 2, 2},
        {"PushConstantsPixel", 0x79160000, 2, 2},
        // The pipeline's stage state: a declaration list of 128 rows, the vertex-fetch state.
        {"StreamOutDeclList", 0x79170101, 259, 3}, {"VfState", 0x780C0200, 2, 2},
        // The compute walker, as pipeline states prepare it.
        {"ComputeWalker", 0x7105000D, 15, 15},
    };
    // Goes through the shared packet table and looks up each row above by name, so a row added
    // there without an entry here fails with its name.
    for (const VANTO::PacketInfo& row : VANTO::kPacketTable) {
        const Expected* e = nullptr;
        for (const Expected& candidate : expected) {
            e = candidate.name == row.name ? &candidate : e;
        }
        // Has to stop the test, because the checks below dereference the entry.
        ASSERT_NE(e, nullptr) << row.name << " has no defined length here: add it from the packet's definition";
        EXPECT_EQ(row.header, e->header) << row.name;
        EXPECT_EQ(row.dwords, e->dwords) << row.name;
        EXPECT_EQ(VANTO::MinPacketDwords(row), e->fewest) << row.name;

        // The packet at its length, its fields zero (a jump's address at a batch end), then a batch end.
        const std::uint64_t a = Chunk();
        Dwords packet(e->dwords, 0);
        packet[0] = e->header;
        const bool jumps = row.flow == VANTO::PacketFlow::Chain || row.flow == VANTO::PacketFlow::Call;
        if (jumps) {
            // With zeroed fields a jump would lead to address 0, so these rows get a real target
            // that holds nothing but a batch end. Both jump rows are three dwords long, so the
            // packet built below still has the defined length.
            const std::uint64_t end = Chunk();
            Put(end, kBatchEnd);
            packet = BatchStart(end, e->header);
        }
        Put(a, Join({packet, kBatchEnd}));
        const DecodedStream stream = reader.Read(a);
        // A batch end ends it there; a call runs its batch end first.
        const std::size_t packets = row.flow == VANTO::PacketFlow::End ? 1 : row.flow == VANTO::PacketFlow::Call ? 3 : 2;
        // A chain yields its packet and the target's batch end, and a plain packet itself and the
        // batch end behind it, which makes 2. A call yields itself, the called batch end and the
        // one it returns to, which makes 3.
        ASSERT_EQ(stream.packets.size(), packets) << row.name;
        EXPECT_EQ(stream.packets[0].Name(), row.name);
        EXPECT_EQ(stream.packets[0].dwords.size(), e->dwords) << row.name;
        // One dword below the fixed fields (a 2-dword packet has no shorter form).
        if (row.lengthBits != 0 && e->fewest > 2) {
            const std::uint32_t length = VANTO::LengthMask(row);
            // The field holds the length minus two, so a packet of fewest - 1 dwords needs fewest
            // - 3. For StateBaseAddress that is 16 - 3 = 13, or 15 dwords; for Atomic it is 0, or
            // 2 dwords. The condition above keeps the subtraction from wrapping below zero.
            packet[0] = (e->header & ~length) | ((e->fewest - 3) & length);
            // Overwrites the same chunk. The packet keeps its full size in memory and just its
            // header claims fewer dwords, so the refusal has to come from the length field.
            Put(a, Join({packet, kBatchEnd}));
            EXPECT_NE(ErrorOf(a).find("malformed packet: " + std::string(row.name)), std::string::npos) << row.name;
        }
    }
}

}  // namespace

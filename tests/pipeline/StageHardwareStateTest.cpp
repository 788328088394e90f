// Kernel placement, scratch space, the URB split and the stage hardware state of graphics pipelines,
// on a device of the compiler stand-in's adapter with real pools.
#include "RootSignatureFixture.h"

#include "core/Exception.h"
#include "entry/device/Device.h"
#include "pipeline/BufferChunkCursor.h"
#include "pipeline/ScratchSpaceCache.h"
#include "pipeline/StageHardwareState.h"
#include "pipeline/UrbPartition.h"
#include "resources/memory/ChunkPool.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace pipelinetest {
namespace {

using VANTO::BufferChunkCursor;
using VANTO::CursorReservation;
namespace sl = VANTO::stage_layout;

// Feeds hand-written stage records and synthetic kernel bytes to the pipeline encoders, then
// compares the packet words, addresses and cursor positions with values worked out by hand. Tests
// that place anything call Start first, because the pools, scratch caches and adapter record are
// reached through the device it makes. A Record stands for compiled stage output, a cursor hands
// out the chunk space that kernels and constants are copied into, and the encoders join the two in
// a state block. Cursors that took a chunk are released at the end of the test. The last two tests
// build bare adapter records instead and need no device.
class StageState : public RootSignatureFixture {
protected:
    // The GT words count only when set before the adapter opens.
    void Start(std::uint32_t gtA = 0, std::uint32_t gtB = 0)
    {
        // Both words are written even when they are zero, so a test calling Start() without
        // arguments gets the table and factor for no GT bits: 192 KB of URB in 8 KB chunks.
        runtime.Record().Set32(F::GtConfigWordA, gtA);
        runtime.Record().Set32(F::GtConfigWordB, gtB);
        MakeDevice();
    }

    // A cursor over a chunk of the device's instruction pool.
    BufferChunkCursor Cursor(std::uint32_t size)
    {
        BufferChunkCursor cursor;
        VANTO::InitKernelHeapCursor(cursor, TheDevice().InstructionPool(), size);
        // The caller receives the chunk with the cursor and has to call Release on it; nothing in
        // the fixture keeps track of it.
        return cursor;
    }

    std::uint32_t Word(const CursorReservation& at, std::uint32_t offset)
    {
        return ReadAt<std::uint32_t>(at.cpuAddress, offset);
    }
};

// A stage record of the kind's size with its kernels attached in the test's memory.
struct Record {
    // The vector zero-fills the bytes, so a field the test does not set reads as 0. The URB tests
    // rely on this: a stage whose entry size stays 0 counts as inactive.
    explicit Record(std::uint32_t size) : bytes(size) {}
    void Kernel(const VANTO::StageRecordLayout& layout, unsigned slot, const std::vector<std::uint8_t>& code)
    {
        // Only the pointer is stored, so the code vector must outlive every encode that reads the
        // record. The size sits four bytes after the pointer, which makes the pointer field 32
        // bits wide.
        WriteAt(bytes.data(), layout.kernels[slot], static_cast<const void*>(code.data()));
        WriteAt(bytes.data(), layout.kernels[slot] + 4, static_cast<std::uint32_t>(code.size()));
    }
    // Offsets are in bytes and need not be multiples of four, hence WriteAt rather than an indexed
    // word array.
    void Word(std::uint32_t offset, std::uint32_t value) { WriteAt(bytes.data(), offset, value); }
    std::uint8_t* Data() { return bytes.data(); }
    std::vector<std::uint8_t> bytes;
};

// Bytes count up from the seed and wrap at 256, so kernels with different seeds differ from their
// first byte and a copy from the wrong source shows in memcmp.
std::vector<std::uint8_t> Code(std::uint32_t size, std::uint8_t seed)
{
    std::vector<std::uint8_t> code(size);
    for (std::uint32_t i = 0; i < size; ++i) {
        code[i] = static_cast<std::uint8_t>(seed + i);
    }
    return code;
}

// ReserveAligned rounds the position up to 64, places the bytes and adds 512 bytes of room behind
// them. The first kernel ends at 0 + 10 + 512 = 522, which rounds up to 576; the second ends at
// 576 + 100 + 512 = 1188.
TEST_F(StageState, KernelsArePlacedAt64WithRoomBehindAndCopied)
{
    Start();
    BufferChunkCursor cursor = Cursor(4096);
    ASSERT_NE(cursor.cpuBase, nullptr);
    const auto first = Code(10, 1);
    const auto second = Code(100, 7);
    EXPECT_EQ(cursor.ReserveAligned(first.data(), 10).offset, 0u);
    const CursorReservation placed = cursor.ReserveAligned(second.data(), 100);
    EXPECT_EQ(placed.offset, 576u) << "64-aligned after 10 + 512";
    EXPECT_EQ(cursor.used, 1188u);
    EXPECT_EQ(placed.gpuAddress, cursor.chunk.gpuAddress + 576);
    EXPECT_EQ(std::memcmp(placed.cpuAddress, second.data(), 100), 0);
    // Plain Reserve neither aligns nor adds room: it starts at 1188 although that is no multiple
    // of 64, and moves the position by exactly 10.
    const CursorReservation unaligned = cursor.Reserve(first.data(), 10);
    EXPECT_EQ(unaligned.offset, 1188u);
    EXPECT_EQ(cursor.used, 1198u);

    // The sizing rule gives the same ends without a chunk.
    const VANTO::KernelPlacement sized = VANTO::PlaceRecordKernel(1188, 100, 522);
    // The arguments are capacity, size and the position so far. A capacity of 1188 is just enough
    // for a kernel placed from 522, and 1187 fails by one byte, so sizing and real placement must
    // agree exactly.
    EXPECT_TRUE(sized.fits);
    EXPECT_EQ(sized.used, 1188u);
    EXPECT_FALSE(VANTO::PlaceRecordKernel(1187, 100, 522).fits);
    cursor.Release();
}

// Sizes can come from a stored blob: a reservation past the chunk is refused, not written.
TEST_F(StageState, AReservationPastTheChunkIsRefused)
{
    Start();
    BufferChunkCursor cursor = Cursor(4096);
    // The bounds are taken from the chunk actually received, since the pool may hand out more than
    // the 4096 bytes asked for.
    const std::uint32_t capacity = cursor.capacityCopy;
    const auto code = Code(64, 3);
    struct Case {
        const char* what;
        std::uint32_t used;
        bool aligned;
        std::uint32_t size;
        bool fits;
    };
    // Each limit is tested on both sides. Aligned sizes leave 512 bytes for the room, unaligned
    // ones may use the last byte. In the wrapping case 64 + 0xFFFFFFF0 is 48 in 32 bits, which
    // would look like a fit if the sum were not checked for overflow.
    const Case cases[] = {
        {"exactly to the end with its room", 0, true, capacity - 512, true},
        {"one byte over with its room", 0, true, capacity - 511, false},
        {"unaligned to the end", capacity - 64, false, 64, true},
        {"unaligned one over", capacity - 63, false, 64, false},
        {"an offset past the chunk", capacity + 1, true, 0, false},
        {"a size that wraps", 64, false, 0xFFFFFFF0u, false},
    };
    for (const Case& c : cases) {
        // Setting the position by hand makes the cases independent of each other and of their
        // order.
        cursor.used = c.used;
        const auto reserve = [&] {
            // The source is null because only the bounds matter here; the cases that fit reserve
            // space with nothing to copy.
            return c.aligned ? cursor.ReserveAligned(nullptr, c.size) : cursor.Reserve(nullptr, c.size);
        };
        if (c.fits) {
            EXPECT_NO_THROW(reserve()) << c.what;
        } else {
            try {
                reserve();
                ADD_FAILURE() << c.what << ": no throw";
            } catch (const VANTO::Exception& e) {
                EXPECT_EQ(e.Result(), VANTO::E_INVALIDARG) << c.what;
                // The check has to come before the position moves, so that a caller catching the
                // exception still holds a usable cursor.
                EXPECT_EQ(cursor.used, c.used) << c.what << ": nothing reserved";
            }
        }
    }
    BufferChunkCursor sizing;
    VANTO::InitSizingCursor(sizing);
    EXPECT_THROW(sizing.ReserveAligned(code.data(), 1), VANTO::Exception) << "an empty chunk holds nothing";
    cursor.Release();
}

TEST_F(StageState, TheFamilyTakesItsChunksFromItsSourcesAndGivesThemBack)
{
    Start();
    VANTO::Device& device = TheDevice();
    VANTO::ChunkPool& pool = device.InternalBufferPool();
    // The pool belongs to the device and may already hold retired chunks, so the test compares
    // against this starting count rather than an absolute number.
    const std::size_t retired = pool.RetiredCount();
    BufferChunkCursor tagged;
    VANTO::InitTaggedCursor(tagged, pool, 1000, 0x55);
    // The request is a lower bound. Later limits have to follow the capacity received, not the
    // 1000 bytes requested.
    EXPECT_GE(tagged.capacity, 1000u);
    EXPECT_EQ(tagged.capacityCopy, tagged.capacity);
    EXPECT_EQ(tagged.Reserve(nullptr, 4).tag, 0x55u);

    VANTO::SplitBufferChunkCursor split;
    VANTO::InitSplitCursor(split, pool, 200000, 1);
    EXPECT_EQ(split.firstSize, 65536u);
    // The first part is fixed at 64 KB; the second takes what is left, up to 1 MB. A chunk of
    // exactly 200000 bytes would give 134464.
    EXPECT_EQ(split.secondSize, std::min<std::uint32_t>(split.capacity - 65536, 1048576));

    BufferChunkCursor empty;
    VANTO::InitConstantCursor(empty, pool, 0);
    EXPECT_FALSE(empty.HasChunk()) << "no chunk for 0 bytes";

    tagged.Release();
    split.Release();
    // Releasing a cursor that took no chunk is allowed and adds nothing to the retired count,
    // which is why the total below rises by two and not three.
    empty.Release();
    EXPECT_EQ(pool.RetiredCount(), retired + 2) << "both chunks back in their pool";
}

// The cache keeps one chunk per scratch code. A request that fits gets the existing chunk, and a
// larger one replaces it for later callers.
TEST_F(StageState, StagesOfOneScratchCodeShareTheirChunkUntilOneNeedsMore)
{
    Start();
    VANTO::ScratchSpaceCache& cache = TheDevice().ScratchCaches().For(1);
    EXPECT_EQ(&cache, &TheDevice().ScratchCaches().Default()) << "no stage has a cache of its own";
    const VANTO::BufferChunk first = VANTO::GetScratchSpace(cache, 3, 4096);
    const VANTO::BufferChunk second = VANTO::GetScratchSpace(cache, 3, 1024);
    EXPECT_TRUE(first.Equals(second)) << "sized by the first";
    EXPECT_FALSE(first.Equals(VANTO::GetScratchSpace(cache, 4, 1024))) << "another code, another chunk";

    // Three times the real size is requested, not three times 4096, because the pool may have
    // rounded the first chunk up and the request must exceed it.
    const VANTO::BufferChunk larger = VANTO::GetScratchSpace(cache, 3, 3 * first.size);
    EXPECT_FALSE(larger.Equals(first));
    EXPECT_GE(larger.size, 3 * first.size) << "a larger need gets a larger chunk";
    // Even a tiny request now returns the larger chunk: the cache does not go back to the smaller
    // one.
    EXPECT_TRUE(VANTO::GetScratchSpace(cache, 3, 16).Equals(larger));

    // Many pipelines at once: one chunk.
    VANTO::ScratchSpaceCache& own = TheDevice().ScratchCaches().Add(2);
    // Once a cache has been added for a stage, For returns it instead of the default one that
    // stage 1 got above.
    EXPECT_EQ(&TheDevice().ScratchCaches().For(2), &own);
    // The vector has its full size before the threads start, so each thread writes only its own
    // element and no reallocation can happen. The elements are read after the joins.
    std::vector<VANTO::BufferChunk> seen(8);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < seen.size(); ++t) {
        // The index is captured by value because the loop changes it while earlier threads may
        // still be running.
        threads.emplace_back([&, t] { seen[t] = VANTO::GetScratchSpace(own, 5, 2048); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const VANTO::BufferChunk& chunk : seen) {
        EXPECT_TRUE(chunk.Equals(seen[0]));
    }
}

// The split of the default table (192 KB, 8 KB chunks: 20 chunks after the 4 of the base) with every
// stage active and a rest of 10 after the minimums.
TEST_F(StageState, TheUrbRestIsSharedByTheFixedShares)
{
    Start();
    Record vertex(342), hull(553), domain(572), geometry(1608);
    vertex.Word(sl::kVertex.urbEntrySize, 27);     // 14 units: minimum 7
    hull.Word(sl::kHull.urbEntrySize, 1);          // 1 unit: minimum 1
    domain.Word(sl::kDomain.urbEntrySize, 2);      // 1 unit
    geometry.Word(sl::kGeometry.urbEntrySize, 1);  // 1 unit
    VANTO::EncodeUrbState(GetAdapter().Record(), 0, vertex.Data(), hull.Data(), domain.Data(), geometry.Data());
    // Vertex 7 + 1, hull 1 + 3, domain 1 + 2, geometry 1 + 4 chunks, from chunk 4 on.
    const std::uint32_t expected[4][2] = {{0x78300000, 4u << 25 | 13u << 16 | 73},
                                          {0x78310000, 12u << 25 | 512},
                                          {0x78320000, 16u << 25 | 384},
                                          {0x78330000, 19u << 25 | 640}};
    Record* records[] = {&vertex, &hull, &domain, &geometry};
    for (unsigned s = 0; s < 4; ++s) {
        EXPECT_EQ(ReadAt<std::uint32_t>(records[s]->Data(), 0), expected[s][0]) << s;
        EXPECT_EQ(ReadAt<std::uint32_t>(records[s]->Data(), 4), expected[s][1]) << s;
    }
}

// With one active stage all 20 chunks, 2560 units, go to vertices. Output 5 takes 3 units: 853
// entries, rounded down to 848. Output 7 takes 4 units: 640. Output 0 still takes 1 unit, and its
// 2560 entries are cut to the table's maximum of 1856.
TEST_F(StageState, SmallVertexEntriesComeInEights)
{
    Start();
    for (std::uint32_t output : {5u, 7u, 0u}) {
        Record vertex(342), hull(553), domain(572), geometry(1608);
        vertex.Word(sl::kVertex.urbEntrySize, output);
        VANTO::EncodeUrbState(GetAdapter().Record(), 0, vertex.Data(), hull.Data(), domain.Data(), geometry.Data());
        const std::uint32_t word = ReadAt<std::uint32_t>(vertex.Data(), 4);
        const std::uint32_t size = output == 0 ? 1 : (output + 1) / 2;
        EXPECT_EQ(word >> 25, 4u) << output;
        EXPECT_EQ((word >> 16) & 0x1FF, size - 1) << output;
        EXPECT_EQ((word & 0xFFFF) % 8, 0u) << output;
        EXPECT_EQ(word & 0xFFFF, std::min<std::uint32_t>(20 * 128 / size / 8 * 8, 1856)) << output << ": all 20 chunks";
        // The mask drops the start chunk in the top seven bits and keeps the size and count.
        EXPECT_EQ(ReadAt<std::uint32_t>(hull.Data(), 4) & 0x1FFFFFF, 0u) << "inactive stages get no entries";
    }
}

TEST_F(StageState, WithTheCompilersFlagOnlyTheVertexPacketIsWritten)
{
    Start();
    Record vertex(342), hull(553), domain(572), geometry(1608);
    vertex.Word(sl::kVertex.urbEntrySize, 7);
    // The hull gets a real entry size, so the zero word expected below is due to the flag and not
    // to an inactive stage.
    hull.Word(sl::kHull.urbEntrySize, 7);
    VANTO::EncodeUrbState(GetAdapter().Record(), 1, vertex.Data(), hull.Data(), domain.Data(), geometry.Data());
    // Chunk 24 is 192 KB / 8 KB, one past the last chunk of the table.
    EXPECT_EQ(ReadAt<std::uint32_t>(vertex.Data(), 4) >> 25, 24u) << "at the end of the URB";
    EXPECT_EQ(ReadAt<std::uint32_t>(hull.Data(), 0), 0x78310000u);
    EXPECT_EQ(ReadAt<std::uint32_t>(hull.Data(), 4), 0u);
}

TEST_F(StageState, DisabledStagesTakeTheirFixedForms)
{
    Start();
    BufferChunkCursor instructions = Cursor(4096);
    BufferChunkCursor constants;
    // A sizing cursor has no chunk, which is enough here because disabled stages place no
    // constants.
    VANTO::InitSizingCursor(constants);
    VANTO::Device& device = TheDevice();
    VANTO::VertexStageState vertex;
    VANTO::HullStageState hull;
    VANTO::DomainStageState domain;
    VANTO::GeometryStageState geometry;
    VANTO::PixelStageState pixel;
    // One zeroed record of the largest size used here serves four encoders, so none of them reads
    // past its end. The vertex encoder takes a null record instead.
    Record empty(1608);
    VANTO::EncodeVertexStageState(vertex, device, nullptr, nullptr, instructions, constants);
    VANTO::EncodeHullStageState(hull, device, nullptr, empty.Data(), instructions, constants);
    VANTO::EncodeDomainStageState(domain, device, nullptr, empty.Data(), instructions, constants);
    VANTO::EncodeGeometryStageState(geometry, device, nullptr, empty.Data(), instructions, constants);
    VANTO::EncodePixelStageState(pixel, device, nullptr, empty.Data(), instructions, constants);
    EXPECT_EQ(instructions.used, 0u) << "nothing placed";

    using W = std::vector<std::uint32_t>;
    // Converting to a vector makes the comparison cover the packet's length as well as its words.
    const auto words = [](const auto& array) { return W(array.begin(), array.end()); };
    EXPECT_EQ(words(vertex.vs), (W{0x78100007, 0, 0, 0, 0, 0, 0x800, 0, 0x10000}));
    EXPECT_EQ(words(vertex.sgvs), (W{0x784A0000, 0}));
    EXPECT_EQ(words(vertex.componentPacking), (W{0x78550003, ~0u, ~0u, ~0u, ~0u}));
    EXPECT_EQ(words(vertex.statistics), (W{0x680B0001}));
    EXPECT_EQ(words(hull.hs), (W{0x781B0007, 0, 0x20000000, 0, 0, 0, 0, 0x800, 0}));
    EXPECT_EQ(words(hull.te), (W{0x781C0002, 0, 0x427C0000, 0x42800000}));
    EXPECT_EQ(words(domain.ds), (W{0x781D0009, 0, 0, 0, 0, 0, 0x800, 0x400, 0, 0, 0}));
    EXPECT_EQ(words(geometry.gs), (W{0x78110008, 0, 0, 0, 0, 0, 0x20000, 0x408, 0, 0}));
    EXPECT_EQ(words(geometry.streamOut), (W{0x781E0003, 0x2000000, 0, 0, 0}));
    // The list is 3 words plus two for each of 128 declarations, 259 in total. The low bits of the
    // header hold that length minus two, 0x101.
    W declList(259, 0);
    declList[0] = 0x79170101;
    EXPECT_EQ(words(geometry.declList), declList);
    EXPECT_EQ(geometry.declarationCount, 128u);
    EXPECT_EQ(words(pixel.ps), (W{0x7820000A, 0, 0, 0x4000000, 0, 0, 0x800002, 0, 0, 0, 0, 0}));
    EXPECT_EQ(words(pixel.extra), (W{0x784F0000, 0}));
    EXPECT_EQ(words(pixel.wm), (W{0x78140000, 0x80000280}));
    EXPECT_EQ(words(pixel.sbe), (W{0x781F0004, 0x820, 0, 0, ~0u, ~0u}));
    W swizzle(11, 0);
    swizzle[0] = 0x78510009;
    EXPECT_EQ(words(pixel.sbeSwizzle), swizzle);
    instructions.Release();
}

TEST_F(StageState, AVertexKernelIsPatchedInWithItsScratchConstantsAndInputs)
{
    Start();
    BufferChunkCursor instructions = Cursor(4096);
    BufferChunkCursor constants;
    VANTO::InitConstantCursor(constants, TheDevice().InternalBufferPool(), 256);
    Record record(342);
    const auto code = Code(100, 9);
    record.Kernel(sl::kVertex, 0, code);
    record.Word(sl::kVertex.stagePacket, 0x78100007);
    // Kernels are 64-aligned, so the low six bits of their address are free and the compiled bits
    // stay there when the address is merged in.
    record.Word(sl::kVertex.stagePacket + 4, 0x2A);            // compiled bits 5:0 of the pointer word
    record.Word(sl::kVertex.stagePacket + 16, 0x150 | 3);      // scratch word: code 3
    // This filler must be gone afterwards: the vertex encoder is expected to leave 0 in the word,
    // while the pixel stage keeps its counterpart.
    record.Word(sl::kVertex.stagePacket + 20, 0x1234);
    record.Word(sl::kVertex.stagePacket + 28, 15u << 23);      // 16 threads
    record.Word(sl::kVertex.scratchSize, 64);
    record.Word(sl::kVertexSgvs, 0x784A0000);
    const auto data = Code(24, 40);
    record.bytes[sl::kVertex.constantFlag] = 1;
    // The constant data follows the flag byte directly, pointer at +1 and size at +5, so both
    // fields are unaligned.
    WriteAt(record.Data(), sl::kVertex.constantFlag + 1, static_cast<const void*>(data.data()));
    record.Word(sl::kVertex.constantFlag + 5, 24);
    // The used inputs have gaps on purpose, and their masks are 3, 5 and 12. This separates
    // packing by position in the list from packing by input number.
    for (unsigned input : {0u, 2u, 9u}) {
        record.bytes[sl::kVertexInputMasks + input] = static_cast<std::uint8_t>(input + 3);
    }
    VANTO::VertexStageState block;
    VANTO::EncodeVertexStageState(block, TheDevice(), nullptr, record.Data(), instructions, constants);

    const std::uint64_t kernel = instructions.chunk.gpuAddress;
    EXPECT_EQ(block.vs[1], (static_cast<std::uint32_t>(kernel) & ~0x3Fu) | 0x2A);
    EXPECT_EQ(block.vs[2], static_cast<std::uint32_t>(kernel >> 32));
    EXPECT_EQ(std::memcmp(block.kernel.cpuAddress, code.data(), code.size()), 0);
    EXPECT_EQ(instructions.used, 612u) << "the kernel and its room: what sizing gives";

    // Asking for 0 bytes returns the chunk the encoder already caused to be cached for code 3,
    // without making it grow.
    const VANTO::BufferChunk scratch = VANTO::GetScratchSpace(TheDevice().ScratchCaches().Default(), 3, 0);
    EXPECT_GE(scratch.size, 16u * 64) << "threads x per-thread bytes";
    // The scratch address replaces the bits from 10 up; the low ten keep the compiled value 0x150
    // | 3 = 0x153.
    EXPECT_EQ(block.vs[4], (static_cast<std::uint32_t>(scratch.gpuAddress) & ~0x3FFu) | 0x153);
    EXPECT_EQ(block.vs[5], 0u);

    EXPECT_EQ(block.constants.offset, 0u);
    EXPECT_EQ(std::memcmp(block.constants.cpuAddress, data.data(), data.size()), 0);
    // Bits 0, 2 and 9 give 1 + 4 + 0x200. The packing word below uses four bits per listed input:
    // 3 | 5 << 4 | 12 << 8 = 0xC53.
    EXPECT_EQ(block.usedInputs, 0x205u);
    EXPECT_EQ(block.componentPacking[1], 0xC53u) << "masks 3, 5 and 12 in the listed order";
    EXPECT_EQ(block.sgvs[0], 0x784A0000u);
    instructions.Release();
    constants.Release();
}

TEST_F(StageState, APixelStageOfThreeWidthsPlacesThreeKernels)
{
    Start(1u << 31);   // a dispatcher factor of 8
    BufferChunkCursor instructions = Cursor(8192);
    BufferChunkCursor constants;
    VANTO::InitSizingCursor(constants);
    Record record(512);
    const auto k8 = Code(10, 1), k16 = Code(200, 2), k32 = Code(70, 3);
    record.Kernel(sl::kPixel, 0, k8);
    record.Kernel(sl::kPixel, 1, k16);
    record.Kernel(sl::kPixel, 2, k32);
    record.Word(sl::kPixel.stagePacket, 0x7820000A);
    // The thread field from bit 23 holds the count minus one, as in the vertex packet, so 1 means
    // two threads.
    record.Word(sl::kPixel.stagePacket + 24, 0x7 | 1u << 23);   // widths 8, 16, 32; 2 threads
    record.Word(sl::kPixel.stagePacket + 16, 2);              // scratch code 2
    record.Word(sl::kPixel.stagePacket + 20, 0x77);           // kept for the pixel stage
    record.Word(sl::kPixel.scratchSize, 32);
    record.Word(sl::kPixelExtra, 0x784F0000);
    record.Word(sl::kPixelWindower, 0x78140000);
    record.Word(sl::kPixelSetupBackend, 0x781F0004);
    VANTO::PixelStageState block;
    VANTO::EncodePixelStageState(block, TheDevice(), nullptr, record.Data(), instructions, constants);

    EXPECT_EQ(block.dispatchWidths, 7u);
    // The first kernel ends at 10 + 512 = 522, rounded to 576; the second ends at 576 + 200 + 512
    // = 1288, rounded to 1344.
    const std::uint32_t offsets[3] = {0, 576, 1344};   // each 64-aligned after 512 bytes
    // The three kernel addresses are not adjacent in the packet: slot 0 uses words 1 and 2, slot 1
    // words 8 and 9, slot 2 words 10 and 11.
    const unsigned words[3] = {1, 8, 10};
    for (unsigned slot = 0; slot < 3; ++slot) {
        const std::uint64_t at = instructions.chunk.gpuAddress + offsets[slot];
        EXPECT_EQ(block.kernels[slot].offset, offsets[slot]) << slot;
        EXPECT_EQ(block.ps[words[slot]], static_cast<std::uint32_t>(at) & ~0x3Fu) << slot;
        EXPECT_EQ(block.ps[words[slot] + 1], static_cast<std::uint32_t>(at >> 32)) << slot;
    }
    EXPECT_EQ(instructions.used, offsets[2] + 70 + 512);
    EXPECT_EQ(block.ps[5], 0x77u);
    const VANTO::BufferChunk scratch = VANTO::GetScratchSpace(TheDevice().ScratchCaches().Default(), 2, 0);
    // The pixel stage multiplies by the dispatcher factor as well: 8 x 2 threads x 32 bytes is
    // 512.
    EXPECT_GE(scratch.size, 8u * 2 * 32);
    EXPECT_EQ(block.wm[0], 0x78140000u) << "the record's words";
    // The test sets no swizzle header in the record, so this one comes from the encoder.
    EXPECT_EQ(block.sbeSwizzle[0], 0x78510009u);
    instructions.Release();
}

TEST_F(StageState, ThePixelDispatcherFactorFollowsTheGtBits)
{
    struct Case {
        std::uint32_t a, b, factor;
    };
    // The last row sets two deciding bits at once: bit 1 of word B wins over bit 31 of word A.
    // With no bit set the factor is 0.
    const Case cases[] = {
        {0, 1u << 1, 12}, {1u << 31, 0, 8}, {1u << 28, 0, 4},       {0, 1u << 28, 4},
        {0, 1u << 30, 4}, {0, 1u << 29, 4}, {0, 0, 0},              {1u << 23, 0, 4},
        {1u << 31, 1u << 1, 12},
    };
    for (const Case& c : cases) {
        // The record is a view over these zeroed bytes, so the vector has to live until the call
        // returns.
        std::vector<std::uint8_t> bytes(VANTO::AdapterRecord::kSize);
        WriteAt(bytes.data(), F::GtConfigWordA, c.a);
        WriteAt(bytes.data(), F::GtConfigWordB, c.b);
        EXPECT_EQ(VANTO::PixelDispatcherFactor(VANTO::AdapterRecord(bytes.data())), c.factor) << c.a << " " << c.b;
    }
}

TEST_F(StageState, TheUrbTableFollowsTheGtBitsAndProduct)
{
    struct Case {
        std::uint32_t a, b, product, kilobytes, chunk, vertexMax;
    };
    // The product matters only beside certain bits: with bit 1 of word B, 19 and 21 select
    // different sizes, and with bit 23 of word A, 20 halves the vertex maximum that 7 gets. The
    // row without bits is the table the split tests above count on.
    const Case cases[] = {
        {0, 1u << 28, 0, 192, 4096, 704},  {0, 1u << 29, 0, 128, 4096, 352},   {0, 1u << 31, 0, 384, 8192, 4512},
        {0, 1u << 1, 19, 384, 8192, 1856}, {0, 1u << 1, 21, 336, 8192, 1792},  {1u << 23, 0, 20, 192, 8192, 928},
        {1u << 23, 0, 7, 192, 8192, 1856}, {1u << 28, 0, 0, 384, 8192, 1856},  {0, 0, 0, 192, 8192, 1856},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(VANTO::AdapterRecord::kSize);
        WriteAt(bytes.data(), F::GtConfigWordA, c.a);
        WriteAt(bytes.data(), F::GtConfigWordB, c.b);
        WriteAt(bytes.data(), F::ProductFamily, c.product);
        const VANTO::UrbTable& t = VANTO::SelectUrbTable(VANTO::AdapterRecord(bytes.data()));
        // The base is 32 KB in each of these tables, which makes 4 chunks of 8 KB, the first chunk
        // the split tests expect for vertices.
        EXPECT_EQ(t[0], 32768u);
        EXPECT_EQ(t[1], c.kilobytes) << c.a << " " << c.b << " " << c.product;
        EXPECT_EQ(t[2], c.chunk) << c.a << " " << c.b << " " << c.product;
        EXPECT_EQ(t[5], c.vertexMax) << c.a << " " << c.b << " " << c.product;
        EXPECT_EQ(t[6], 0u);
    }
}

}  // namespace
}  // namespace pipelinetest

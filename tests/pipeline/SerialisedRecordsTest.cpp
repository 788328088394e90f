/*
 * Checks how compiled stage records turn into one flat value and back. A record is a fixed part
 * holding pointers and lengths; its value is that fixed part with the pointers zeroed, followed by
 * the bytes of each part in the order of the format table. Most tests fill a record through the
 * fixture, serialise it, then read the value through a bounded source into a second record, whose
 * newly allocated parts have to be freed again. The others feed in damaged values or lengths and
 * expect a refusal, or pin down the record layout.
 */
#include "RecordFixtures.h"

#include "core/Exception.h"
#include "pipeline/CompiledKernelInfo.h"
#include "pipeline/CompiledStageRecord.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace pipelinetest;
namespace fmt = VANTO::record_format;
using VANTO::ReadAt;
using VANTO::RecordFormat;
using VANTO::RecordPart;
using VANTO::ValueSource;

TEST(SerialisedRecords, AVertexRecordWithoutPartsIsItsFixedPartWithPointersZeroed)
{
    RecordWithParts vertex(fmt::kVertex, {0, 0, 0, 0});
    // Pointer fields that hold addresses of nothing still go out as zero.
    VANTO::WriteAt<std::uint32_t>(vertex.Record(), 149, 0xDEADBEEF);
    const Bytes value = vertex.Serialised();
    ASSERT_EQ(value.size(), 342u);
    for (std::uint32_t i = 0; i < fmt::kVertex.partCount; ++i) {
        EXPECT_EQ(ReadAt<std::uint32_t>(value.data(), fmt::kVertex.parts[i].pointerOffset), 0u) << "part " << i;
    }
    // The expectation is the record itself with only its four pointer fields cleared, so comparing
    // whole values also shows that every other byte of the fixed part goes out unchanged.
    Bytes expected(vertex.Record(), vertex.Record() + 342);
    for (std::uint32_t offset : {149u, 255u, 216u, 20u}) {
        VANTO::WriteAt<std::uint32_t>(expected.data(), offset, 0);
    }
    EXPECT_EQ(value, expected);
}

TEST(SerialisedRecords, AVertexRecordIsFollowedByKernelConstantsPairsAndEntriesAndReadsBackIntoFreshBuffers)
{
    // The counts are elements, not bytes: 100 and 32 single bytes, 2 pairs of 8 bytes and 1 entry
    // of 39 bytes, so the value takes 342 + 100 + 32 + 16 + 39 = 529 bytes.
    RecordWithParts vertex(fmt::kVertex, {100, 32, 2, 1});
    const Bytes value = vertex.Serialised();
    ASSERT_EQ(value.size(), 529u);
    EXPECT_EQ(Bytes(value.begin() + 342, value.begin() + 442), vertex.Part(0));
    EXPECT_EQ(Bytes(value.begin() + 442, value.begin() + 474), vertex.Part(1));
    EXPECT_EQ(Bytes(value.begin() + 474, value.begin() + 490), vertex.Part(2));
    EXPECT_EQ(Bytes(value.begin() + 490, value.end()), vertex.Part(3));

    // Filled with a non-zero pattern so that a field the reader failed to set would show up as
    // 0xCC bytes instead of passing for a null pointer.
    Bytes read(342, 0xCC);
    ValueSource source(value.data(), static_cast<std::uint32_t>(value.size()));
    ASSERT_TRUE(VANTO::ReadSerialisedRecord(fmt::kVertex, read.data(), source));
    EXPECT_EQ(source.Offset(), 529u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        const RecordPart& part = fmt::kVertex.parts[i];
        EXPECT_NE(ReadAt<const void*>(read.data(), part.pointerOffset),
                  ReadAt<const void*>(vertex.Record(), part.pointerOffset));
        EXPECT_EQ(PartBytes(read.data(), part), vertex.Part(i)) << "part " << i;
    }
    // A successful read leaves the record owning a buffer for each part that is not empty. Freeing
    // also nulls the pointers, so the record keeps no address of released memory.
    VANTO::FreeRecordParts(fmt::kVertex, read.data());
    EXPECT_TRUE(AllPartPointersNull(fmt::kVertex, read.data()));
}

// One format with the element counts for its parts, in the order of the format's part table. The
// caller length is handed in from outside, so the same number has to be given when the record is
// built, when it is read and when its parts are compared.
struct FormatCase {
    const char* name;
    const RecordFormat& format;
    std::vector<std::uint32_t> counts;
    std::uint32_t callerLength;
};

TEST(SerialisedRecords, EveryFormatWritesItsPartsInOrderAndReadsThemBack)
{
    const FormatCase cases[] = {
        {"kernel info", fmt::kKernelInfo, {64, 24, 0, 3, 2}, 40},
        {"vertex", fmt::kVertex, {48, 16, 1, 2}, 0},
        {"hull", fmt::kHull, {52, 8, 3, 1}, 0},
        {"domain", fmt::kDomain, {20, 28, 12, 1, 1}, 0},
        {"geometry", fmt::kGeometry, {44, 4, 2, 3}, 0},
        {"pixel", fmt::kPixel, {16, 32, 64, 8, 2, 2}, 0},
        {"StageX", fmt::kStageX, {12, 20, 2}, 0},
        {"StageY", fmt::kStageY, {36, 4, 1}, 0},
        {"pre-geometry", fmt::kPreGeometry, {}, 0},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordWithParts record(c.format, c.counts, 3, c.callerLength);
        const Bytes value = record.Serialised();
        std::uint32_t offset = c.format.fixedSize;
        for (std::uint32_t i = 0; i < c.format.partCount; ++i) {
            const Bytes& part = record.Part(i);
            // This has to stop the test rather than merely record a failure, because the next line
            // forms iterators up to this offset and would run past the end of a value that is too
            // short.
            ASSERT_LE(offset + part.size(), value.size());
            EXPECT_EQ(Bytes(value.begin() + offset, value.begin() + offset + part.size()), part) << "part " << i;
            offset += static_cast<std::uint32_t>(part.size());
        }
        EXPECT_EQ(offset, value.size());

        Bytes read(c.format.fixedSize);
        ValueSource source(value.data(), static_cast<std::uint32_t>(value.size()));
        ASSERT_TRUE(VANTO::ReadSerialisedRecord(c.format, read.data(), source, c.callerLength));
        for (std::uint32_t i = 0; i < c.format.partCount; ++i) {
            EXPECT_EQ(PartBytes(read.data(), c.format.parts[i], c.callerLength), record.Part(i)) << "part " << i;
        }
        VANTO::FreeRecordParts(c.format, read.data());
    }
}

TEST(SerialisedRecords, APartWithoutPointerTakesZerosOfItsLengthAndAnEmptyPartNoBuffer)
{
    // The first part keeps its length of 16 while its pointer is nulled below. Its bytes still
    // have to be there, as zeros, or the 8 bytes of the third part would move from offset 528 to
    // 512 and be read back as part of the first.
    RecordWithParts pixel(fmt::kPixel, {16, 0, 8, 0, 0, 0});
    VANTO::WriteAt<const void*>(pixel.Record(), 185, nullptr);
    const Bytes value = pixel.Serialised();
    ASSERT_EQ(value.size(), 512u + 16 + 8);
    EXPECT_EQ(Bytes(value.begin() + 512, value.begin() + 528), Bytes(16, 0));
    EXPECT_EQ(Bytes(value.begin() + 528, value.end()), pixel.Part(2));

    Bytes read(512);
    ValueSource source(value.data(), static_cast<std::uint32_t>(value.size()));
    ASSERT_TRUE(VANTO::ReadSerialisedRecord(fmt::kPixel, read.data(), source));
    EXPECT_EQ(PartBytes(read.data(), fmt::kPixel.parts[0]), Bytes(16, 0));
    EXPECT_EQ(ReadAt<const void*>(read.data(), 193), nullptr) << "a part of length 0 gets no buffer";
    VANTO::FreeRecordParts(fmt::kPixel, read.data());
}

// Every cut of a valid value, read from storage that ends where the value ends.
TEST(SerialisedRecords, EveryTruncationOfAValueIsRefusedWithNothingLeftAllocated)
{
    RecordWithParts vertex(fmt::kVertex, {100, 32, 2, 1});
    const Bytes value = vertex.Serialised();
    for (std::size_t length = 0; length < value.size(); ++length) {
        // The copy has exactly the cut length, so a read beyond it leaves the vector's elements
        // instead of landing in the rest of the valid value. At length 0 the source may even be
        // given a null pointer.
        const std::vector<std::uint8_t> cut(value.begin(), value.begin() + length);
        Bytes read(342, 0xEE);
        ValueSource source(cut.data(), static_cast<std::uint32_t>(length));
        ASSERT_FALSE(VANTO::ReadSerialisedRecord(fmt::kVertex, read.data(), source)) << length;
        // Also a value shorter than the fixed part leaves no pointer of what the record held before.
        EXPECT_TRUE(AllPartPointersNull(fmt::kVertex, read.data())) << length;
    }
}

TEST(SerialisedRecords, LengthsPastTheEndOrOverflowingWhenMultipliedAreRefused)
{
    struct Case {
        const char* name;
        std::uint32_t lengthOffset;
        std::uint32_t length;
    };
    // Each case changes one length in a valid 529-byte value. With 101 kernel bytes the parts need
    // 530 in all, so only the last one no longer fits. The last two cases wrap in 32-bit
    // arithmetic: 0x20000001 * 8 leaves 8, and 0x06906907 * 39 leaves 17. Both products would seem
    // to fit the remaining bytes, so the check must not rest on a 32-bit product.
    const Case cases[] = {
        {"kernel past the end", 153, 101},
        {"kernel of 4 GiB", 153, 0xFFFFFFFF},
        {"8-byte entries overflowing", 220, 0x20000001},
        {"39-byte entries overflowing", 24, 0x06906907},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordWithParts vertex(fmt::kVertex, {100, 32, 2, 1});
        Bytes value = vertex.Serialised();
        VANTO::WriteAt(value.data(), c.lengthOffset, c.length);
        Bytes read(342);
        ValueSource source(value.data(), static_cast<std::uint32_t>(value.size()));
        EXPECT_FALSE(VANTO::ReadSerialisedRecord(fmt::kVertex, read.data(), source));
        EXPECT_TRUE(AllPartPointersNull(fmt::kVertex, read.data()));
    }
}

TEST(SerialisedRecords, SizesBeyond32BitsAreRefusedBeforeAnythingIsWritten)
{
    RecordWithParts vertex(fmt::kVertex, {0, 0, 0, 0});
    // Each length fits 32 bits by itself, but 342 + 0xFFFFFF00 is already 0x100000056. A sum that
    // wrapped would give a small size, and a buffer far too short for the parts.
    VANTO::WriteAt<std::uint32_t>(vertex.Record(), 153, 0xFFFFFF00);
    VANTO::WriteAt<std::uint32_t>(vertex.Record(), 259, 0x1000);
    try {
        VANTO::SerialisedRecordSize(fmt::kVertex, vertex.Record());
        ADD_FAILURE() << "no exception";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), VANTO::E_OUTOFMEMORY);
    }
}

TEST(SerialisedRecords, TheStageRecordsLieAtTheirPlacesInTheWholeProgramRecord)
{
    using K = VANTO::StageRecordKind;
    struct Case {
        K kind;
        std::uint32_t size;
        std::uint32_t offset;
    };
    // The stage records follow each other without gaps from offset 4: 4 + 342 = 346, 346 + 553 =
    // 899, and so on up to 3779. Changing the size of one record therefore moves all those after
    // it.
    const Case cases[] = {{K::Vertex, 342, 4},     {K::Hull, 553, 346},     {K::Domain, 572, 899},
                          {K::Geometry, 1608, 1471}, {K::Pixel, 512, 3079}, {K::StageX, 188, 3591},
                          {K::StageY, 207, 3779}};
    for (const Case& c : cases) {
        EXPECT_EQ(VANTO::TraitsOf(c.kind).size, c.size);
        EXPECT_EQ(VANTO::TraitsOf(c.kind).format->fixedSize, c.size);
        EXPECT_EQ(VANTO::TraitsOf(c.kind).programOffset, c.offset);
    }
}

TEST(SerialisedRecords, InitCompiledStageRecordClearsTheKindsFieldsAndNothingElse)
{
    using K = VANTO::StageRecordKind;
    struct Case {
        K kind;
        std::vector<std::uint32_t> cleared;   // inclusive ranges, pairwise
        std::vector<std::uint32_t> kept;
    };
    // The kept bytes sit mostly right beside the cleared ranges, so a range that is one byte too
    // long or too short fails. A pair such as 376, 376 stands for a single byte, and the hull
    // range 548 to 552 runs to the record's last byte.
    const Case cases[] = {
        {K::Vertex, {20, 51, 92, 95, 216, 297}, {19, 52, 91, 96, 215, 298}},
        {K::Hull, {20, 51, 92, 95, 218, 291, 548, 552}, {217, 292, 547}},
        {K::Pixel, {12, 43, 84, 87, 262, 343, 376, 376, 505, 509}, {11, 44, 261, 344, 375, 377, 504, 510}},
        {K::StageY, {12, 43, 84, 87, 106, 196}, {105, 197, 206}},
    };
    for (const Case& c : cases) {
        const std::uint32_t size = VANTO::TraitsOf(c.kind).size;
        // Starting from 0xFF makes both outcomes visible: cleared bytes turn to 0, and untouched
        // ones keep their value.
        Bytes record(size, 0xFF);
        VANTO::InitCompiledStageRecord(c.kind, record.data());
        for (std::size_t r = 0; r < c.cleared.size(); r += 2) {
            for (std::uint32_t b = c.cleared[r]; b <= c.cleared[r + 1]; ++b) {
                EXPECT_EQ(record[b], 0) << "kind " << static_cast<int>(c.kind) << " byte " << b;
            }
        }
        for (std::uint32_t b : c.kept) {
            EXPECT_EQ(record[b], 0xFF) << "kind " << static_cast<int>(c.kind) << " byte " << b;
        }
    }
}

}  // namespace

/*
 * Encodes stream output descriptions into a zeroed byte record and reads the resulting words back
 * at fixed byte offsets. A description carries declarations, buffer strides and the rasterized
 * stream; the encoder turns them into a five-word command followed directly by a declaration list
 * with one column per stream. Whether the record already holds a kernel changes both the stored
 * registers and the read lengths, so a kernel must be in place before encoding. Descriptions that
 * do not fit must throw and leave the record as it was.
 */
#include "core/Exception.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/StreamOutputState.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using VANTO::ReadAt;
using VANTO::StreamOutDeclaration;
using VANTO::StreamOutputDescription;
using Record = std::vector<std::uint8_t>;

constexpr std::uint32_t kGap = VANTO::kStreamOutGap;
constexpr std::uint8_t kMask = 0x7;

// The kernel's presence is shown by a nonzero value at byte 1201. That offset is odd, as are those
// of the words below, so they are reached through ReadAt and WriteAt rather than by casting a
// pointer.
Record GeometryRecord(bool withKernel)
{
    Record record(1608, 0);
    if (withKernel) {
        VANTO::WriteAt<std::uint32_t>(record.data(), 1201, 0x1000);
    }
    return record;
}

// Five words from byte 145 end at byte 165, exactly where the declaration list begins.
std::uint32_t StreamOutWord(const Record& r, unsigned word) { return ReadAt<std::uint32_t>(r.data(), 145 + 4 * word); }
std::uint32_t ListWord(const Record& r, unsigned word) { return ReadAt<std::uint32_t>(r.data(), 165 + 4 * word); }
// The list has a 12-byte header, then rows of 8 bytes with 16 bits for each of four streams. The
// slot argument is the row, a declaration's position within its own stream, not its buffer slot.
std::uint16_t Declaration(const Record& r, unsigned slot, unsigned stream)
{
    return ReadAt<std::uint16_t>(r.data(), 165 + 12 + 8 * slot + 2 * stream);
}

TEST(StreamOutput, ThreeDeclarationsOnStreamZeroWithAGapIntoSlotOne)
{
    const StreamOutDeclaration decls[] = {{0, 1, 1, kMask, {}}, {0, 1, 2, kMask, {}}, {0, 1, kGap, kMask, {}}};
    Record record = GeometryRecord(true);
    VANTO::EncodeStreamOutputDeclarations(record.data(), {decls, 3, nullptr, 0, 0}, true);

    EXPECT_EQ(record[1215], 1);
    EXPECT_EQ(ReadAt<std::uint32_t>(record.data(), 1216), 3u);
    // The buffer slot is at bit 12 and the register at bit 4, above the component mask: slot 1,
    // register 1 gives 0x1010. The flag is set here, yet the register is not shifted, because the
    // record has a kernel.
    EXPECT_EQ(Declaration(record, 0, 0), 0x1010 | kMask);
    EXPECT_EQ(Declaration(record, 1, 0), 0x1020 | kMask);
    // A gap keeps its slot and mask, but has bit 11 set and all six register bits filled.
    EXPECT_EQ(Declaration(record, 2, 0), 0x1BF0 | kMask);
    // The length field is the size in words less 2: three rows and the header are 36 bytes, or 9
    // words, giving 7.
    EXPECT_EQ(ListWord(record, 0), 0x79170000u | ((3 * 8 + 12) / 4 - 2));
    // Four bits per stream, one for each buffer slot; stream 0 writes slot 1, so its bit 1 is set.
    EXPECT_EQ(ListWord(record, 1), 0x0002u) << "buffer masks";
    EXPECT_EQ(ListWord(record, 2), 0x00000003u) << "declaration counts 3, 0, 0, 0";
    const std::uint32_t readLengths = StreamOutWord(record, 2);
    // Sized from the highest register, 2, with a base of 2 because there is a kernel. The gap does
    // not count as a register.
    EXPECT_EQ(readLengths & 0x1F, 1u) << "((2 + 2) >> 1) - 1";
    EXPECT_NE(readLengths & (1u << 5), 0u);
    EXPECT_EQ(readLengths >> 8, 0u) << "the other streams read 0 and write no buffer";
    EXPECT_EQ(StreamOutWord(record, 0), 0x781E0003u);
    EXPECT_EQ(StreamOutWord(record, 1), (1u << 31) | (1u << 25));
    EXPECT_EQ(StreamOutWord(record, 3), 0u);
    EXPECT_EQ(StreamOutWord(record, 4), 0u);
}

TEST(StreamOutput, WithoutAKernelTheFlagShiftsRegistersAndTheReadBaseIsFour)
{
    const StreamOutDeclaration decls[] = {{1, 0, 3, 0xF, {}}, {2, 3, 0, 0x1, {}}, {1, 2, 5, 0x3, {}}};
    for (bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        Record record = GeometryRecord(false);
        VANTO::EncodeStreamOutputDeclarations(record.data(), {decls, 3, nullptr, 0, 1}, flag);
        const std::uint32_t adjust = flag ? 2 : 0;
        EXPECT_EQ(Declaration(record, 0, 1), (((3 + adjust) << 4) | 0xF));
        // Stream 1's second declaration is third in the input but lands in row 1, since rows are
        // counted per stream.
        EXPECT_EQ(Declaration(record, 1, 1), (((5 + adjust) << 4) | 0x3 | (2u << 12)));
        EXPECT_EQ(Declaration(record, 0, 2), (((0 + adjust) << 4) | 0x1 | (3u << 12)));
        // Stream 1 writes slots 0 and 2, giving 0x5; stream 2 writes slot 3, giving 0x8.
        EXPECT_EQ(ListWord(record, 1), (0x5u << 4) | (0x8u << 8));
        EXPECT_EQ(ListWord(record, 2), 0x00010200u);
        // Highest registers 0, 5, 0, 0 with base 4: 1, 3 | bit 5, 1 | bit 5, 1.
        EXPECT_EQ(StreamOutWord(record, 2), 0x01212301u) << "registers, not their adjusted values, size reads";
        EXPECT_EQ(StreamOutWord(record, 1), (1u << 31) | (1u << 25) | (1u << 27));
    }
}

// Strides are cut to 12 bits, so 0x1FFF becomes 0x0FFF, and are packed two to a word. They are
// written even with no declarations, but bits 31 and 30 need at least one. A rasterized stream of
// 0xFFFFFFFF puts 3 in the stream field, and bit 30 tells it apart from a real stream 3.
TEST(StreamOutput, StridesAndTheRasterizedStreamFillTheirFields)
{
    const StreamOutDeclaration decl{3, 0, 0, 0xF, {}};
    const std::uint32_t strides[] = {0x10, 0x1FFF, 0x30, 0x40};
    struct Case {
        std::uint32_t declarations;
        std::uint32_t strideCount;
        std::uint32_t rasterized;
        std::uint32_t word1;
        std::uint32_t word3;
        std::uint32_t word4;
    };
    const Case cases[] = {
        {0, 0, 0, 1u << 25, 0, 0},
        {1, 1, 2, (1u << 31) | (1u << 25) | (2u << 27), 0x10, 0},
        {1, 3, 0xFFFFFFFF, (1u << 31) | (1u << 30) | (1u << 25) | (3u << 27), 0x0FFF0010, 0x30},
        {0, 4, 0xFFFFFFFF, (1u << 25) | (3u << 27), 0x0FFF0010, 0x00400030},
    };
    for (const Case& c : cases) {
        Record record = GeometryRecord(true);
        VANTO::EncodeStreamOutputDeclarations(record.data(), {&decl, c.declarations, strides, c.strideCount, c.rasterized},
                                              false);
        EXPECT_EQ(StreamOutWord(record, 1), c.word1) << c.declarations << " " << c.strideCount;
        EXPECT_EQ(StreamOutWord(record, 3), c.word3) << c.strideCount;
        EXPECT_EQ(StreamOutWord(record, 4), c.word4) << c.strideCount;
    }
}

TEST(StreamOutput, TheDeclarationListHeaderCountsItsEightByteRows)
{
    for (std::uint32_t n : {0u, 1u, 5u, 128u}) {
        // Filled with ones so that the zeros checked below must come from the call. With 128 rows
        // the length is 257, which still fits the 9-bit field.
        std::vector<std::uint32_t> words(3 + 2 * n, 0xFFFFFFFF);
        words.push_back(0xABCD);
        VANTO::EncodeStreamOutDeclHeader(words.data(), n);
        EXPECT_EQ(words[0], 0x79170000u | (((n * 8 + 12) / 4 - 2) & 0x1FF)) << n;
        for (std::size_t i = 1; i < 3 + 2 * n; ++i) {
            EXPECT_EQ(words[i], 0u) << n << " word " << i;
        }
        EXPECT_EQ(words.back(), 0xABCDu) << "nothing past the rows";
    }
}

// The list has room for 128 rows; a description past that, or naming a fifth stream, would write past
// it into the record's kernels (or past the record).
TEST(StreamOutput, DescriptionsTheListCannotHoldAreRefusedBeforeAnythingIsWritten)
{
    std::vector<StreamOutDeclaration> many(129, StreamOutDeclaration{0, 0, 1, 0xF, {}});
    // The bad stream comes second, so an encoder that checked each declaration just before writing
    // it would already have changed the record. The case with missing strides uses only the first,
    // valid entry.
    const StreamOutDeclaration fifth[] = {{0, 0, 1, 0xF, {}}, {4, 0, 1, 0xF, {}}};
    struct Case {
        const char* name;
        StreamOutputDescription description;
    };
    const Case cases[] = {
        {"129 declarations", {many.data(), 129, nullptr, 0, 0}},
        {"stream 4", {fifth, 2, nullptr, 0, 0}},
        {"declarations without their array", {nullptr, 1, nullptr, 0, 0}},
        {"strides without their array", {fifth, 1, nullptr, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record record = GeometryRecord(true);
        const Record before = record;
        try {
            VANTO::EncodeStreamOutputDeclarations(record.data(), c.description, false);
            ADD_FAILURE() << "no exception";
        } catch (const VANTO::Exception& e) {
            EXPECT_EQ(e.Result(), VANTO::E_INVALIDARG);
        }
        // Compares the whole record, kernel value included, not just the list.
        EXPECT_EQ(record, before);
    }
    Record record = GeometryRecord(true);
    VANTO::EncodeStreamOutputDeclarations(record.data(), {many.data(), 128, nullptr, 0, 0}, false);
    // Row 127 starts at 165 + 12 + 8 * 127 = 1193 and ends at 1201, the kernel's first byte.
    EXPECT_EQ(Declaration(record, 127, 0), 0x10 | 0xF);
    EXPECT_EQ(ReadAt<std::uint32_t>(record.data(), 1201), 0x1000u) << "the last row ends before the kernel";
}

}  // namespace

/*
 * Checks the CityHash functions against a table of known results and against each other. TestData
 * builds one deterministic buffer, LoadRows turns the vector file into slices of that buffer with
 * their expected words, and the first test hashes those slices. The other tests need no table:
 * they compare the public functions with the internal core, with a length-specific variant, or
 * with themselves on shifted copies.
 */
#include "shadercache/CityHash.h"
#include "shadercache/CityHashInternal.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kDataSize = 1u << 20;

// The published table's input: one 1 MiB buffer from its own generator.
const std::vector<std::uint8_t>& TestData()
{
    // Built on the first call and reused by every test. The statement order is part of the table's
    // input: b advances with the already raised a, and i is added after the multiplication, so
    // reordering changes the bytes.
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> d(kDataSize);
        constexpr std::uint64_t k0 = 0xc3a5c85c97cb3127ull;
        std::uint64_t a = 9;
        std::uint64_t b = 777;
        for (std::uint32_t i = 0; i < kDataSize; ++i) {
            a += b;
            b += a;
            a = (a ^ (a >> 41)) * k0;
            b = (b ^ (b >> 41)) * k0 + i;
            d[i] = static_cast<std::uint8_t>(b >> 37);
        }
        return d;
    }();
    return data;
}

struct VectorRow {
    std::uint32_t offset;
    std::uint32_t length;
    std::array<std::uint64_t, 16> words;
};

std::vector<VectorRow> LoadRows()
{
    std::ifstream in(VANTO_TEST_DATA_DIR "/cityhash-1.1-vectors.txt");
    std::vector<VectorRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        VectorRow row{};
        for (auto& w : row.words) {
            fields >> std::hex >> w;
        }
        // A line that does not yield sixteen hex words is dropped and takes no row number.
        if (!fields.fail()) {
            std::uint32_t i = static_cast<std::uint32_t>(rows.size());
            // The row number gives the slice: row 10 is 10 bytes from offset 100, row 298 is 298
            // bytes from offset 88804, and row 299 is the whole buffer.
            row.offset = i < 299 ? i * i : 0;
            row.length = i < 299 ? i : kDataSize;
            rows.push_back(row);
        }
    }
    return rows;
}

TEST(CityHash, ReproducesEveryRowOfThePublishedTable)
{
    const auto rows = LoadRows();
    ASSERT_EQ(rows.size(), 300u) << "cannot read " VANTO_TEST_DATA_DIR "/cityhash-1.1-vectors.txt";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const std::uint8_t* p = TestData().data() + row.offset;
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(CityHash64(p, row.length), row.words[0]);
        std::uint64_t crc[4];
        CityHashCrc256(p, row.length, crc);
        for (int w = 0; w < 4; ++w) {
            EXPECT_EQ(crc[w], row.words[11 + w]) << "word " << w;
        }
        EXPECT_EQ(CityHash32(p, row.length), static_cast<std::uint32_t>(row.words[15]));
    }
}

TEST(CityHash, Crc256PadsShortInputsAndSeedsWithTheComplementedLength)
{
    const std::uint8_t* p = TestData().data();
    std::array<std::uint8_t, 240> padded{};
    std::memcpy(padded.data(), p, 239);
    std::uint64_t viaCore[4];
    std::uint64_t viaPublic[4];

    // The copy left byte 239 zero, so the core sees the 239 input bytes plus one zero, and the
    // seed ~239 tells this apart from a real 240-byte input.
    CityHashInternal::CityHashCrc256Long(padded.data(), 240, ~239u, viaCore);
    CityHashCrc256(p, 239, viaPublic);
    EXPECT_EQ(std::memcmp(viaCore, viaPublic, sizeof(viaCore)), 0);

    // 240 bytes whose last byte is zero: no padding, seed 0, so unrelated to the 239-byte result.
    CityHashInternal::CityHashCrc256Long(padded.data(), 240, 0, viaCore);
    CityHashCrc256(padded.data(), 240, viaPublic);
    EXPECT_EQ(std::memcmp(viaCore, viaPublic, sizeof(viaCore)), 0);
    std::uint64_t short239[4];
    CityHashCrc256(padded.data(), 239, short239);
    EXPECT_NE(std::memcmp(short239, viaPublic, sizeof(viaCore)), 0);

    // The lower end of the same rule: an empty input becomes 240 zero bytes with seed ~0, and a
    // null pointer is accepted with length 0.
    const std::array<std::uint8_t, 240> zeros{};
    CityHashInternal::CityHashCrc256Long(zeros.data(), 240, 0xFFFFFFFFu, viaCore);
    CityHashCrc256(nullptr, 0, viaPublic);
    EXPECT_EQ(std::memcmp(viaCore, viaPublic, sizeof(viaCore)), 0);
}

TEST(CityHash, Hash32Len13to24IsTheThirtyTwoBitHashOfThoseLengths)
{
    const std::uint8_t* p = TestData().data() + 4096;
    for (std::uint32_t len = 13; len <= 24; ++len) {
        EXPECT_EQ(Hash32Len13to24(p, len), CityHash32(p, len)) << len;
    }
}

TEST(CityHash, ReadsUnalignedInput)
{
    // The same bytes at every alignment give the same hashes.
    const std::uint8_t* src = TestData().data() + 999;
    // The largest case, shift 7 plus 600 bytes, ends at 607 of these 608.
    std::vector<std::uint8_t> shifted(600 + 8);
    for (std::uint32_t shift = 1; shift < 8; ++shift) {
        std::memcpy(shifted.data() + shift, src, 600);
        const std::uint8_t* p = shifted.data() + shift;
        for (std::uint32_t len : {7u, 20u, 50u, 100u, 300u, 600u}) {
            EXPECT_EQ(CityHash64(p, len), CityHash64(src, len));
            EXPECT_EQ(CityHash32(p, len), CityHash32(src, len));
            std::uint64_t a[4];
            std::uint64_t b[4];
            CityHashCrc256(p, len, a);
            CityHashCrc256(src, len, b);
            EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0);
        }
    }
}

}  // namespace

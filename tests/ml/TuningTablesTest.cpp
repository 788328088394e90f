/*
 * Checks the tables that map hashed convolution shapes to values, the way their keys are made, and
 * the platform words that enter one kind of key. The record arrays are compared with the lookup
 * tables, with the MLSS copies and, from fixed positions on, with keys computed afresh from
 * synthetic shapes, so the order of the records counts as well as their content. A shape first
 * becomes an array of 64-bit fields and is then hashed, and both steps are pinned. The last test
 * opens a runtime adapter to see that the platform words arrive there too.
 */
#include "ConvolutionShapes.h"

#include "entry/Adapter.h"
#include "entry/OpenAdapter.h"
#include "mlss/ConvolutionSelection.h"
#include "mlss/TuningTables.h"
#include "platform/runtime/RuntimeAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace {

using namespace VANTO;
using namespace mltest;

// A value of 0 means no filter, which works because the records checked here carry 1 or 2.
std::vector<std::uint64_t> KeysOf(std::span<const ShapeTableRecord> records, std::int32_t value = 0)
{
    std::vector<std::uint64_t> keys;
    for (const ShapeTableRecord& r : records) {
        if (value == 0 || r.value == value) {
            keys.push_back(r.key);
        }
    }
    return keys;
}

// Equal sizes plus a hit for each key prove that both sets are the same, as long as the keys are
// distinct. A duplicate key would make the vector longer than the map and fail the size check.
bool HoldsExactly(const ShapeTable& table, const std::vector<std::uint64_t>& keys, std::int32_t value)
{
    return table.size() == keys.size() && std::all_of(keys.begin(), keys.end(), [&](std::uint64_t k) {
               auto it = table.find(k);
               return it != table.end() && it->second == value;
           });
}

TEST(TuningTables, CountsValuesAndTheMeasuredRecords)
{
    const ShapeTable& conv = ConvShapeTable();
    // The 35 records of value 2 and the 47 of value 1 make up the 82, so no record has a third
    // value.
    ASSERT_EQ(conv.size(), 82u);
    EXPECT_EQ(KeysOf(kConvShapeRecords, 2).size(), 35u);
    EXPECT_EQ(KeysOf(kConvShapeRecords, 1).size(), 47u);
    EXPECT_EQ(kConvShapeRecords[0].key, 0xAC78E79495D3F220ull);
    EXPECT_EQ(kConvShapeRecords[0].value, 2);
    EXPECT_EQ(kConvShapeRecords[3].key, 0x4EA518DC85434AF6ull);
    EXPECT_EQ(kConvShapeRecords[81].key, 0x5CED925E5493DE5Full);
    EXPECT_EQ(kConvShapeRecords[81].value, 1);
    EXPECT_EQ(conv.at(0xB046DD2B6CD8CBC0ull), 1);

    const ShapeTable& gemm = GemmBasedShapeTable();
    ASSERT_EQ(gemm.size(), 366u);
    EXPECT_EQ(KeysOf(kGemmBasedShapeRecords, 1).size(), 366u);
    EXPECT_EQ(kGemmBasedShapeRecords[0].key, 0x8B46570C2E31D4C7ull);
    EXPECT_EQ(kGemmBasedShapeRecords[2].key, 0x9D4B9F9276DDCE70ull);
    EXPECT_EQ(kGemmBasedShapeRecords[365].key, 0xA076DDB6FF28021Cull);

    // The two tables share no key, so a shape's hash can't be found in both.
    for (const auto& [key, value] : conv) {
        EXPECT_EQ(gemm.count(key), 0u) << std::hex << key;
    }
}

TEST(TuningTables, TheMlssCopiesHoldTheGemmLikeAndTheGemmBasedKeys)
{
    // The first copy takes just the 35 records of value 2 from the convolution table. The 47 of
    // value 1 have no place in it.
    EXPECT_TRUE(HoldsExactly(MLSS::MlssGemmLikeShapeTable(), KeysOf(kConvShapeRecords, 2), 2));
    EXPECT_TRUE(HoldsExactly(MLSS::MlssGemmBasedShapeTable(), KeysOf(kGemmBasedShapeRecords), 1));
    EXPECT_EQ(MLSS::MlssGemmLikeShapeTable().size(), 35u);
    EXPECT_EQ(MLSS::MlssGemmBasedShapeTable().size(), 366u);
}

// The placeholders between the measured records are the keys of the documented synthetic shapes.
TEST(TuningTables, PlaceholderRecordsAreTheKeysOfTheSyntheticShapes)
{
    // Positions 5 to 37 hold the 33 GEMM-like keys and 38 to 80 the 43 default ones, which leaves
    // 0 to 4 and 81 for measured records. In the other table 3 to 364 are the 362 synthetic keys,
    // with measured ones at 0 to 2 and 365.
    std::vector<std::uint64_t> gemmLike, defaults, gemmBased;
    for (std::uint64_t i = 0; i < 33; ++i) {
        gemmLike.push_back(HashConvShapeKey(MakeConvShapeKey(GemmLikeListedShape(i))));
    }
    for (std::uint64_t i = 0; i < 43; ++i) {
        defaults.push_back(HashConvShapeKey(MakeConvShapeKey(DefaultListedShape(i))));
    }
    for (std::uint64_t i = 0; i < 362; ++i) {
        // The channel count grows at every second i, and the product family alternates between
        // 1270 and 1274. Records 0 and 1 thus share a shape and differ in the platform alone.
        gemmBased.push_back(
            HashGemmBasedShapeKey(MakeGemmBasedShapeKey(GemmBasedListedShape(i), GemmBasedListedPlatform(i))));
    }
    for (std::size_t i = 0; i < gemmLike.size(); ++i) {
        EXPECT_EQ(kConvShapeRecords[5 + i].key, gemmLike[i]) << i;
        EXPECT_EQ(kConvShapeRecords[5 + i].value, 2);
    }
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        EXPECT_EQ(kConvShapeRecords[38 + i].key, defaults[i]) << i;
        EXPECT_EQ(kConvShapeRecords[38 + i].value, 1);
    }
    for (std::size_t i = 0; i < gemmBased.size(); ++i) {
        EXPECT_EQ(kGemmBasedShapeRecords[3 + i].key, gemmBased[i]) << i;
    }
    // Every key once: no placeholder stands on a measured key.
    const auto c = KeysOf(kConvShapeRecords);
    const auto g = KeysOf(kGemmBasedShapeRecords);
    std::set<std::uint64_t> all(c.begin(), c.end());
    all.insert(g.begin(), g.end());
    EXPECT_EQ(all.size(), 82u + 366u);
}

TEST(ShapeKeys, ConvShapeKeyFields)
{
    ConvolutionDesc d = Conv(8, 32, 3, 5, 20, 30, 0, 2);
    d.Attributes.Stride[0] = 2;
    d.Attributes.Stride[1] = 3;
    d.Attributes.StartPadding[0] = 1;
    d.Attributes.EndPadding[0] = 2;
    // This padding pair adds up to 0x100000000, which 32-bit arithmetic would wrap to 0. The other
    // pair gives 1 + 2 = 3.
    d.Attributes.StartPadding[1] = 0xFFFFFFFFull;
    d.Attributes.EndPadding[1] = 1;   // a 64-bit sum
    d.BiasDesc.IsNull = 1;
    const ConvShapeKey k = MakeConvShapeKey(d);
    // The output sizes 18 and 26 come straight from the description. They belong to unit strides,
    // and the strides set afterwards don't change them in the key.
    const ConvShapeKey expected = {2, 8, 20, 30, 0, 2, 32, 18, 26, 0, 0, 1, 32, 8, 3, 5, 0, 2, 3, 0, 3, 0x100000000ull, 0};
    EXPECT_EQ(k, expected);
    // The hash counts 32-bit words: 23 fields of 64 bits are 46. A new field in the key changes
    // this count and all stored hashes.
    EXPECT_EQ(HashConvShapeKey(k), HashDwords64(k.data(), 46));
}

TEST(ShapeKeys, GemmBasedKeyKnows1210As33AndTheTierOnlyOnCoreFamily12)
{
    const ConvolutionDesc d = Conv(16, 64, 3, 3, 14, 14, 1);
    const GemmBasedShapeKey k = MakeGemmBasedShapeKey(d, {1210, 12, 15, 3});
    const GemmBasedShapeKey expected = {33, 3, 4, 16, 14, 14, 64, 3, 3, 1, 1, 1, 1, 1, 1, 0};
    EXPECT_EQ(k, expected);
    // Product families 1210 and 33 give the same first field, so both find the same table record.
    EXPECT_EQ(HashGemmBasedShapeKey(k), HashGemmBasedShapeKey(MakeGemmBasedShapeKey(d, {33, 12, 15, 3})));
    EXPECT_EQ(MakeGemmBasedShapeKey(d, {1270, 11, 15, 3})[1], 0u);
    // The platform words are signed 32-bit values. Widening them with the sign turns -2 into
    // 0xFFFFFFFFFFFFFFFE, and a zero-extended value would give another hash.
    EXPECT_EQ(MakeGemmBasedShapeKey(d, {-2, 12, 15, -1})[0], 0xFFFFFFFFFFFFFFFEull);   // sign-extended
    EXPECT_EQ(MakeGemmBasedShapeKey(d, {-2, 12, 15, -1})[1], 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(HashGemmBasedShapeKey(k), HashDwords64(k.data(), 32));
}

TEST(AreAllZero64, ReadsCountValuesFrom128BytesIn)
{
    EXPECT_EQ(AreAllZero64(nullptr, 0), 1u);   // nothing read
    // The head of 128 bytes, four values, and 8 spare bytes so that the shifted reads below stay
    // inside the array.
    std::array<std::uint8_t, 128 + 4 * 8 + 8> record{};
    std::fill(record.begin(), record.begin() + 128, 0xFF);   // the head is not read
    EXPECT_EQ(AreAllZero64(record.data(), 4), 1u);
    record[128 + 3 * 8 + 7] = 1;   // the high byte of the fourth value
    EXPECT_EQ(AreAllZero64(record.data(), 3), 1u);
    EXPECT_EQ(AreAllZero64(record.data(), 4), 0u);
    // Shifted by one, three values cover bytes 129 to 152 and miss the set byte at 159. Four
    // values reach byte 160 and include it.
    EXPECT_EQ(AreAllZero64(record.data() + 1, 3), 1u);   // any alignment
    EXPECT_EQ(AreAllZero64(record.data() + 1, 4), 0u);
}

TEST(MlPlatformWords, AreWordsZeroTwoThreeAndSevenOfTheAdaptersPlatformBlock)
{
    MlKernelLibraryBlock block;
    for (std::uint32_t i = 0; i < 12; ++i) {
        // Each word holds 100 plus its index, so a value read back tells which word it came from.
        const std::int32_t v = 100 + static_cast<std::int32_t>(i);
        std::memcpy(block.platformBlock.data() + 4 * i, &v, 4);
    }
    const MlPlatformWords w = ReadMlPlatformWords(block);
    EXPECT_EQ(w.productFamily, 100);
    EXPECT_EQ(w.coreFamily, 102);
    EXPECT_EQ(w.renderCoreFamily, 103);
    EXPECT_EQ(w.gpuTier, 107);
    MlKernelLibraryBlock other;
    WriteMlPlatformWords(other, {1, -2, 3, 4});
    EXPECT_EQ(ReadMlPlatformWords(other).coreFamily, -2);

    namespace F = platform::ddi::AdapterRecordField;
    platform::runtime::RuntimeAdapter runtime{&OpenAdapter_Ryl9};
    runtime.Record().SetBit32(F::SiblingFolderWord, 10, false);
    // The record is filled before Open, since the adapter takes its platform words from it. The
    // byte offsets 0, 8, 12 and 28 are words 0, 2, 3 and 7.
    runtime.Record().Set32(F::PlatformBlock, 1210);
    runtime.Record().Set32(F::PlatformBlock + 8, 12);
    runtime.Record().Set32(F::PlatformBlock + 12, 15);
    runtime.Record().Set32(F::PlatformBlock + 28, 2);
    ASSERT_EQ(runtime.Open(), S_OK);
    const Adapter& adapter = *static_cast<AdapterEntry*>(runtime.Handle().pDrvPrivate)->adapter;
    const MlPlatformWords a = MlPlatformWordsOf(adapter);
    EXPECT_EQ(a.productFamily, 1210);
    EXPECT_EQ(a.coreFamily, 12);
    EXPECT_EQ(a.renderCoreFamily, 15);
    EXPECT_EQ(a.gpuTier, 2);
}

}  // namespace

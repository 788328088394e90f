// The kernel data the driver carries, as the compiler front end and the kernel creators read it: the
// texts with their recorded lengths and hashes, and the precompiled binaries with their headers and
// patch tokens.
#include "kernels/KernelBinaryFormat.h"
#include "kernels/MlTexts.h"
#include "kernels/PlaceholderRows.h"
#include "kernels/Placeholders.h"
#include "mlss/EmbeddedSource.h"
#include "mlss/KernelTexts.h"
#include "shadercache/HashDwords64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace k = VANTO::kernels;

TEST(EmbeddedTexts, EachKeepsItsRecordedLengthWithZerosAfterItsTerminator)
{
    ASSERT_EQ(std::size(k::kMlTexts), 32u);
    for (const k::MlTextRow& row : k::kMlTexts) {
        const std::string text = row.text.data;
        const auto lineFeeds = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
        EXPECT_EQ(text.size() + lineFeeds + 1, row.text.recordedLength) << row.file;
        EXPECT_TRUE(std::all_of(row.text.data + text.size(), row.text.data + row.text.recordedLength,
                                [](char c) { return c == 0; }))
            << row.file;
        EXPECT_EQ(text.rfind("/*", 0), 0u) << row.file << " starts with a comment block";
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(row.text.data) % 4, 0u) << row.file;
    }
    EXPECT_EQ(k::ml_text::Mvn.recordedLength, 17869u);
    EXPECT_EQ(k::ml_text::Pooling.recordedLength, 13505u);
    EXPECT_EQ(k::ml_text::LstmElt.recordedLength, 18486u);
    EXPECT_EQ(k::ml_text::LstmGemm.recordedLength, 4905u);
    EXPECT_EQ(k::ml_text::GemmNN4x8x8Ff.recordedLength, 6955u);
}

TEST(EmbeddedTexts, TheSourceHashCoversTheWholeWordsOfTheRecordedLength)
{
    // 17869 / 4 = 4467 words: the NUL and the zeros behind it take part, the last byte does not.
    EXPECT_EQ(VANTO::EmbeddedSourceHash<k::ml_text::Mvn>(), HashDwords64(k::ml_text::Mvn.data, 4467));
    EXPECT_NE(VANTO::EmbeddedSourceHash<k::ml_text::Mvn>(), HashDwords64(k::ml_text::Mvn.data, 4466));
    EXPECT_EQ(VANTO::EmbeddedSourceHash<k::ml_text::LstmGemm>(), HashDwords64(k::ml_text::LstmGemm.data, 1226));

    VANTO::MlKernelRecord record;
    VANTO::SetEmbeddedSource<k::ml_text::Pooling>(record);
    EXPECT_EQ(record.source, k::ml_text::Pooling.data);
    EXPECT_EQ(record.sourceLength, 13505u);
    EXPECT_EQ(record.sourceHash, HashDwords64(k::ml_text::Pooling.data, 3376));
}

TEST(EmbeddedTexts, TheWrittenKernelsDeclareTheirEntryFunction)
{
    const std::pair<const k::MlText*, const char*> kernels[] = {
        {&k::ml_text::Mvn, "void mvn_gpu_bfyx_opt("},
        {&k::ml_text::Pooling, "void pooling_gpu("},
        {&k::ml_text::LstmGemm, "void lstm_gemm("},
        {&k::ml_text::LstmElt, "void lstm_elt("},
    };
    for (const auto& [text, entry] : kernels) {
        EXPECT_NE(std::string(text->data).find(entry), std::string::npos) << entry;
    }
}

TEST(EmbeddedTexts, TheMlssRegistryTakesTheCarriedTexts)
{
    EXPECT_EQ(MLSS::EmbeddedKernelText(1, 39820), k::ml_text::ConvolutionBfyxOsIyxOsv16.data);
    EXPECT_EQ(MLSS::EmbeddedKernelText(20, 1528), k::ml_text::Copy.data);
    EXPECT_EQ(MLSS::EmbeddedKernelText(27, 3385), k::ml_text::ReorderWeightsKelp1x1.data);
    EXPECT_EQ(MLSS::EmbeddedKernelText(20, 1529), nullptr) << "another length";
    EXPECT_EQ(MLSS::EmbeddedKernelText(6, 100), nullptr) << "no text of that id";
}

// A binary as the front end reads it.
struct Binary {
    k::KernelBinaryHeader header;
    std::string name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tokens;   // number, size
    std::vector<k::DataParameterToken> parameters;
};

Binary Read(const k::PlaceholderBlob& blob)
{
    Binary b;
    std::memcpy(&b.header, blob.data, sizeof b.header);
    const auto* name = reinterpret_cast<const char*>(blob.data + sizeof b.header);
    b.name.assign(name, strnlen(name, b.header.kernelNameSize));
    const k::KernelBinaryParts parts = k::FindKernelBinaryParts(blob.data, blob.size);
    EXPECT_TRUE(parts.Valid());
    for (std::uint32_t at = 0; at < parts.patchListSize;) {
        k::PatchToken token;
        std::memcpy(&token, parts.patchList + at, sizeof token);
        EXPECT_GE(token.size, 8u);
        if (token.size < 8) {
            break;
        }
        b.tokens.emplace_back(token.token, token.size);
        if (token.token == k::patch_token::DataParameter) {
            k::DataParameterToken parameter;
            std::memcpy(&parameter, parts.patchList + at, sizeof parameter);
            b.parameters.push_back(parameter);
        }
        at += token.size;
        EXPECT_LE(at, parts.patchListSize);
    }
    return b;
}

struct BinaryRow {
    const k::PlaceholderRow* row;
    k::PlaceholderBlob blob;
};

std::vector<BinaryRow> Binaries()
{
    static const k::PlaceholderBlob blobs[] = {
#define VANTO_PLACEHOLDER(name, bytes, seed)
#define VANTO_PROGRAM_PLACEHOLDER(name, dwords, seed)
#define VANTO_KERNEL_BINARY(name, ...) k::name,
#include "kernels/PlaceholderTable.def"
#undef VANTO_KERNEL_BINARY
#undef VANTO_PROGRAM_PLACEHOLDER
#undef VANTO_PLACEHOLDER
    };
    std::vector<BinaryRow> out;
    std::size_t i = 0;
    for (const k::PlaceholderRow& row : k::kPlaceholderRows) {
        if (row.kind == k::PlaceholderKind::KernelBinary) {
            out.push_back({&row, blobs[i++]});
        }
    }
    return out;
}

TEST(KernelBinaries, TheCopyBinariesOfDevice11HaveTheirLengthsAndPatchLists)
{
    const k::PlaceholderBlob copies[] = {k::MlCopy1Device11, k::MlCopy2Device11};
    const std::uint32_t lengths[] = {1984, 1976};
    const std::uint32_t patchLists[] = {1292, 1284};
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_EQ(copies[i].size, lengths[i]);
        EXPECT_EQ(std::memcmp(copies[i].data, "XVRO0", 5), 0);
        const Binary b = Read(copies[i]);
        EXPECT_EQ(b.header.deviceCode, 0x11u);
        EXPECT_EQ(b.header.patchListSize, patchLists[i]);
        EXPECT_EQ(b.header.kernelHeapSize, 448u);
        EXPECT_EQ(b.header.surfaceStateHeapSize, 136u);
        EXPECT_EQ(b.name, "copy");
    }
}

TEST(KernelBinaries, EveryBinaryIsAWholeProgramOfOneKernelWithItsTokens)
{
    const std::vector<BinaryRow> binaries = Binaries();
    ASSERT_EQ(binaries.size(), 26u);
    std::uint32_t previousEnd = 0;
    for (std::size_t i = 0; i < binaries.size(); ++i) {
        const auto& [row, blob] = binaries[i];
        SCOPED_TRACE(row->name);
        const Binary b = Read(blob);
        const k::KernelBinaryHeader& h = b.header;
        EXPECT_EQ(std::memcmp(h.magic, "XVRO", 4), 0);
        EXPECT_EQ(h.version, 0x430u);
        EXPECT_EQ(h.deviceCode, i % 2 == 0 ? 0xC07u : 0x11u);   // the device 0xC07 binary of a pair first
        EXPECT_EQ(h.gpuPointerSize, 8u);
        EXPECT_EQ(h.kernelCount, 1u);
        EXPECT_EQ(h.programPatchListSize, 0u);
        EXPECT_EQ(h.generalStateHeapSize, 0u);
        EXPECT_EQ(h.dynamicStateHeapSize, 32u);
        EXPECT_TRUE(h.surfaceStateHeapSize == 68 || h.surfaceStateHeapSize == 136 || h.surfaceStateHeapSize == 204);
        EXPECT_EQ(h.kernelNameSize % 4, 0u);
        EXPECT_LE(h.unpaddedKernelSize, h.kernelHeapSize);
        EXPECT_EQ(68 + h.kernelNameSize + h.kernelHeapSize + h.dynamicStateHeapSize + h.surfaceStateHeapSize +
                      h.patchListSize,
                  blob.size);
        EXPECT_EQ(b.name, row->binary.kernelName);
        if (i % 2 == 1) {
            EXPECT_EQ(h.kernelHash, Read(binaries[i - 1].blob).header.kernelHash) << "a pair shares its hash";
        }

        std::set<std::uint32_t> numbers;
        for (const auto& token : b.tokens) {
            numbers.insert(token.first);
        }
        std::set<std::uint32_t> expected = {8, 17, 19, 21, 22, 23, 25, 26, 27, 30};
        if (row->binary.token38) {
            expected.insert(38);
        }
        EXPECT_EQ(numbers, expected);
        std::map<std::uint32_t, std::uint32_t> types;
        for (const k::DataParameterToken& p : b.parameters) {
            ++types[p.type];
        }
        EXPECT_EQ(types, (std::map<std::uint32_t, std::uint32_t>{{1, row->binary.arguments}, {2, 3}, {16, 3}, {28, 3}}));

        // Back to back in one array, in stored order.
        if (i > 0) {
            EXPECT_EQ(blob.data, binaries[i - 1].blob.data + previousEnd);
        }
        previousEnd = blob.size;
    }
}

TEST(KernelBinaries, BytesThatAreNoWholeBinaryHaveNoParts)
{
    const k::PlaceholderBlob copy = k::MlCopy1Device11;
    EXPECT_TRUE(k::FindKernelBinaryParts(copy.data, copy.size).Valid());
    EXPECT_FALSE(k::FindKernelBinaryParts(copy.data, copy.size - 1).Valid());
    EXPECT_FALSE(k::FindKernelBinaryParts(copy.data, 67).Valid());
    EXPECT_FALSE(k::FindKernelBinaryParts(k::ml_text::Copy.data, k::ml_text::Copy.recordedLength).Valid());
    EXPECT_FALSE(k::FindKernelBinaryParts(nullptr, 4096).Valid());
}

}  // namespace

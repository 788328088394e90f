// The state-object description hash: what each subobject type contributes, order, export flags,
// strings, the stored hashes it reads, and the descriptions it refuses to read.
#include "core/Exception.h"
#include "resources/memory/StateObjectHash.h"
#include "shadercache/HashDwords64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace restest {
namespace {

namespace pd = platform::ddi;
using VANTO::HashStateObjectDesc;

// Checks the 64-bit hash of a state-object description, either by comparing the hashes of two
// small descriptions or by rebuilding the expected value with HashDwords64Seeded. The chain starts
// at seed 0 with the object type, goes on with the subobject count and ends with the list of
// subobject hashes, each of which begins with its own type. The helper takes count and pointer
// from a vector and uses type 3 unless told otherwise. Descriptions hold plain pointers, so a test
// can edit the data behind them between two calls and see whether the hash follows.
std::uint64_t Hash(const std::vector<pd::D3D12DDI_STATE_SUBOBJECT>& subobjects, std::uint32_t type = 3)
{
    return HashStateObjectDesc({type, static_cast<std::uint32_t>(subobjects.size()), subobjects.data()});
}

// Takes a callable because a refusal arrives as a thrown exception. Returning normally is a
// failure, and so is another result code; an exception of another type is not caught here and
// fails the test through the framework.
template <typename F>
void ExpectInvalid(F f, const char* what)
{
    try {
        f();
        ADD_FAILURE() << what << ": accepted";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), VANTO::E_INVALIDARG) << what;
    }
}

TEST(StateObjectHash, ANodeMaskAddsOnlyItsTypeAndTheTypeWordsAreSeededInOrder)
{
    const std::uint32_t mask = 5, otherMask = 6;
    const std::uint64_t hash = Hash({{pd::kSubobjectNodeMask, &mask}});
    EXPECT_EQ(hash, Hash({{pd::kSubobjectNodeMask, &otherMask}}));
    // Null is accepted only because this type's description is not opened. The types listed in the
    // refusal test at the end throw on the same input.
    EXPECT_EQ(hash, Hash({{pd::kSubobjectNodeMask, nullptr}})) << "not read";
    EXPECT_EQ(Hash({{77, &mask}}), Hash({{77, nullptr}})) << "an unlisted type counts by its type alone";
    // The whole chain: type, count, then the list of subobject hashes as words.
    const std::uint32_t type = 3, count = 1, subobjectType = pd::kSubobjectNodeMask;
    // Read from the inside out: the type is hashed with seed 0, and that result is the seed for
    // the count.
    const std::uint64_t h1 = HashDwords64Seeded(&count, 1, HashDwords64Seeded(&type, 1, 0));
    const std::uint64_t s = HashDwords64Seeded(&subobjectType, 1, 0);
    // The length is in 32-bit words, so the single 64-bit subobject hash counts as 2.
    EXPECT_EQ(hash, HashDwords64Seeded(&s, 2, h1));
    EXPECT_NE(Hash({}, 0), Hash({}, 1)) << "the type counts";
}

TEST(StateObjectHash, OrderExportFlagsAndStringsChangeTheHash)
{
    const pd::D3D12DDI_STATE_OBJECT_CONFIG config{1};
    const pd::D3D12DDI_RAYTRACING_CONFIG shaderConfig{{16, 8}};
    const std::vector<pd::D3D12DDI_STATE_SUBOBJECT> forward = {{pd::kSubobjectStateObjectConfig, &config},
                                                               {pd::kSubobjectShaderConfig, &shaderConfig}};
    // The same two subobjects the other way round. Their hashes go in as a sequence, so swapping
    // them must change the result, which a plain sum would not show.
    const std::vector<pd::D3D12DDI_STATE_SUBOBJECT> backward = {forward[1], forward[0]};
    EXPECT_NE(Hash(forward), Hash(backward));

    const std::uint32_t code[4] = {0x43425844, 1, 2, 3};
    // Not const, because the library description points at this array and each edit below is
    // picked up by the next hash.
    pd::D3D12DDI_EXPORT_DESC exports[2] = {{u"main", nullptr, 0}, {u"other", u"renamed", 0}};
    const pd::D3D12DDI_DXIL_LIBRARY_DESC library{code, sizeof code, 2, exports};
    const std::uint64_t plain = Hash({{pd::kSubobjectDxilLibrary, &library}});
    exports[1].Flags = 1;
    const std::uint64_t flagged = Hash({{pd::kSubobjectDxilLibrary, &library}});
    EXPECT_NE(plain, flagged);
    exports[1].Flags = 0;
    // Differs from the first name only in the case of one letter.
    exports[1].ExportToRename = u"renameD";
    EXPECT_NE(plain, Hash({{pd::kSubobjectDxilLibrary, &library}}));
    // Restoring the old name has to bring back the old hash. It shows that the differences above
    // came from the edited fields and that nothing is carried over between calls.
    exports[1].ExportToRename = u"renamed";
    EXPECT_EQ(plain, Hash({{pd::kSubobjectDxilLibrary, &library}}));

    // An empty string hashes as a null one.
    pd::D3D12DDI_HIT_GROUP_DESC group{u"group", 0, nullptr, u"closest", u"", 0};
    const std::uint64_t withEmpty = Hash({{pd::kSubobjectHitGroup, &group}});
    group.IntersectionShaderImport = nullptr;
    EXPECT_EQ(withEmpty, Hash({{pd::kSubobjectHitGroup, &group}}));
    // The same text already stands in another import of the group, yet filling a second one must
    // still count.
    group.AnyHitShaderImport = u"closest";
    EXPECT_NE(withEmpty, Hash({{pd::kSubobjectHitGroup, &group}}));
}

TEST(StateObjectHash, TheExportListRecordsAreTheStringHashesAndTheFlags)
{
    const pd::D3D12DDI_EXPORT_DESC exports[1] = {{u"ab", u"c", 9}};
    const std::uint64_t name = VANTO::HashWideString(u"ab");
    const std::uint64_t rename = VANTO::HashWideString(u"c");
    // The length is in bytes: two 16-bit characters make 4, and the terminator is left out.
    EXPECT_EQ(name, HashWideStringBytes64(u"ab", 4));
    // One export makes six words: the name hash, low half first, then the rename hash the same
    // way, then the flags (9) and a zero word.
    const std::uint32_t record[6] = {std::uint32_t(name), std::uint32_t(name >> 32), std::uint32_t(rename),
                                     std::uint32_t(rename >> 32), 9, 0};
    EXPECT_EQ(VANTO::HashExportList(1, exports, 0x1234), HashDwords64Seeded(record, 6, 0x1234));
    // An empty list hands the seed back unchanged, and its null pointer is not read.
    EXPECT_EQ(VANTO::HashExportList(0, nullptr, 0x1234), 0x1234u);
    EXPECT_EQ(VANTO::HashWideString(nullptr), 0u);
    // Null and empty strings share the hash 0, which is why the hit group above could swap one for
    // the other.
    EXPECT_EQ(VANTO::HashWideString(u""), 0u);
}

TEST(StateObjectHash, ALibraryHashesTheWholeWordsOfItsBytecodeOnly)
{
    // Exactly 6 bytes of bytecode in memory of their own: a read past them is a fault under the sanitizers.
    auto code = std::make_unique<std::uint8_t[]>(6);
    for (int i = 0; i < 6; ++i) {
        // Gives 0x11, 0x22 and so on up to 0x66. The last two bytes are not zero, so they would
        // change the hash if they were padded into a word.
        code[i] = static_cast<std::uint8_t>(0x11 * (i + 1));
    }
    const pd::D3D12DDI_DXIL_LIBRARY_DESC six{code.get(), 6, 0, nullptr};
    const pd::D3D12DDI_DXIL_LIBRARY_DESC four{code.get(), 4, 0, nullptr};
    // 6 / 4 is one whole word, so bytes 5 and 6 drop out and the result equals that of the 4-byte
    // library. This also shows that the size itself is not hashed.
    EXPECT_EQ(Hash({{pd::kSubobjectDxilLibrary, &six}}), Hash({{pd::kSubobjectDxilLibrary, &four}}));
    // 3 / 4 is no whole word, so the null pointer is never followed. With 8 bytes the same null
    // pointer is refused, as the last test shows.
    const pd::D3D12DDI_DXIL_LIBRARY_DESC none{nullptr, 3, 0, nullptr};
    EXPECT_NO_THROW(Hash({{pd::kSubobjectDxilLibrary, &none}})) << "no whole word to read";
}

TEST(StateObjectHash, StoredHashesOfStateObjectsAndRootSignaturesAreRead)
{
    VANTO::StateObjectRecord first, second;
    first.hash = 0x1111;
    second.hash = 0x2222;
    void* firstMemory[3] = {&first, nullptr, nullptr};
    void* secondMemory[3] = {&second, nullptr, nullptr};
    void* emptyMemory[3] = {nullptr, nullptr, nullptr};
    EXPECT_EQ(VANTO::GetStateObjectHash({firstMemory}), 0x1111u);
    EXPECT_EQ(VANTO::GetStateObjectHash({emptyMemory}), 0u);
    // The two readers treat a null handle differently: the state-object one throws, while the
    // root-signature one below answers 0. Memory without an object gives 0 in both.
    ExpectInvalid([] { VANTO::GetStateObjectHash({nullptr}); }, "a null state-object handle");
    EXPECT_EQ(VANTO::GetRootSignatureHash({nullptr}), 0u);
    EXPECT_EQ(VANTO::GetRootSignatureHash({emptyMemory}), 0u);

    const pd::D3D12DDI_EXISTING_COLLECTION_DESC a{{firstMemory}, 0, nullptr};
    const pd::D3D12DDI_EXISTING_COLLECTION_DESC b{{secondMemory}, 0, nullptr};
    EXPECT_NE(Hash({{pd::kSubobjectExistingCollection, &a}}), Hash({{pd::kSubobjectExistingCollection, &b}}));
    // Two different records with equal stored hashes become interchangeable, so only the stored
    // value counts and not which object it came from.
    second.hash = 0x1111;
    EXPECT_EQ(Hash({{pd::kSubobjectExistingCollection, &a}}), Hash({{pd::kSubobjectExistingCollection, &b}}));

    // A root-signature subobject without an object hashes the layout hash 0.
    const pd::D3D12DDI_ROOT_SIGNATURE_SUBOBJECT root{{emptyMemory}};
    const std::uint32_t type = pd::kSubobjectGlobalRootSignature;
    const std::uint64_t zero = 0;
    // The layout hash 0 is still mixed in as two zero words after the type; it is not skipped.
    const std::uint64_t s = HashDwords64Seeded(&zero, 2, HashDwords64Seeded(&type, 1, 0));
    const std::uint32_t word[2] = {3, 1};
    EXPECT_EQ(Hash({{pd::kSubobjectGlobalRootSignature, &root}}),
              HashDwords64Seeded(&s, 2, HashDwords64Seeded(&word[1], 1, HashDwords64Seeded(&word[0], 1, 0))));
}

TEST(StateObjectHash, AnExportSummaryHashesItsCountEntriesAndThirdWord)
{
    pd::D3D12DDI_EXPORT_SUMMARY_ENTRY entries[2] = {{u"a", u"b", 1, 0xDEAD, 4}, {u"c", nullptr, 2, 0, 5}};
    pd::D3D12DDI_EXPORT_SUMMARY_DESC summary{2, entries, 7};
    const std::uint64_t hash = Hash({{pd::kSubobjectExportSummary, &summary}});
    entries[0].Word3 = 0xBEEF;
    EXPECT_EQ(hash, Hash({{pd::kSubobjectExportSummary, &summary}})) << "word 3 is not hashed";
    entries[1].Word4 = 6;
    EXPECT_NE(hash, Hash({{pd::kSubobjectExportSummary, &summary}}));
    // Put back before the next edit, so that the last difference is caused by the summary's own
    // word alone.
    entries[1].Word4 = 5;
    summary.Word2 = 8;
    EXPECT_NE(hash, Hash({{pd::kSubobjectExportSummary, &summary}}));
}

TEST(StateObjectHash, DescriptionsItMustReadAndCannotAreRefused)
{
    const std::uint32_t code[1] = {1};
    // Claims two exports but has no list. The bytecode is valid, so the exports are the only
    // reason to refuse it.
    const pd::D3D12DDI_DXIL_LIBRARY_DESC noExports{code, 4, 2, nullptr};
    const pd::D3D12DDI_DXIL_LIBRARY_DESC noCode{nullptr, 8, 0, nullptr};
    void* emptyMemory[3] = {nullptr, nullptr, nullptr};
    const pd::D3D12DDI_EXISTING_COLLECTION_DESC noCollection{{nullptr}, 0, nullptr};
    // The handle is valid and merely has no object, which would hash as 0. The refusal comes from
    // the one export claimed without a list.
    const pd::D3D12DDI_EXISTING_COLLECTION_DESC collectionWithoutExports{{emptyMemory}, 1, nullptr};
    const pd::D3D12DDI_EXPORT_SUMMARY_DESC noEntries{1, nullptr, 0};
    // The types whose description has to be read. The node mask is absent, since it accepts null.
    const std::uint32_t kinds[] = {pd::kSubobjectStateObjectConfig, pd::kSubobjectGlobalRootSignature,
                                   pd::kSubobjectLocalRootSignature, pd::kSubobjectDxilLibrary,
                                   pd::kSubobjectExistingCollection, pd::kSubobjectShaderConfig,
                                   pd::kSubobjectPipelineConfig, pd::kSubobjectHitGroup, pd::kSubobjectExportSummary};
    for (std::uint32_t kind : kinds) {
        ExpectInvalid([&] { Hash({{kind, nullptr}}); }, "a null description");
    }
    ExpectInvalid([&] { Hash({{pd::kSubobjectDxilLibrary, &noExports}}); }, "exports");
    ExpectInvalid([&] { Hash({{pd::kSubobjectDxilLibrary, &noCode}}); }, "bytecode");
    ExpectInvalid([&] { Hash({{pd::kSubobjectExistingCollection, &noCollection}}); }, "the collection");
    ExpectInvalid([&] { Hash({{pd::kSubobjectExistingCollection, &collectionWithoutExports}}); }, "collection exports");
    ExpectInvalid([&] { Hash({{pd::kSubobjectExportSummary, &noEntries}}); }, "summary entries");
    // Calls the function directly, because the helper takes count and pointer from one vector and
    // could not pair a count of 2 with a null list. With a count of 0, the next line, null is
    // fine.
    ExpectInvalid([] { HashStateObjectDesc({0, 2, nullptr}); }, "the subobject list");
    EXPECT_NO_THROW(HashStateObjectDesc({0, 0, nullptr}));
}

}  // namespace
}  // namespace restest

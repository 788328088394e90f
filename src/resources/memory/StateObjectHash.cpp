/*
 * Reduces a state object description to one 64-bit hash, using running results as seeds.
 * HashStateObjectDesc mixes in the type and the subobject count, hashes each subobject on its own
 * from seed 0 and then hashes the array of results, so the order of subobjects counts. Strings,
 * root signatures and collections enter by their hashes, not by pointer or handle value. Arrays
 * and payloads pass RequireArgument before they are read.
 */
#include "resources/memory/StateObjectHash.h"

#include "core/Exception.h"
#include "entry/ddi/HandleLookup.h"
#include "pipeline/RootSignature.h"
#include "shadercache/HashDwords64.h"

#include <array>
#include <cstring>
#include <vector>

namespace VANTO {

namespace {

namespace pd = platform::ddi;

// One word, a u64 as two words (low first), a record of words: each seeded with the running hash.
std::uint64_t HashWord(std::uint32_t word, std::uint64_t seed) { return HashDwords64Seeded(&word, 1, seed); }
// The value is read in place as two words; on a little-endian machine the low half comes first,
// the same order that Low and High give inside the records.
std::uint64_t HashPair(std::uint64_t value, std::uint64_t seed) { return HashDwords64Seeded(&value, 2, seed); }

template <std::size_t N>
std::uint64_t HashRecord(const std::array<std::uint32_t, N>& words, std::uint64_t seed)
{
    return HashDwords64Seeded(words.data(), N, seed);
}

std::uint32_t Low(std::uint64_t value) { return static_cast<std::uint32_t>(value); }
std::uint32_t High(std::uint64_t value) { return static_cast<std::uint32_t>(value >> 32); }

template <typename T>
const T& DescriptionOf(const pd::D3D12DDI_STATE_SUBOBJECT& subobject)
{
    // Checked at the point of use, so a subobject whose type hashes no payload may carry a null
    // description.
    RequireArgument(subobject.pDesc != nullptr);
    return *static_cast<const T*>(subobject.pDesc);
}

std::uint64_t HashExports(std::uint32_t count, const pd::D3D12DDI_EXPORT_DESC* exports, std::uint64_t seed)
{
    return HashExportList(count, exports, HashWord(count, seed));
}

std::uint64_t HashHitGroup(const pd::D3D12DDI_HIT_GROUP_DESC& d, std::uint64_t seed)
{
    // Names enter as 64-bit hashes, so equal text at different addresses gives the same record. An
    // import left null contributes 0 in its own two words, and the other imports keep their
    // positions.
    const std::uint64_t name = HashWideString(d.HitGroupExport);
    const std::uint64_t anyHit = HashWideString(d.AnyHitShaderImport);
    const std::uint64_t closestHit = HashWideString(d.ClosestHitShaderImport);
    const std::uint64_t intersection = HashWideString(d.IntersectionShaderImport);
    return HashRecord(std::array<std::uint32_t, 12>{Low(name), High(name), d.Type, 0, Low(anyHit), High(anyHit),
                                                    Low(closestHit), High(closestHit), Low(intersection),
                                                    High(intersection), d.Word5, 0},
                      seed);
}

std::uint64_t HashExportSummary(const pd::D3D12DDI_EXPORT_SUMMARY_DESC& d, std::uint64_t seed)
{
    RequireArgument(d.NumEntries == 0 || d.pEntries != nullptr);
    std::uint64_t s = HashWord(d.NumEntries, seed);
    for (std::uint32_t i = 0; i < d.NumEntries; ++i) {
        const pd::D3D12DDI_EXPORT_SUMMARY_ENTRY& entry = d.pEntries[i];
        const std::uint64_t name = HashWideString(entry.Name);
        const std::uint64_t second = HashWideString(entry.Word1Name);
        // Each entry's hash seeds the next, so the order of the entries counts.
        s = HashRecord(std::array<std::uint32_t, 10>{Low(name), High(name), Low(second), High(second), entry.Word2, 0, 0,
                                                     0, entry.Word4, 0},
                       s);
    }
    return HashWord(d.Word2, s);
}

std::uint64_t HashSubobject(const pd::D3D12DDI_STATE_SUBOBJECT& subobject)
{
    // Starting from 0 and not from the previous subobject keeps this hash independent of position.
    // The type goes in first and seeds the payload, which keeps types that share a payload layout
    // apart.
    const std::uint64_t s = HashWord(subobject.Type, 0);
    switch (subobject.Type) {
    case pd::kSubobjectStateObjectConfig:
        return HashWord(DescriptionOf<pd::D3D12DDI_STATE_OBJECT_CONFIG>(subobject).Flags, s);
    case pd::kSubobjectGlobalRootSignature:
    case pd::kSubobjectLocalRootSignature:
        // Global and local signatures differ here only through the type already in s. A null
        // handle mixes in 0.
        return HashPair(GetRootSignatureHash(DescriptionOf<pd::D3D12DDI_ROOT_SIGNATURE_SUBOBJECT>(subobject).hRootSignature),
                        s);
    case pd::kSubobjectDxilLibrary: {
        const auto& library = DescriptionOf<pd::D3D12DDI_DXIL_LIBRARY_DESC>(subobject);
        // The length counts bytes: only whole words of the bytecode are read.
        const std::uint32_t words = library.BytecodeLength / 4;
        RequireArgument(words == 0 || library.pShaderBytecode != nullptr);
        // The innermost call runs first: the bytecode hash seeds the export count, which in turn
        // seeds the export records. A length of 10 bytes hashes 2 words.
        return HashExports(library.NumExports, library.pExports,
                           HashDwords64Seeded(library.pShaderBytecode, words, s));
    }
    case pd::kSubobjectExistingCollection: {
        const auto& collection = DescriptionOf<pd::D3D12DDI_EXISTING_COLLECTION_DESC>(subobject);
        // Only the parent's stored hash is read and its subobjects are not walked, so that hash
        // must be in the parent's record before this runs.
        return HashExports(collection.NumExports, collection.pExports,
                           HashPair(GetStateObjectHash(collection.hExistingCollection), s));
    }
    case pd::kSubobjectShaderConfig:
    case pd::kSubobjectPipelineConfig:
        return HashDwords64Seeded(DescriptionOf<pd::D3D12DDI_RAYTRACING_CONFIG>(subobject).Words, 2, s);
    case pd::kSubobjectHitGroup:
        return HashHitGroup(DescriptionOf<pd::D3D12DDI_HIT_GROUP_DESC>(subobject), s);
    case pd::kSubobjectExportSummary:
        return HashExportSummary(DescriptionOf<pd::D3D12DDI_EXPORT_SUMMARY_DESC>(subobject), s);
    default:
        // The node mask and unlisted types count by their type alone.
        return s;
    }
}

}  // namespace

std::uint64_t HashWideString(const char16_t* text)
{
    if (text == nullptr || text[0] == 0) {
        return 0;
    }
    std::uint32_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return HashWideStringBytes64(text, 2 * length);
}

std::uint64_t HashExportList(std::uint32_t count, const pd::D3D12DDI_EXPORT_DESC* exports, std::uint64_t seed)
{
    RequireArgument(count == 0 || exports != nullptr);
    // The explicit last word fills what would be tail padding after flags: 8 + 8 + 4 + 4 = 24
    // bytes. The records are hashed as raw memory, where padding of unspecified content could make
    // equal lists hash differently.
    struct Record {
        std::uint64_t name;
        std::uint64_t rename;
        std::uint32_t flags;
        std::uint32_t zero;
    };
    static_assert(sizeof(Record) == 24);
    std::vector<Record> records(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        records[i] = {HashWideString(exports[i].Name), HashWideString(exports[i].ExportToRename), exports[i].Flags, 0};
    }
    // Six 32-bit words per 24-byte record: three exports hash 18 words.
    return HashDwords64Seeded(records.data(), 6 * count, seed);
}

std::uint64_t HashStateObjectDesc(const pd::D3D12DDI_STATE_OBJECT_DESC& description)
{
    RequireArgument(description.NumSubobjects == 0 || description.pSubobjects != nullptr);
    const std::uint64_t h0 = HashWord(description.Type, 0);
    const std::uint64_t h1 = HashWord(description.NumSubobjects, h0);
    std::vector<std::uint64_t> subobjects(description.NumSubobjects);
    for (std::uint32_t i = 0; i < description.NumSubobjects; ++i) {
        subobjects[i] = HashSubobject(description.pSubobjects[i]);
    }
    return HashDwords64Seeded(subobjects.data(), 2 * description.NumSubobjects, h1);
}

std::uint64_t GetStateObjectHash(pd::D3D12DDI_HSTATEOBJECT handle)
{
    const StateObjectRecord* record = GetObjectFromHandle(handle);
    return record != nullptr ? record->hash : 0;
}

std::uint64_t GetRootSignatureHash(pd::D3D12DDI_HROOTSIGNATURE handle) noexcept
{
    // A null handle is answered here and never reaches the lookup. The function is noexcept, so an
    // exception leaving it would end the process.
    if (handle.pDrvPrivate == nullptr) {
        return 0;
    }
    const RootSignature* root = ddi::ObjectInHandle(handle);
    return root != nullptr ? root->Hash() : 0;
}

}  // namespace VANTO

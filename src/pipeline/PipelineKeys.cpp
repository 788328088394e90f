/*
 * Builds keys by appending values to a vector of 32-bit words in a fixed order and passing the
 * finished vector through CityHash once. Both key functions start with a record-size word and the
 * adapter's two file times, then add shader, state and root signature hashes. The graphics key
 * takes its state word from HashWholePipelineState, which in turn takes in HashExtensionRecords.
 * Absent shaders, root signatures and extension records add no words. The order and the conditions
 * are part of a key: changing either gives the same pipeline another key.
 */
#include "pipeline/PipelineKeys.h"

#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/RootSignature.h"
#include "pipeline/ShaderObject.h"
#include "shadercache/CityHash.h"

#include <vector>

namespace VANTO {

namespace {

using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t kExtensionRecordBytes = 20;
// The combined size of the vertex, hull, domain, geometry and pixel stage records, and the size of a
// compiled kernel record: the first word of each key.
constexpr std::uint32_t kPipelineKeyTag = 342 + 553 + 572 + 1608 + 512;
constexpr std::uint32_t kComputeKeyTag = sizeof(CompiledKernelInfo);
// The tags tie a key to the record layouts. A change in the size of CompiledKernelInfo stops the
// build here, because it would also change every compute key.
static_assert(kPipelineKeyTag == 3587 && kComputeKeyTag == 323);
// Words of the compute override record that enter the key, and its root parameters (20 bytes each).
constexpr std::uint32_t kOverrideWordA = 85;
// This and the 85 above are byte offsets, not word indexes. Neither is a multiple of four, so the
// words are unaligned and go through ReadAt.
constexpr std::uint32_t kOverrideWordB = 97;
constexpr std::uint32_t kRootParameterBytes = 20;

// Low half first: 0x0000000100000002 is appended as 2, then 1.
void PushWord64(Words& words, std::uint64_t value)
{
    words.push_back(static_cast<std::uint32_t>(value));
    words.push_back(static_cast<std::uint32_t>(value >> 32));
}

// CityHash takes a length in bytes, hence the factor of 4: 40 words are hashed as 160 bytes.
std::uint32_t CityHash32Of(const Words& words)
{
    return CityHash32(words.data(), static_cast<std::uint32_t>(4 * words.size()));
}

// The five first extension arrays in the order of the extension-record hash: pixel, vertex, geometry,
// hull, domain.
constexpr unsigned kExtensionOrder[] = {4, 0, 3, 1, 2};

std::uint64_t CityHash64Of(const Words& words)
{
    return CityHash64(words.data(), static_cast<std::uint32_t>(4 * words.size()));
}

// With the file times in the key, a program built under another driver or compiler file gets
// another key and is not matched.
void PushModuleStamps(Words& words, const Adapter& adapter)
{
    PushWord64(words, adapter.DriverFileTime());
    PushWord64(words, adapter.CompilerFileTime());
}

// A shader's token hash, when it has a token stream.
void PushTokenHash(Words& words, const ShaderObject* shader)
{
    if (shader != nullptr && shader->Tokens() != nullptr) {
        PushWord64(words, shader->TokenHash());
    }
}

LinkExtensionArray FirstExtensionArray(const PipelineLinkDescription& link, unsigned stage)
{
    return link.extensions[stage].arrays[0];
}

}  // namespace

// The list has 40 fixed words, two for each view location and two for the extension hash. With
// four views that is 50, so the reserved 64 are enough.
std::uint32_t HashWholePipelineState(const PipelineLinkDescription& link)
{
    Words words;
    words.reserve(64);
    // The fields are unaligned: each is read as a value.
    const auto push = [&words](std::uint32_t word) { words.push_back(word); };
    for (unsigned i = 0; i < 8; ++i) {
        push(link.channelWords[i]);
    }
    for (unsigned i = 0; i < 8; ++i) {
        push(link.pixelOutputMasks[i]);
    }
    for (unsigned i = 0; i < 8; ++i) {
        push(link.secondTargetBytes[i]);
    }
    push(link.stencilReadMask);
    push(link.stencilWriteMask);
    for (unsigned i = 0; i < 8; ++i) {
        push(link.wholeBlendModeCodes[i]);
    }
    const std::uint32_t n = link.viewInstanceCount;
    const std::uint32_t viewFlags = link.viewInstancingFlags;
    push(n);
    push(viewFlags);
    // Locations count only when bit 0 of the flags is set. Without it, two links that differ only
    // in their locations hash alike, while the view count and the flags still enter above.
    if ((viewFlags & 1) != 0 && link.viewInstanceLocations != nullptr) {
        for (std::uint32_t i = 0; i < n; ++i) {
            push(ReadAt<std::uint32_t>(link.viewInstanceLocations, 8 * i));
            push(ReadAt<std::uint32_t>(link.viewInstanceLocations, 8 * i + 4));
        }
    }
    push(link.rasterizerWord10);
    push(link.wholeSampleCount);
    push(link.formatWord);
    push(link.flags);
    // The counts alone decide whether the extension hash is appended, so a link without extensions
    // adds nothing here. Counts with null pointers still append the hash, which is then 0.
    std::uint32_t records = 0;
    for (unsigned stage : kExtensionOrder) {
        records += FirstExtensionArray(link, stage).count;
    }
    if (records > 0) {
        PushWord64(words, HashExtensionRecords(link));
    }
    return CityHash32Of(words);
}

std::uint64_t HashExtensionRecords(const PipelineLinkDescription& link)
{
    std::vector<std::uint8_t> records;
    for (unsigned stage : kExtensionOrder) {
        const LinkExtensionArray array = FirstExtensionArray(link, stage);
        // An array needs both a pointer and a count to contribute. Two pixel records and one
        // vertex record give 60 bytes, pixel first.
        if (array.pointer != nullptr && array.count != 0) {
            const auto* bytes = static_cast<const std::uint8_t*>(array.pointer);
            records.insert(records.end(), bytes, bytes + array.count * kExtensionRecordBytes);
        }
    }
    if (records.empty()) {
        // Empty input gives a plain 0 instead of the hash of no bytes.
        return 0;
    }
    return CityHash64(records.data(), static_cast<std::uint32_t>(records.size()));
}

// The link description must be filled in before this call, since its fields are hashed here. The
// block's device must not be null; its shaders and root signature may be. At most 23 words are
// appended: the tag, four for the file times, 14 for seven shaders, one each for stream output and
// state, and two for the root signature.
std::uint64_t ComputeGraphicsPipelineKey(const PipelineDescriptionBlock& block, const PipelineLinkDescription& link)
{
    Words words;
    words.reserve(24);
    words.push_back(kPipelineKeyTag);
    PushModuleStamps(words, block.device->GetAdapter());
    for (const ShaderObject* shader : {block.vertex, block.hull, block.domain}) {
        PushTokenHash(words, shader);
    }
    if (const ShaderObject* geometry = block.geometry) {
        PushTokenHash(words, geometry);
        const platform::ddi::D3D12DDIARG_STREAM_OUTPUT_FIELDS& streamOutput = geometry->StreamOutput();
        // A geometry shader with neither entries nor strides adds no stream-output word, so its
        // key holds only its token hash.
        if (streamOutput.NumEntries != 0 || streamOutput.NumStrides != 0) {
            words.push_back(HashStreamOutput(streamOutput));
        }
    }
    for (const ShaderObject* shader : {block.pixel, block.stageX, block.stageY}) {
        PushTokenHash(words, shader);
    }
    words.push_back(HashWholePipelineState(link));
    if (block.rootSignature != nullptr) {
        PushWord64(words, block.rootSignature->Hash());
    }
    return CityHash64Of(words);
}

std::uint64_t ComputeComputeProgramKey(const Device& device, const ShaderObject& compute, const RootSignature* root)
{
    Words words;
    words.reserve(16);
    words.push_back(kComputeKeyTag);
    PushModuleStamps(words, device.GetAdapter());
    PushWord64(words, compute.TokenHash());
    const ShaderObject::ComputePart* part = compute.Compute();
    // A shader without a compute part is keyed with a value-initialised record, so the two
    // override words are appended in either case.
    KernelCompileOverrides overrides{};
    if (part != nullptr) {
        overrides = part->overrides;
    }
    words.push_back(ReadAt<std::uint32_t>(&overrides, kOverrideWordA));
    if (root != nullptr) {
        PushWord64(words, root->Hash());
    }
    // The root parameters are folded into one 64-bit hash first, so they add two words whatever
    // their number: three parameters are hashed as 60 bytes.
    if (overrides.extensionArray != nullptr && overrides.extensionCount != 0) {
        PushWord64(words, CityHash64(overrides.extensionArray, overrides.extensionCount * kRootParameterBytes));
    }
    words.push_back(ReadAt<std::uint32_t>(&overrides, kOverrideWordB));
    return CityHash64Of(words);
}

// Each count goes in ahead of its array, and a null array leaves just the count. Two entries and
// one stride give 12 words: the entry count, eight for the entries, the stride count, the stride
// and the rasterized stream.
std::uint32_t HashStreamOutput(const platform::ddi::D3D12DDIARG_STREAM_OUTPUT_FIELDS& description)
{
    Words words;
    words.push_back(description.NumEntries);
    if (description.pOutputStreamDecl != nullptr) {
        for (std::uint32_t i = 0; i < description.NumEntries; ++i) {
            const platform::ddi::D3D12DDIARG_STREAM_OUTPUT_DECLARATION_ENTRY& entry = description.pOutputStreamDecl[i];
            words.insert(words.end(), {entry.Stream, entry.OutputSlot, entry.RegisterIndex, entry.RegisterMask});
        }
    }
    words.push_back(description.NumStrides);
    if (description.pBufferStridesInBytes != nullptr) {
        words.insert(words.end(), description.pBufferStridesInBytes,
                     description.pBufferStridesInBytes + description.NumStrides);
    }
    words.push_back(description.RasterizedStream);
    return CityHash32Of(words);
}

}  // namespace VANTO

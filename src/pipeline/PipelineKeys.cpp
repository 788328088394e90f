#include "pipeline/PipelineKeys.h"

#include "pipeline/RecordBytes.h"
#include "shadercache/CityHash.h"

#include <vector>

namespace VANTO {

namespace {

using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t kExtensionRecordBytes = 20;

void PushWord64(Words& words, std::uint64_t value)
{
    words.push_back(static_cast<std::uint32_t>(value));
    words.push_back(static_cast<std::uint32_t>(value >> 32));
}

std::uint32_t CityHash32Of(const Words& words)
{
    return CityHash32(words.data(), static_cast<std::uint32_t>(4 * words.size()));
}

// The five first extension arrays in the order of the extension-record hash: pixel, vertex, geometry,
// hull, domain.
constexpr unsigned kExtensionOrder[] = {4, 0, 3, 1, 2};

LinkExtensionArray FirstExtensionArray(const PipelineLinkDescription& link, unsigned stage)
{
    return link.extensions[stage].arrays[0];
}

}  // namespace

std::uint32_t HashWholePipelineState(const PipelineLinkDescription& link)
{
    Words words;
    words.reserve(64);
    for (unsigned i = 0; i < 8; ++i) {
        words.push_back(link.channelWords[i]);
    }
    for (unsigned i = 0; i < 8; ++i) {
        words.push_back(link.pixelOutputMasks[i]);
    }
    for (unsigned i = 0; i < 8; ++i) {
        words.push_back(link.secondTargetBytes[i]);
    }
    words.push_back(link.stencilReadMask);
    words.push_back(link.stencilWriteMask);
    for (unsigned i = 0; i < 8; ++i) {
        words.push_back(link.wholeBlendModeCodes[i]);
    }
    const std::uint32_t n = link.viewInstanceCount;
    const std::uint32_t viewFlags = link.viewInstancingFlags;
    words.push_back(n);
    words.push_back(viewFlags);
    if ((viewFlags & 1) != 0 && link.viewInstanceLocations != nullptr) {
        for (std::uint32_t i = 0; i < n; ++i) {
            words.push_back(ReadAt<std::uint32_t>(link.viewInstanceLocations, 8 * i));
            words.push_back(ReadAt<std::uint32_t>(link.viewInstanceLocations, 8 * i + 4));
        }
    }
    words.push_back(link.rasterizerWord10);
    words.push_back(link.wholeSampleCount);
    words.push_back(link.formatWord);
    words.push_back(link.flags);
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
        if (array.pointer != nullptr && array.count != 0) {
            const auto* bytes = static_cast<const std::uint8_t*>(array.pointer);
            records.insert(records.end(), bytes, bytes + array.count * kExtensionRecordBytes);
        }
    }
    if (records.empty()) {
        return 0;
    }
    return CityHash64(records.data(), static_cast<std::uint32_t>(records.size()));
}

std::uint32_t HashStreamOutput(const StreamOutputDescription& description)
{
    Words words;
    words.push_back(description.declarationCount);
    if (description.declarations != nullptr) {
        for (std::uint32_t i = 0; i < description.declarationCount; ++i) {
            const StreamOutDeclaration& entry = description.declarations[i];
            words.insert(words.end(), {entry.stream, entry.outputSlot, entry.registerIndex, entry.componentMask});
        }
    }
    words.push_back(description.strideCount);
    if (description.strides != nullptr) {
        words.insert(words.end(), description.strides, description.strides + description.strideCount);
    }
    words.push_back(description.rasterizedStream);
    return CityHash32Of(words);
}

}  // namespace VANTO

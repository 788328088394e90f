// Compiled records with their parts for the serialisation tests: the test owns every part's bytes and
// points the record's fields at them, as the compiler's output would.
#pragma once

#include "pipeline/CompiledStageRecord.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/SerialisedRecords.h"

#include <cstdint>
#include <cstdlib>
#include <list>
#include <vector>

namespace pipelinetest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Pattern(std::size_t size, std::uint8_t seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + 7 * i);
    }
    return bytes;
}

// Part i of a record gets counts[i] elements of pattern seed 0x40 + i.
class RecordWithParts {
public:
    RecordWithParts(const VANTO::RecordFormat& format, std::vector<std::uint32_t> counts, std::uint8_t seed = 1,
                    std::uint32_t callerLength = 0)
        : format_(format), fixed_(Pattern(format.fixedSize, seed)), callerLength_(callerLength)
    {
        for (std::uint32_t i = 0; i < format.partCount; ++i) {
            const VANTO::RecordPart& part = format.parts[i];
            const std::uint32_t count = part.lengthOffset == VANTO::kCallerLength ? callerLength : counts.at(i);
            if (part.lengthOffset != VANTO::kCallerLength) {
                VANTO::WriteAt(fixed_.data(), part.lengthOffset, count);
            }
            Bytes& bytes = parts_.emplace_back(Pattern(std::size_t{count} * part.elementSize, 0x40 + i));
            VANTO::WriteAt<const void*>(fixed_.data(), part.pointerOffset, count != 0 ? bytes.data() : nullptr);
        }
    }

    std::uint8_t* Record() { return fixed_.data(); }
    const Bytes& Part(std::uint32_t i) const { return *std::next(parts_.begin(), i); }
    std::uint32_t CallerLength() const { return callerLength_; }

    Bytes Serialised() const
    {
        Bytes value(VANTO::SerialisedRecordSize(format_, fixed_.data(), callerLength_));
        std::uint32_t offset = 0;
        VANTO::WriteSerialisedRecord(format_, fixed_.data(), value.data(), offset, callerLength_);
        return value;
    }

private:
    const VANTO::RecordFormat& format_;
    Bytes fixed_;
    std::uint32_t callerLength_;
    std::list<Bytes> parts_;
};

// The headers of the packets a pipeline copies from a stage record (the URB packet, the stage's own
// packets; no stream output) or from a kernel record (its two templates), so that a pattern record
// passes for the compiler's: the readers refuse images that do not open their own packets.
inline void WritePacketHeaders(VANTO::StageRecordKind kind, std::uint8_t* record)
{
    using K = VANTO::StageRecordKind;
    struct Image {
        K kind;
        std::uint32_t at;
        std::uint32_t header;
    };
    static constexpr Image kImages[] = {
        {K::Vertex, 0, 0x78300000},    {K::Vertex, 105, 0x78100007},   {K::Vertex, 141, 0x784A0000},
        {K::Hull, 0, 0x78310000},      {K::Hull, 105, 0x781B0007},     {K::Hull, 141, 0x781C0002},
        {K::Domain, 0, 0x78320000},    {K::Domain, 105, 0x781D0009},   {K::Geometry, 0, 0x78330000},
        {K::Geometry, 105, 0x78110008}, {K::Pixel, 97, 0x7820000A},    {K::Pixel, 145, 0x784F0000},
        {K::Pixel, 153, 0x78140000},   {K::Pixel, 161, 0x781F0004},
    };
    for (const Image& image : kImages) {
        if (image.kind == kind) {
            VANTO::WriteAt(record, image.at, image.header);
        }
    }
    if (kind == K::Geometry) {
        record[1215] = 0;   // no stream output
    }
}
inline void WriteKernelTemplateHeaders(void* kernelInfo)
{
    VANTO::WriteAt<std::uint32_t>(kernelInfo, 129, 0x70000007);
    VANTO::WriteAt<std::uint32_t>(kernelInfo, 165, 0x7105000D);
}

// The bytes a part pointer of a record that a reader filled points to.
inline Bytes PartBytes(const void* record, const VANTO::RecordPart& part, std::uint32_t callerLength = 0)
{
    const auto* p = VANTO::ReadAt<const std::uint8_t*>(record, part.pointerOffset);
    const std::uint32_t count =
        part.lengthOffset == VANTO::kCallerLength ? callerLength : VANTO::ReadAt<std::uint32_t>(record, part.lengthOffset);
    return p != nullptr ? Bytes(p, p + std::size_t{count} * part.elementSize) : Bytes{};
}

inline bool AllPartPointersNull(const VANTO::RecordFormat& format, const void* record)
{
    for (std::uint32_t i = 0; i < format.partCount; ++i) {
        if (VANTO::ReadAt<const void*>(record, format.parts[i].pointerOffset) != nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace pipelinetest

// Serialised stage and kernel records and whole compile requests (kinds 1 to 5), as they come back from
// a persistent store or a pipeline blob: each is read, what the read took is written again by the
// writers (their sizes over lengths the value chose) and freed.
//
// Input: a selector byte (below 9 a record format: kernel, vertex, hull, domain, geometry, pixel,
// StageX, StageY, pre-geometry; 9 to 13 a compile request of kind 1 to 5), a u32 (the kernel record's
// caller length, modulo 4096), then the value.
#include "FuzzInput.h"
#include "FuzzTarget.h"
#include "Mutations.h"

#include "core/Exception.h"
#include "pipeline/CompileRequestSerialisation.h"
#include "pipeline/RecordFixtures.h"
#include "pipeline/SerialisedRecords.h"
#include "pipeline/StageCompileRequest.h"

#include <array>
#include <memory>

namespace {

using fuzz::Bytes;
namespace fmt = VANTO::record_format;

constexpr std::size_t kPrefix = 5;
constexpr std::uint8_t kFirstRequest = 9;

constexpr std::array<const VANTO::RecordFormat*, 9> kFormats = {
    &fmt::kKernelInfo, &fmt::kVertex, &fmt::kHull,   &fmt::kDomain,     &fmt::kGeometry,
    &fmt::kPixel,      &fmt::kStageX, &fmt::kStageY, &fmt::kPreGeometry};

void ReadRecord(const VANTO::RecordFormat& format, std::uint32_t callerLength, const Bytes& value)
{
    std::vector<std::uint8_t> record(format.fixedSize, 0);
    VANTO::ValueSource source(value.data(), static_cast<std::uint32_t>(value.size()));
    if (!VANTO::ReadSerialisedRecord(format, record.data(), source, callerLength)) {
        return;
    }
    try {
        std::vector<std::uint8_t> again(VANTO::SerialisedRecordSize(format, record.data(), callerLength));
        std::uint32_t offset = 0;
        VANTO::WriteSerialisedRecord(format, record.data(), again.data(), offset, callerLength);
    } catch (const VANTO::Exception&) {
    }
    VANTO::FreeRecordParts(format, record.data());
}

void ReadRequest(VANTO::ProgramKind kind, const Bytes& value)
{
    auto request = std::make_unique<VANTO::StageCompileRequest>();
    request->programKind = kind;
    VANTO::ValueSource source(value.data(), static_cast<std::uint32_t>(value.size()));
    if (!VANTO::ReadCompileRequest(*request, source)) {
        return;
    }
    try {
        VANTO::WriteCompileRequest(*request);
    } catch (const VANTO::Exception&) {
    }
    VANTO::FreeCompileRequestParts(*request);
}

}  // namespace

int FuzzOne(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput input(data, size);
    const std::uint8_t selector = input.Byte() % (kFirstRequest + 5);
    const std::uint32_t callerLength = input.Word() % 4096;
    const Bytes value = input.Rest();
    if (selector < kFirstRequest) {
        ReadRecord(*kFormats[selector], callerLength, value);
    } else {
        ReadRequest(static_cast<VANTO::ProgramKind>(selector - kFirstRequest + 1), value);
    }
    return 0;
}

namespace {

Bytes Prefixed(std::uint8_t selector, std::uint32_t callerLength, const Bytes& value)
{
    Bytes bytes{selector};
    bytes.resize(kPrefix);
    std::memcpy(bytes.data() + 1, &callerLength, 4);
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

Bytes Written(const VANTO::StageCompileRequest& request)
{
    const VANTO::SerialisedValue value = VANTO::WriteCompileRequest(request);
    return Bytes(value.bytes.get(), value.bytes.get() + value.size);
}

}  // namespace

// Records with parts of every format, and a request of each kind, written by the driver's writers.
std::vector<fuzz::Seed> FuzzSeeds()
{
    using pipelinetest::RecordWithParts;
    using K = VANTO::StageRecordKind;
    std::vector<fuzz::Seed> seeds;
    const char* names[] = {"kernel", "vertex", "hull", "domain", "geometry", "pixel", "stage-x", "stage-y", "pre-geometry"};
    for (std::uint8_t i = 0; i < kFormats.size(); ++i) {
        const VANTO::RecordFormat& format = *kFormats[i];
        std::vector<std::uint32_t> counts;
        for (std::uint32_t p = 0; p < format.partCount; ++p) {
            counts.push_back(p % 3 == 2 ? 0 : 3 + p);
        }
        const std::uint32_t callerLength = i == 0 ? 40 : 0;
        RecordWithParts record(format, counts, static_cast<std::uint8_t>(i + 1), callerLength);
        seeds.push_back({names[i], Prefixed(i, callerLength, record.Serialised())});
    }

    auto request = [](VANTO::ProgramKind kind) {
        auto r = std::make_unique<VANTO::StageCompileRequest>();
        r->programKind = kind;
        return r;
    };
    {
        auto pipeline = request(VANTO::ProgramKind::GraphicsPipeline);
        RecordWithParts vertex(fmt::kVertex, {16, 8, 1, 1}, 9);
        RecordWithParts pixel(fmt::kPixel, {8, 0, 4, 2, 1, 1}, 11);
        std::memcpy(pipeline->StageRecord(K::Vertex), vertex.Record(), fmt::kVertex.fixedSize);
        std::memcpy(pipeline->StageRecord(K::Pixel), pixel.Record(), fmt::kPixel.fixedSize);
        std::memcpy(pipeline->StageRecord(K::Hull), "HULLHEAD", 8);
        seeds.push_back({"request-1", Prefixed(kFirstRequest, 0, Written(*pipeline))});
    }
    for (VANTO::ProgramKind kind : {VANTO::ProgramKind::ComputeKernel, VANTO::ProgramKind::Kernel}) {
        RecordWithParts info(fmt::kKernelInfo, {64, 24, 0, 3, 2}, 5, 40);
        auto kernel = request(kind);
        std::memcpy(&kernel->kernel.info, info.Record(), fmt::kKernelInfo.fixedSize);
        kernel->kernel.extraLength = 40;
        const auto k = static_cast<std::uint8_t>(kind);
        seeds.push_back({"request-" + std::to_string(k), Prefixed(kFirstRequest + k - 1, 0, Written(*kernel))});
    }
    {
        RecordWithParts info(fmt::kKernelInfo, {64, 24, 0, 3, 0}, 7, 40);
        Bytes code = pipelinetest::Pattern(50, 0x30);
        Bytes offsets = pipelinetest::Pattern(12, 0x90);
        auto frontEnd = request(VANTO::ProgramKind::FrontEndKernel);
        std::memcpy(&frontEnd->kernel.info, info.Record(), fmt::kKernelInfo.fixedSize);
        frontEnd->kernel.info.thirdBufferSize = 40;
        frontEnd->kernel.programCode = code.data();
        frontEnd->kernel.programCodeLength = static_cast<std::uint32_t>(code.size());
        VANTO::WriteAt<const void*>(frontEnd->kernel.argumentLayout, 4, offsets.data());
        VANTO::WriteAt<std::uint32_t>(frontEnd->kernel.argumentLayout, 16, static_cast<std::uint32_t>(offsets.size()));
        seeds.push_back({"request-3", Prefixed(kFirstRequest + 2, 0, Written(*frontEnd))});
    }
    {
        Bytes a = pipelinetest::Pattern(5, 1);
        Bytes b = pipelinetest::Pattern(7, 2);
        Bytes entries(2 * VANTO::kProgramSetEntryBytes, 0);
        static const char name[] = "alpha";
        VANTO::WriteAt<const char*>(entries.data(), 0, name);
        std::vector<Bytes> parts;
        const std::uint32_t counts[4] = {2, 1, 5, 3};
        const std::uint32_t pointers[4] = {48, 56, 68, 100};
        const std::uint32_t lengths[4] = {52, 60, 72, 116};
        const std::uint32_t sizes[4] = {12, 16, 1, 1};
        parts.reserve(4);
        for (int i = 0; i < 4; ++i) {
            parts.push_back(pipelinetest::Pattern(counts[i] * sizes[i], static_cast<std::uint8_t>(0xA0 + i)));
            VANTO::WriteAt<const void*>(entries.data(), pointers[i], parts.back().data());
            VANTO::WriteAt(entries.data(), lengths[i], counts[i]);
        }
        auto set = request(VANTO::ProgramKind::ProgramSet);
        set->programSet = {a.data(), 5, b.data(), 7, entries.data(), 2};
        seeds.push_back({"request-4", Prefixed(kFirstRequest + 3, 0, Written(*set))});
    }
    return seeds;
}

// A length field of a record format set to a boundary value (a record's fixed part starts right after
// the prefix; a kernel request's after its extra length).
std::size_t FuzzMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::uint32_t seed)
{
    fuzz::Random random(seed);
    Bytes bytes(data, data + size);
    if (bytes.size() < kPrefix) {
        bytes.resize(kPrefix);
    }
    const std::uint8_t selector = bytes[0] % (kFirstRequest + 5);
    const bool kernelRequest = selector == kFirstRequest + 1 || selector == kFirstRequest + 4;
    const VANTO::RecordFormat& format =
        selector < kFirstRequest ? *kFormats[selector] : (kernelRequest || selector == kFirstRequest + 2) ? fmt::kKernelInfo : *kFormats[1 + random.Below(5)];
    if (format.partCount == 0 || random.OneIn(4)) {
        fuzz::MutateBytes(bytes, maxSize, random);
        return fuzz::Emit(bytes, data, maxSize);
    }
    const VANTO::RecordPart& part = format.parts[random.Below(format.partCount)];
    const std::size_t base = kPrefix + (kernelRequest ? 4 : 0);
    if (part.lengthOffset != VANTO::kCallerLength) {
        fuzz::PokeBoundaryWord(bytes, base + part.lengthOffset, fuzz::LoadAt<std::uint32_t>(bytes, base + part.lengthOffset),
                               random);
    } else {
        fuzz::PokeBoundaryWord(bytes, 1, fuzz::LoadAt<std::uint32_t>(bytes, 1), random);
    }
    return fuzz::Emit(bytes, data, maxSize);
}

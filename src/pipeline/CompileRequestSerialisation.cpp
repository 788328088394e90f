#include "pipeline/CompileRequestSerialisation.h"

#include "core/Exception.h"
#include "pipeline/RecordBytes.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace VANTO {

namespace {

using Kind = StageRecordKind;

// Kind 1: where each header word comes from.
struct HeaderSource {
    Kind stage;
    std::uint32_t offset;
    bool byte;
};
constexpr HeaderSource kHeaderSources[kPipelineHeaderWords] = {
    {Kind::Vertex, 153, false},   {Kind::Hull, 161, false},     {Kind::Domain, 153, false},
    {Kind::Domain, 161, false},   {Kind::Geometry, 1205, false}, {Kind::Geometry, 1215, true},
    {Kind::Pixel, 189, false},    {Kind::Pixel, 197, false},    {Kind::Pixel, 205, false},
    {Kind::StageX, 101, false},   {Kind::StageY, 101, false},
};

// Kind 1: the stages with an entry, in order, and the header words that make each present.
struct PipelineStage {
    Kind stage;
    unsigned firstWord;
    unsigned lastWord;
    bool absentTakesBytes;   // an absent pixel stage has no entry at all
};
constexpr PipelineStage kPipelineStages[] = {
    {Kind::Vertex, 0, 0, true}, {Kind::Hull, 1, 1, true},    {Kind::Domain, 2, 3, true},
    {Kind::Geometry, 4, 5, true}, {Kind::Pixel, 6, 8, false},
};
constexpr std::uint32_t kAbsentStageBytes = 8;
constexpr std::uint32_t kHeaderBytes = kPipelineHeaderWords * 4;

// Kind 3: the kernel record's parts but its 39-byte entries, the third part's length at 237.
constexpr RecordFormat kFrontEndKernel{323, 4, {{{225, 229, 1}, {289, 293, 1}, {233, 237, 1}, {250, 254, 8}}}};
// Kind 3: the front end's argument layout, whose +4 points to a part of +16 bytes.
constexpr RecordFormat kArgumentLayout{85, 1, {{{4, 16, 1}}}};
constexpr std::uint32_t kFrontEndTailBytes = 12;
constexpr std::uint32_t kEntriesField = 12;   // the kernel record's 39-byte entries: pointer, count

// Kind 4: the header's two buffers (its entries are written one by one), and an entry's four parts.
constexpr RecordFormat kProgramSetHeader{24, 2, {{{0, 4, 1}, {8, 12, 1}}}};
constexpr RecordFormat kProgramSetEntry{
    kProgramSetEntryBytes, 4, {{{48, 52, 12}, {56, 60, 16}, {68, 72, 1}, {100, 116, 1}}}};

bool Present(const std::uint32_t* header, const PipelineStage& stage)
{
    for (unsigned w = stage.firstWord; w <= stage.lastWord; ++w) {
        if (header[w] != 0) {
            return true;
        }
    }
    return false;
}

void FillPipelineHeader(const StageCompileRequest& request, std::uint32_t* header)
{
    for (unsigned i = 0; i < kPipelineHeaderWords; ++i) {
        const HeaderSource& s = kHeaderSources[i];
        const std::uint8_t* record = request.StageRecord(s.stage);
        header[i] = s.byte ? ReadAt<std::uint8_t>(record, s.offset) : ReadAt<std::uint32_t>(record, s.offset);
    }
}

std::uint64_t Add(std::uint64_t total, std::uint64_t bytes) { return total + bytes; }

std::uint32_t Checked(std::uint64_t total)
{
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        Throw(E_OUTOFMEMORY);
    }
    return static_cast<std::uint32_t>(total);
}

const char* EntryName(const std::uint8_t* entry) { return ReadAt<const char*>(entry, 0); }

std::uint32_t NameBytes(const std::uint8_t* entry)
{
    const char* name = EntryName(entry);
    return name != nullptr ? static_cast<std::uint32_t>(std::strlen(name) + 1) : 0;
}

void WriteWord(std::uint8_t* dest, std::uint32_t& offset, std::uint32_t word)
{
    WriteAt(dest, offset, word);
    offset += 4;
}

void WriteBytes(std::uint8_t* dest, std::uint32_t& offset, const void* bytes, std::uint32_t length)
{
    if (length != 0) {
        if (bytes != nullptr) {
            std::memcpy(dest + offset, bytes, length);
        }
        offset += length;
    }
}

// A run of n bytes into a new buffer (null for 0); false when short or out of memory.
bool TakeBuffer(ValueSource& source, std::uint64_t n, void*& buffer)
{
    buffer = nullptr;
    if (n == 0) {
        return true;
    }
    const std::uint8_t* bytes = source.Take(n);
    if (bytes == nullptr || (buffer = std::malloc(static_cast<std::size_t>(n))) == nullptr) {
        return false;
    }
    std::memcpy(buffer, bytes, static_cast<std::size_t>(n));
    return true;
}

// ---- Kind 1 ----

std::uint32_t PipelineSize(const StageCompileRequest& request)
{
    std::uint32_t header[kPipelineHeaderWords];
    FillPipelineHeader(request, header);
    std::uint64_t total = kHeaderBytes;
    for (const PipelineStage& stage : kPipelineStages) {
        if (Present(header, stage)) {
            const StageRecordTraits& traits = TraitsOf(stage.stage);
            total = Add(total, SerialisedRecordSize(*traits.format, request.StageRecord(stage.stage)));
        } else if (stage.absentTakesBytes) {
            total = Add(total, kAbsentStageBytes);
        }
    }
    return Checked(total);
}

void WritePipeline(const StageCompileRequest& request, std::uint8_t* dest, std::uint32_t& offset)
{
    std::uint32_t header[kPipelineHeaderWords];
    FillPipelineHeader(request, header);
    for (std::uint32_t word : header) {
        WriteWord(dest, offset, word);
    }
    for (const PipelineStage& stage : kPipelineStages) {
        const std::uint8_t* record = request.StageRecord(stage.stage);
        if (Present(header, stage)) {
            WriteSerialisedRecord(*TraitsOf(stage.stage).format, record, dest, offset);
        } else if (stage.absentTakesBytes) {
            WriteBytes(dest, offset, record, kAbsentStageBytes);
        }
    }
}

void FreePipelineParts(StageCompileRequest& request)
{
    for (const PipelineStage& stage : kPipelineStages) {
        FreeRecordParts(*TraitsOf(stage.stage).format, request.StageRecord(stage.stage));
    }
}

bool ReadPipeline(StageCompileRequest& request, ValueSource& source)
{
    const std::uint8_t* header = source.Take(kHeaderBytes);
    if (header == nullptr) {
        return false;
    }
    std::memcpy(request.headerWords, header, kHeaderBytes);
    // The seven stage records start empty: no part pointer of an absent stage points anywhere, and the
    // value holds no StageX or StageY record.
    std::uint8_t* first = request.StageRecord(Kind::Vertex);
    std::memset(first, 0, request.StageRecord(Kind::StageY) + TraitsOf(Kind::StageY).size - first);
    for (const PipelineStage& stage : kPipelineStages) {
        std::uint8_t* record = request.StageRecord(stage.stage);
        bool read = true;
        if (Present(request.headerWords, stage)) {
            read = ReadSerialisedRecord(*TraitsOf(stage.stage).format, record, source);
        } else if (stage.absentTakesBytes) {
            const std::uint8_t* bytes = source.Take(kAbsentStageBytes);
            read = bytes != nullptr;
            if (read) {
                std::memcpy(record, bytes, kAbsentStageBytes);
                ClearRecordPartPointers(*TraitsOf(stage.stage).format, record);
            }
        }
        if (!read) {
            FreePipelineParts(request);
            return false;
        }
    }
    // The header words are the records' own kernel lengths: a header that says otherwise has told the
    // reader which records are present and how long they are.
    std::uint32_t lengths[kPipelineHeaderWords];
    FillPipelineHeader(request, lengths);
    for (const PipelineStage& stage : kPipelineStages) {
        for (unsigned w = stage.firstWord; w <= stage.lastWord; ++w) {
            if (lengths[w] != request.headerWords[w]) {
                FreePipelineParts(request);
                return false;
            }
        }
    }
    return true;
}

// ---- Kinds 2 and 5 ----

std::uint32_t KernelSize(const StageCompileRequest& request)
{
    return Checked(Add(4, SerialisedRecordSize(record_format::kKernelInfo, &request.kernel.info,
                                               request.kernel.extraLength)));
}

void WriteKernel(const StageCompileRequest& request, std::uint8_t* dest, std::uint32_t& offset)
{
    WriteWord(dest, offset, request.kernel.extraLength);
    WriteSerialisedRecord(record_format::kKernelInfo, &request.kernel.info, dest, offset, request.kernel.extraLength);
}

bool ReadKernel(StageCompileRequest& request, ValueSource& source)
{
    KernelRequestPayload& kernel = request.kernel;
    if (!source.TakeWord(kernel.extraLength) ||
        !ReadSerialisedRecord(record_format::kKernelInfo, &kernel.info, source, kernel.extraLength)) {
        return false;
    }
    // Nothing the compiler attached comes with the value, so there is nothing to release through it.
    kernel.info.firstOutputWord = 0;
    return true;
}

// ---- Kind 3 ----

std::uint32_t FrontEndSize(const StageCompileRequest& request)
{
    const KernelRequestPayload& kernel = request.kernel;
    std::uint64_t total = kFrontEndKernel.fixedSize + 4 + std::uint64_t{kernel.programCodeLength};
    total += kArgumentLayout.fixedSize;
    total += RecordPartBytes(kFrontEndKernel, &kernel.info);
    total += RecordPartBytes(kArgumentLayout, kernel.argumentLayout);
    return Checked(total + kFrontEndTailBytes);
}

void WriteFrontEnd(const StageCompileRequest& request, std::uint8_t* dest, std::uint32_t& offset)
{
    const KernelRequestPayload& kernel = request.kernel;
    const std::uint32_t fixed = offset;
    WriteRecordFixed(kFrontEndKernel, &kernel.info, dest, offset);
    WriteAt<std::uint32_t>(dest, fixed + kEntriesField, 0);   // no 39-byte entries travel in this form
    WriteWord(dest, offset, kernel.programCodeLength);
    WriteBytes(dest, offset, kernel.programCode, kernel.programCodeLength);
    WriteRecordFixed(kArgumentLayout, kernel.argumentLayout, dest, offset);
    WriteRecordParts(kFrontEndKernel, &kernel.info, dest, offset);
    WriteRecordParts(kArgumentLayout, kernel.argumentLayout, dest, offset);
    WriteAt(dest, offset, kernel.extraValue);
    WriteAt(dest, offset + 8, kernel.extraWord);
    offset += kFrontEndTailBytes;
}

void FreeFrontEndParts(KernelRequestPayload& kernel)
{
    FreeRecordParts(record_format::kKernelInfo, &kernel.info);
    FreeRecordParts(kArgumentLayout, kernel.argumentLayout);
    std::free(kernel.programCode);
    kernel.programCode = nullptr;
}

bool ReadFrontEnd(StageCompileRequest& request, ValueSource& source)
{
    KernelRequestPayload& kernel = request.kernel;
    kernel.programCode = nullptr;
    ClearRecordPartPointers(kArgumentLayout, kernel.argumentLayout);
    if (!ReadRecordFixed(kFrontEndKernel, &kernel.info, source)) {
        return false;
    }
    kernel.info.entries = nullptr;
    kernel.info.entryCount = 0;
    const std::uint8_t* tail = nullptr;
    const bool read = source.TakeWord(kernel.programCodeLength) &&
                      TakeBuffer(source, kernel.programCodeLength, kernel.programCode) &&
                      ReadRecordFixed(kArgumentLayout, kernel.argumentLayout, source) &&
                      ReadRecordParts(kFrontEndKernel, &kernel.info, source) &&
                      ReadRecordParts(kArgumentLayout, kernel.argumentLayout, source) &&
                      (tail = source.Take(kFrontEndTailBytes)) != nullptr;
    if (!read) {
        FreeFrontEndParts(kernel);
        return false;
    }
    kernel.extraValue = ReadAt<std::uint64_t>(tail, 0);
    kernel.extraWord = ReadAt<std::uint32_t>(tail, 8);
    return true;
}

// ---- Kind 4 ----

std::uint8_t* EntryAt(const ProgramSetHeader& set, std::uint32_t i) { return set.entries + i * kProgramSetEntryBytes; }

std::uint32_t ProgramSetSize(const StageCompileRequest& request)
{
    const ProgramSetHeader& set = request.programSet;
    std::uint64_t total = SerialisedRecordSize(kProgramSetHeader, &set);
    for (std::uint32_t i = 0; i < set.entryCount; ++i) {
        const std::uint8_t* entry = EntryAt(set, i);
        total = Add(total, 4 + std::uint64_t{NameBytes(entry)} + SerialisedRecordSize(kProgramSetEntry, entry));
    }
    return Checked(total);
}

void WriteProgramSet(const StageCompileRequest& request, std::uint8_t* dest, std::uint32_t& offset)
{
    const ProgramSetHeader& set = request.programSet;
    const std::uint32_t header = offset;
    WriteRecordFixed(kProgramSetHeader, &set, dest, offset);
    WriteAt<std::uint32_t>(dest, header + offsetof(ProgramSetHeader, entries), 0);
    WriteRecordParts(kProgramSetHeader, &set, dest, offset);
    for (std::uint32_t i = 0; i < set.entryCount; ++i) {
        const std::uint8_t* entry = EntryAt(set, i);
        const std::uint32_t nameBytes = NameBytes(entry);
        WriteWord(dest, offset, nameBytes);
        WriteBytes(dest, offset, EntryName(entry), nameBytes);
        const std::uint32_t fixed = offset;
        WriteSerialisedRecord(kProgramSetEntry, entry, dest, offset);
        WriteAt<std::uint32_t>(dest, fixed, 0);
    }
}

void FreeProgramSetEntries(ProgramSetHeader& set, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* entry = EntryAt(set, i);
        std::free(ReadAt<void*>(entry, 0));
        FreeRecordParts(kProgramSetEntry, entry);
    }
    std::free(set.entries);
    set.entries = nullptr;
}

bool ReadProgramSet(StageCompileRequest& request, ValueSource& source)
{
    ProgramSetHeader& set = request.programSet;
    if (!ReadRecordFixed(kProgramSetHeader, &set, source)) {
        return false;
    }
    set.entries = nullptr;
    // Each entry takes at least its name length and fixed part: a count the value cannot hold is
    // refused before anything is allocated for it.
    constexpr std::uint32_t kLeastEntryBytes = 4 + kProgramSetEntryBytes;
    if (!ReadRecordParts(kProgramSetHeader, &set, source)) {
        return false;
    }
    if (set.entryCount > source.Remaining() / kLeastEntryBytes) {
        FreeRecordParts(kProgramSetHeader, &set);
        return false;
    }
    if (set.entryCount != 0) {
        set.entries = static_cast<std::uint8_t*>(std::calloc(set.entryCount, kProgramSetEntryBytes));
        if (set.entries == nullptr) {
            FreeRecordParts(kProgramSetHeader, &set);
            return false;
        }
    }
    for (std::uint32_t i = 0; i < set.entryCount; ++i) {
        std::uint8_t* entry = EntryAt(set, i);
        std::uint32_t nameBytes = 0;
        void* name = nullptr;
        // A name is its bytes and their terminating zero: anything else would be read past its end.
        bool read = source.TakeWord(nameBytes) && nameBytes != 0 && TakeBuffer(source, nameBytes, name) &&
                    static_cast<const char*>(name)[nameBytes - 1] == '\0' &&
                    ReadRecordFixed(kProgramSetEntry, entry, source);
        if (read) {
            WriteAt(entry, 0, name);
            read = ReadRecordParts(kProgramSetEntry, entry, source);
        } else {
            std::free(name);
            WriteAt<void*>(entry, 0, nullptr);
        }
        if (!read) {
            FreeProgramSetEntries(set, i + 1);
            FreeRecordParts(kProgramSetHeader, &set);
            return false;
        }
    }
    return true;
}

void FreeProgramSetParts(ProgramSetHeader& set)
{
    if (set.entries != nullptr) {
        FreeProgramSetEntries(set, set.entryCount);
    }
    FreeRecordParts(kProgramSetHeader, &set);
}

}  // namespace

PersistentKey GetRequestKey(const StageCompileRequest& request)
{
    switch (request.programKind) {
    case ProgramKind::GraphicsPipeline:
        return {request.pipelineKey, 8};
    case ProgramKind::ComputeKernel:
        return {request.kernelKey, 8};
    case ProgramKind::FrontEndKernel:
    case ProgramKind::Kernel:
        return {request.primaryKey, 8};
    case ProgramKind::ProgramSet:
        return {request.secondKey, 8};
    default:
        return {};
    }
}

std::uint32_t CompileRequestSize(const StageCompileRequest& request)
{
    switch (request.programKind) {
    case ProgramKind::GraphicsPipeline:
        return PipelineSize(request);
    case ProgramKind::ComputeKernel:
    case ProgramKind::Kernel:
        return KernelSize(request);
    case ProgramKind::FrontEndKernel:
        return FrontEndSize(request);
    case ProgramKind::ProgramSet:
        return ProgramSetSize(request);
    default:
        Throw(E_INVALIDARG);
    }
}

SerialisedValue WriteCompileRequest(const StageCompileRequest& request)
{
    SerialisedValue value = AllocateValue(CompileRequestSize(request));
    std::uint32_t offset = 0;
    switch (request.programKind) {
    case ProgramKind::GraphicsPipeline:
        WritePipeline(request, value.bytes.get(), offset);
        break;
    case ProgramKind::ComputeKernel:
    case ProgramKind::Kernel:
        WriteKernel(request, value.bytes.get(), offset);
        break;
    case ProgramKind::FrontEndKernel:
        WriteFrontEnd(request, value.bytes.get(), offset);
        break;
    default:
        WriteProgramSet(request, value.bytes.get(), offset);
        break;
    }
    return value;
}

bool ReadCompileRequest(StageCompileRequest& request, ValueSource& source)
{
    switch (request.programKind) {
    case ProgramKind::GraphicsPipeline:
        return ReadPipeline(request, source);
    case ProgramKind::ComputeKernel:
    case ProgramKind::Kernel:
        return ReadKernel(request, source);
    case ProgramKind::FrontEndKernel:
        return ReadFrontEnd(request, source);
    case ProgramKind::ProgramSet:
        return ReadProgramSet(request, source);
    default:
        return false;
    }
}

void FreeCompileRequestParts(StageCompileRequest& request)
{
    switch (request.programKind) {
    case ProgramKind::GraphicsPipeline:
        FreePipelineParts(request);
        break;
    case ProgramKind::ComputeKernel:
    case ProgramKind::Kernel:
        FreeRecordParts(record_format::kKernelInfo, &request.kernel.info);
        break;
    case ProgramKind::FrontEndKernel:
        FreeFrontEndParts(request.kernel);
        break;
    case ProgramKind::ProgramSet:
        FreeProgramSetParts(request.programSet);
        break;
    default:
        break;
    }
}

}  // namespace VANTO

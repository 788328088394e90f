/*
 * Builds, loads and tears down the driver's shader objects, with a table of per-kind traits
 * choosing the record size, compiler entries and library offset. Construction resolves the root
 * signature, hashes the tokens, applies profile overrides, calls the kind's create entry and may
 * then replace the record with one read from a pipeline library. Compute has no create entry, so
 * its object only gathers inputs and perhaps a loaded record. The library flag then decides the
 * teardown: loaded records have their buffers freed, compiler-made ones go back through a destroy
 * entry. Create must come before the library load, and overrides before both.
 */
#include "pipeline/ShaderObject.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/ddi/HandleLookup.h"
#include "entry/device/Device.h"
#include "pipeline/CompileRequestSerialisation.h"
#include "pipeline/ComputeCompileBlock.h"
#include "pipeline/PipelineLibrary.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/RootSignature.h"
#include "pipeline/ScratchSpaceCache.h"
#include "pipeline/ShaderCompiler.h"
#include "pipeline/ShaderOverrides.h"
#include "pipeline/StageHardwareState.h"
#include "resources/memory/ChunkPool.h"
#include "resources/memory/GpuAllocation.h"
#include "shadercache/CityHash.h"

#include <cstring>

namespace VANTO {

namespace pd = platform::ddi;

namespace {

using Compiler = ShaderCompiler<AdapterTraits_Ryl9>;

// The stream is the object's: a replacement's when the profile has one.
struct CreateCall {
    const pd::D3D12DDIARG_CREATE_GEOMETRY_SHADER_WITH_STREAM_OUTPUT& description;
    // Differs from the description's own pointer only for a pixel shader whose stream the profile
    // replaced.
    const std::uint32_t* tokens;
    const void* layout;
};

// What differs between the kinds: the record, the compiler's create and destroy entries, and where a
// library entry's blob keeps the record (0: not loaded).
struct KindTraits {
    ShaderKind kind;
    bool streamOutput;
    std::uint32_t recordBytes;
    // Offset of the compiler's part within the record. LoadFromLibrary keeps the word found there
    // when it overwrites the rest.
    std::uint32_t header;
    StageRecordKind stageRecord;
    std::uint32_t libraryField;
    // Null for compute, which makes the constructor stop before any compiler call.
    std::int32_t (*create)(Compiler&, const CreateCall&, void* record);
    // Null where teardown has no table entry to call: compute goes through its own branch in
    // ReleaseCompilerRecords, and the two slot kinds release nothing.
    std::int32_t (*destroy)(Compiler&, void* record);
};

// A stored pipeline blob's header: the offset of its compute record at 196, that record's extra length
// at 212.
constexpr std::uint32_t kPipelineBlobHeaderBytes = 248;
constexpr std::uint32_t kComputeLibraryField = 196;
constexpr std::uint32_t kComputeLibraryExtraLength = 212;

const pd::D3D12DDIARG_CREATESHADER_FIELDS& Fields(const CreateCall& call) { return call.description.Shader; }

// Geometry has two rows that differ only in the flag and the create entry. Code that looks up the
// plain row after the stream-output state is gone therefore still gets the right record format and
// destroy entry, and the two must stay alike in this. The compute row's Vertex stage record is a
// filler: each path that handles compute picks the kernel-info format instead.
constexpr KindTraits kKinds[] = {
    {ShaderKind::Vertex, false, compiler_record::kVertexBytes, compiler_record::kLongHeader, StageRecordKind::Vertex, 96,
     [](Compiler& c, const CreateCall& a, void* r) {
         return c.CreateVertexShader(a.tokens, Fields(a).ShaderHash, a.layout, Fields(a).Flags, r);
     },
     [](Compiler& c, void* r) { return c.DestroyVertexShader(r); }},
    {ShaderKind::Pixel, false, compiler_record::kPixelBytes, compiler_record::kShortHeader, StageRecordKind::Pixel, 112,
     [](Compiler& c, const CreateCall& a, void* r) {
         return c.CreatePixelShader(a.tokens, Fields(a).ShaderHash, a.layout, Fields(a).Flags, r);
     },
     [](Compiler& c, void* r) { return c.DestroyPixelShader(r); }},
    {ShaderKind::Geometry, false, compiler_record::kGeometryBytes, compiler_record::kLongHeader,
     StageRecordKind::Geometry, 108,
     [](Compiler& c, const CreateCall& a, void* r) {
         return c.CreateGeometryShader(a.tokens, Fields(a).ShaderHash, a.layout, Fields(a).StageValue,
                                       Fields(a).Flags, r);
     },
     [](Compiler& c, void* r) { return c.DestroyGeometryShader(r); }},
    {ShaderKind::Geometry, true, compiler_record::kGeometryBytes, compiler_record::kLongHeader,
     StageRecordKind::Geometry, 108,
     [](Compiler& c, const CreateCall& a, void* r) {
         // Takes the whole description rather than the separate token pointer, because this entry
         // reads the stream and the hash from it. The two agree here, as overrides never replace a
         // geometry stream.
         return c.CreateGeometryShaderWithStreamOutput(&a.description, a.layout, Fields(a).StageValue, Fields(a).Flags, r);
     },
     [](Compiler& c, void* r) { return c.DestroyGeometryShader(r); }},
    {ShaderKind::Hull, false, compiler_record::kHullBytes, compiler_record::kLongHeader, StageRecordKind::Hull, 100,
     [](Compiler& c, const CreateCall& a, void* r) {
         return c.CreateHullShader(a.tokens, Fields(a).ShaderHash, a.layout, Fields(a).StageValue,
                                   Fields(a).Flags, r);
     },
     [](Compiler& c, void* r) { return c.DestroyHullShader(r); }},
    {ShaderKind::Domain, false, compiler_record::kDomainBytes, compiler_record::kLongHeader, StageRecordKind::Domain,
     104,
     [](Compiler& c, const CreateCall& a, void* r) {
         return c.CreateDomainShader(a.tokens, Fields(a).ShaderHash, a.layout, Fields(a).StageValue,
                                     Fields(a).Flags, r);
     },
     [](Compiler& c, void* r) { return c.DestroyDomainShader(r); }},
    {ShaderKind::Slot118, false, compiler_record::kStageXBytes, compiler_record::kShortHeader, StageRecordKind::StageX, 0,
     [](Compiler& c, const CreateCall& a, void* r) {
         return c.CallSlot27(a.tokens, Fields(a).ShaderHash, a.layout, Fields(a).StageValue, Fields(a).Flags, r);
     },
     nullptr},
    {ShaderKind::Slot119, false, compiler_record::kStageYBytes, compiler_record::kShortHeader, StageRecordKind::StageY, 0,
     [](Compiler& c, const CreateCall& a, void* r) {
         return c.CallSlot31(a.tokens, Fields(a).ShaderHash, a.layout, Fields(a).StageValue, Fields(a).Flags, r);
     },
     nullptr},
    // Compiled by the pipelines that use it.
    {ShaderKind::Compute, false, compiler_record::kKernelInfoBytes, compiler_record::kShortHeader,
     StageRecordKind::Vertex, kComputeLibraryField, nullptr, nullptr},
};

// The flag counts for geometry only: Vertex with streamOutput true still finds the vertex row. A
// kind without a row throws E_INVALIDARG. The constructor makes this lookup first, so the later
// lookups in the noexcept teardown are for a kind known to have one.
const KindTraits& TraitsOfKind(ShaderKind kind, bool streamOutput)
{
    for (const KindTraits& traits : kKinds) {
        if (traits.kind == kind && traits.streamOutput == (streamOutput && kind == ShaderKind::Geometry)) {
            return traits;
        }
    }
    Throw(E_INVALIDARG);
}

// A null source or a zero count gives a null copy, not an empty array. The copy is bytewise, so T
// must be trivially copyable, and a pointer inside an element still refers to the source's data.
template <typename T>
std::unique_ptr<T[]> CopyOf(const T* source, std::size_t count)
{
    if (source == nullptr || count == 0) {
        return nullptr;
    }
    auto copy = std::make_unique<T[]>(count);
    std::memcpy(copy.get(), source, count * sizeof(T));
    return copy;
}

}  // namespace

ShaderCreateFields ReadShaderCreateFields(const void* args, pd::ShaderArgsLayout layout, bool streamOutput)
{
    RequireArgument(args != nullptr);
    const auto* bytes = static_cast<const std::uint8_t*>(args);
    ShaderCreateFields fields;
    fields.streamOutput = streamOutput;
    pd::D3D12DDIARG_CREATESHADER_FIELDS& shader = fields.description.Shader;
    // The stream-output fields follow the shader fields, whose size depends on the layout. This
    // starts at the newest size and the older layouts overwrite it.
    std::uint32_t streamOutputAt = sizeof shader;
    switch (layout) {
    case pd::ShaderArgsLayout::Newest:
        std::memcpy(&shader, bytes, sizeof shader);
        break;
    case pd::ShaderArgsLayout::NoHash:
        // Copies only the prefix this layout has. Reading the full size would take the bytes after
        // it for shader fields; the members beyond the prefix keep their initial values.
        std::memcpy(&shader, bytes, pd::kCreateShaderFields000A);
        streamOutputAt = pd::kStreamOutputFieldsAt000A;
        break;
    case pd::ShaderArgsLayout::Oldest: {
        // The oldest form is read into its own struct and carried over member by member, so the
        // fields it lacks, such as the library pointer, keep their initial values.
        pd::D3D12DDIARG_CREATESHADER_0002 oldest;
        std::memcpy(&oldest, bytes, sizeof oldest);
        shader.hRootSignature = oldest.hRootSignature;
        shader.pTokens = oldest.pTokens;
        shader.Flags = oldest.Flags;
        streamOutputAt = sizeof oldest;
        break;
    }
    }
    if (streamOutput) {
        std::memcpy(&fields.description.StreamOutput, bytes + streamOutputAt, sizeof fields.description.StreamOutput);
    }
    return fields;
}

std::uint64_t TokenStreamHash(const std::uint32_t* tokens)
{
    // Word 1 counts 32-bit words from the start of the stream: a value of 50 hashes 200 bytes, the
    // leading words included.
    return tokens != nullptr ? CityHash64(tokens, 4 * tokens[1]) : 0;
}

// The order matters: the shader hash and the compute part must exist before ApplyOverrides uses
// them, and the overrides must be settled before the create entry receives the tokens. Bad handles
// are rejected before the compiler makes anything, so those throws have nothing to give back.
ShaderObject::ShaderObject(Device& device, ShaderKind kind, const ShaderCreateFields& fields, void* handleMemory)
    : compiler_(device.GetAdapter().Compiler()), kind_(kind), device_(&device), handleMemory_(handleMemory)
{
    const KindTraits& traits = TraitsOfKind(kind, fields.streamOutput);
    const pd::D3D12DDIARG_CREATESHADER_FIELDS& shader = fields.Shader();
    RootSignature& root = GetExistingObject(shader.hRootSignature);
    tokens_ = shader.pTokens;
    tokenHash_ = TokenStreamHash(tokens_);
    shaderHash_ = ShaderHash128::From(shader.ShaderHash);
    if (kind == ShaderKind::Compute) {
        compute_ = std::make_unique<ComputePart>();
        compute_->rootSignature = &root;
        compute_->createFlags = shader.Flags;
        InitCompiledKernelInfo(Kernel());
    } else {
        InitCompiledStageRecord(traits.stageRecord, record_.data());
    }
    hasLibraryEntry_ = shader.pPipelineLibrary != nullptr ? 1 : 0;
    ApplyOverrides();
    // A pixel shader whose root signature has static samplers is compiled for them.
    if (kind == ShaderKind::Pixel && !root.StaticSamplers().empty()) {
        // Clearing the flag skips the library altogether and also sends Release down the
        // destroy-entry path, which matches the record the compiler is about to make.
        hasLibraryEntry_ = 0;
    }
    // The library is the application's handle: it must name one before anything is compiled.
    const PipelineLibrary* library =
        hasLibraryEntry_ != 0 && traits.libraryField != 0 ? &GetExistingObject(*shader.pPipelineLibrary) : nullptr;
    // Compute ends here. Its kernel info stays as initialised, or as loaded, until a pipeline
    // compiles into it.
    if (traits.create == nullptr) {
        if (library != nullptr) {
            LoadFromLibrary(*library, shader.LibraryIndex);
        }
        return;
    }
    // The create entries expect a zeroed record, so this wipes what the initialiser wrote above.
    std::memset(record_.data(), 0, traits.recordBytes);
    traits.create(*compiler_, CreateCall{fields.description, tokens_, root.Layout()}, record_.data());
    // A constructor that throws never reaches the destructor, so the compiler's record has to be
    // handed back here. It is still the compiler's own at that point, because LoadFromLibrary
    // overwrites it only as its last step.
    try {
        if (fields.streamOutput) {
            CopyStreamOutput(fields);
        }
        if (library != nullptr) {
            LoadFromLibrary(*library, shader.LibraryIndex);
        }
    } catch (...) {
        ReleaseCompilerRecords();
        throw;
    }
}

ShaderObject::~ShaderObject() { Release(); }

std::uint32_t ShaderObject::CompileRecordBytes() const
{
    return TraitsOfKind(kind_, streamOutput_.has != 0).recordBytes;
}

// A pixel replacement takes the place of the object's tokens and their hash, while the shader hash
// stays the runtime's. A compute replacement is kept beside the original stream, since it gets a
// kernel record of its own, which teardown releases separately.
void ShaderObject::ApplyOverrides()
{
    if (kind_ != ShaderKind::Pixel && kind_ != ShaderKind::Compute) {
        return;
    }
    const ShaderReplacementTable& table = device_->GetAdapter().AppProfile().dynamicReplacements;
    const std::uint32_t* replacement = nullptr;
    // The lookup can succeed and still yield no stream; such a match leaves the shader as it is.
    if (table.enabled && FindShaderReplacement(table, shaderHash_, replacement) && replacement != nullptr) {
        if (kind_ == ShaderKind::Pixel) {
            tokens_ = replacement;
            tokenHash_ = TokenStreamHash(tokens_);
        } else {
            compute_->replacement = 1;
            compute_->replacementTokens = replacement;
        }
    }
    if (kind_ == ShaderKind::Compute) {
        // Runs for each compute shader, with or without a replacement, and after the replacement
        // is recorded.
        ForceShaderSimd(*device_, *this);
    }
}

// Gives the object its own declarations, strides and tokens, so these no longer depend on the
// caller's arrays. The token hash stays valid because the copied stream has the same content.
void ShaderObject::CopyStreamOutput(const ShaderCreateFields& fields)
{
    const pd::D3D12DDIARG_STREAM_OUTPUT_FIELDS& source = fields.description.StreamOutput;
    // A null array is accepted only with a count of 0: no strides and a null pointer pass, two
    // strides and a null pointer do not.
    RequireArgument((source.pOutputStreamDecl != nullptr || source.NumEntries == 0) &&
                    (source.pBufferStridesInBytes != nullptr || source.NumStrides == 0));
    streamOutput_.declarations = CopyOf(source.pOutputStreamDecl, source.NumEntries);
    streamOutput_.strides = CopyOf(source.pBufferStridesInBytes, source.NumStrides);
    streamOutput_.tokens = CopyOf(tokens_, tokens_ != nullptr ? tokens_[1] : 0);
    streamOutput_.fields = {streamOutput_.declarations.get(), source.NumEntries, streamOutput_.strides.get(),
                            source.NumStrides, source.RasterizedStream};
    // Set once all copies exist, so a throw above leaves the object without stream output.
    streamOutput_.has = 1;
    tokens_ = streamOutput_.tokens.get();
}

// Reads one record out of a stored blob, checks it and only then commits it to the object. A throw
// at any step leaves record_ untouched, which the constructor's cleanup relies on.
void ShaderObject::LoadFromLibrary(const PipelineLibrary& library, std::uint32_t index)
{
    const KindTraits& traits = TraitsOfKind(kind_, streamOutput_.has != 0);
    const LibraryBlob blob = library.LoadedBlob(index);
    // Must precede the header reads below, which reach up to byte 216.
    RequireArgument(blob.bytes >= kPipelineBlobHeaderBytes);
    const auto recordOffset = ReadAt<std::uint32_t>(blob.data, traits.libraryField);
    const std::uint32_t extraLength =
        kind_ == ShaderKind::Compute ? ReadAt<std::uint32_t>(blob.data, kComputeLibraryExtraLength) : 0;
    const RecordFormat& format =
        kind_ == ShaderKind::Compute ? record_format::kKernelInfo : *TraitsOf(traits.stageRecord).format;
    // Read aside: a blob that cannot be read leaves the compiler's record as its create entry made it.
    std::array<std::uint8_t, kLargestRecord> loaded{};
    ValueSource source(blob.data, blob.bytes, recordOffset);
    // The offset is tested first, so the reader never runs on one past the end: in a 1000-byte
    // blob, offset 1200 is refused before any parsing.
    RequireArgument(recordOffset <= blob.bytes && ReadSerialisedRecord(format, loaded.data(), source, extraLength));
    // What a pipeline copies from the record into command buffers must be whole packets.
    const bool whole = kind_ == ShaderKind::Compute
                           ? KernelTemplatesAreWhole(*reinterpret_cast<const CompiledKernelInfo*>(loaded.data()))
                           : StagePacketImagesAreWhole(traits.stageRecord, loaded.data());
    if (!whole) {
        // The reader's buffers are held only by raw pointers in the local array, so they would
        // leak if the throw came first.
        FreeRecordParts(format, loaded.data());
        Throw(E_INVALIDARG);
    }
    // The compiler's first word stays the one its create entry wrote.
    std::memcpy(loaded.data() + traits.header, record_.data() + traits.header, sizeof(std::uint32_t));
    // Ownership of the loaded buffers passes to record_ here. Release frees them as long as the
    // library flag stays set.
    std::memcpy(record_.data(), loaded.data(), traits.recordBytes);
}

// Each destroy call is guarded on its own, so a fault in the first kernel's does not keep the
// second from being released. When both fail, the later result is the one returned.
HRESULT ShaderObject::ReleaseCompilerRecords() noexcept
{
    const KindTraits& traits = TraitsOfKind(kind_, streamOutput_.has != 0);
    HRESULT result = S_OK;
    auto run = [&](auto&& call) {
        try {
            call();
        } catch (const Exception& e) {
            result = e.Result();
        } catch (...) {
            result = E_FAIL;
        }
    };
    if (kind_ == ShaderKind::Compute) {
        // A zero first output word means no kernel was compiled into the record, so there is
        // nothing to destroy.
        if (Kernel().firstOutputWord != 0) {
            run([&] { compiler_->DestroyComputeKernel(&Kernel()); });
        }
        if (compute_->replacement != 0 && compute_->secondKernel.firstOutputWord != 0) {
            run([&] { compiler_->DestroyComputeKernel(&compute_->secondKernel); });
        }
    } else if (traits.destroy != nullptr) {
        run([&] { traits.destroy(*compiler_, record_.data()); });
    }
    return result;
}

HRESULT ShaderObject::Release() noexcept
{
    if (released_) {
        return S_OK;
    }
    // Set before the work, so a repeated call does nothing and returns S_OK even if the first one
    // reported a failure.
    released_ = true;
    // This frees the copied token stream too, so Tokens() of a stream-output object must not be
    // read afterwards. It also resets the stream-output flag, and the lookups below then find the
    // plain geometry row, which serves equally well.
    streamOutput_ = {};
    HRESULT result = S_OK;
    // The two slot kinds have neither a library record nor a destroy entry in the table, so their
    // records are left alone.
    if (kind_ != ShaderKind::Slot118 && kind_ != ShaderKind::Slot119) {
        if (hasLibraryEntry_ != 0) {
            if (kind_ == ShaderKind::Compute) {
                ReleaseKernelInfoBuffers(Kernel());
            } else {
                ReleaseStageRecordBuffers(TraitsOfKind(kind_, false).stageRecord, record_.data());
            }
        } else {
            result = ReleaseCompilerRecords();
        }
    }
    if (compute_ != nullptr) {
        ReleaseCompiledProgramBuffers(compute_->program.request);
    }
    ReleaseKernelHeapAllocations(*this);
    return result;
}

// Holds the object's allocation lock throughout, so the caller must not already hold it. A record
// may have any mix of the three parts, and each is given back only if present.
void ReleaseKernelHeapAllocations(ShaderObject& object) noexcept
{
    CallbackHolder& callbacks = object.GetDevice().Callbacks();
    std::lock_guard lock(object.AllocationLock());
    for (KernelAllocationRecord& record : object.AllocationRecords()) {
        if (record.inUse == 0) {
            continue;
        }
        if (record.runtimeAllocation != 0) {
            DestroyGpuAllocation(callbacks.allocation, &record.runtimeAllocation, nullptr);
        }
        if (record.pool != nullptr) {
            record.pool->Retire(record.block);
        }
        if (record.residentAllocation != 0) {
            EvictAllocation(callbacks.kernel, &record.residentAllocation);
        }
        // Clearing inUse along with the rest keeps a later call from releasing the same
        // allocations twice.
        record = {};
    }
}

void ReleaseStageRecordBuffers(StageRecordKind kind, void* record) { FreeRecordParts(*TraitsOf(kind).format, record); }

void ReleaseKernelInfoBuffers(CompiledKernelInfo& record) { FreeRecordParts(record_format::kKernelInfo, &record); }

void ReleaseCompiledProgramBuffers(StageCompileRequest& request)
{
    // An exact comparison, not a bit test: flags of 8 go on, while 9 returns here although the
    // loaded bit is set.
    if (request.requestFlags != request_flag::kLoaded) {
        return;
    }
    switch (request.programKind) {
    case ProgramKind::GraphicsPipeline:
    case ProgramKind::ComputeKernel:
    case ProgramKind::FrontEndKernel:
    case ProgramKind::Kernel:
        FreeCompileRequestParts(request);
        break;
    default:
        break;
    }
}

}  // namespace VANTO

// The driver's object behind a shader handle: the runtime's token stream and its hash, the runtime's
// 16-byte shader hash, the compiler's per-shader compile record (made by the compiler's create entry,
// or loaded from a pipeline library) and the records of the kernel allocations pipeline states make
// for it. Compute shaders are only recorded here: their kernels are compiled by the pipelines that use
// them, into the compute part below.
#pragma once

#include "core/AdapterTraits.h"
#include "core/Core.h"
#include "pipeline/CompiledKernelInfo.h"
#include "pipeline/ComputeProgramRecord.h"
#include "platform/ddi/ChildArgs.h"
#include "profiles/ShaderOverrideTables.h"
#include "resources/memory/BufferChunk.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace VANTO {

class ChunkPool;
class Device;
class PipelineLibrary;
class RootSignature;
class ScratchSpaceCache;
template <typename Traits>
class ShaderCompiler;

// The stage kinds a shader object records.
enum class ShaderKind : std::uint32_t {
    Pixel = 0,
    Vertex = 1,
    Geometry = 2,
    Hull = 3,
    Domain = 4,
    Compute = 5,
    Slot119 = 13,   // StageY
    Slot118 = 14,   // StageX
};

// The create description in the newest form, whatever form the runtime passed.
struct ShaderCreateFields {
    platform::ddi::D3D12DDIARG_CREATE_GEOMETRY_SHADER_WITH_STREAM_OUTPUT description{};
    bool streamOutput = false;

    const platform::ddi::D3D12DDIARG_CREATESHADER_FIELDS& Shader() const { return description.Shader; }
};

// Reads the runtime's description of the layout; null arguments are E_INVALIDARG.
ShaderCreateFields ReadShaderCreateFields(const void* args, platform::ddi::ShaderArgsLayout layout, bool streamOutput);

// One kernel allocation a pipeline state made for the shader: its block in the device's kernel pool,
// an allocation of its own through the runtime when it needed one, and the allocation whose residency
// it holds. All zero while not in use.
struct KernelAllocationRecord {
    ChunkPool* pool = nullptr;
    BufferChunk block{};
    std::uint32_t runtimeAllocation = 0;
    std::uint32_t residentAllocation = 0;
    std::uint32_t inUse = 0;
};

class alignas(16) ShaderObject {
public:
    static constexpr unsigned kAllocationRecords = 12;
    static constexpr std::uint32_t kLargestRecord = 1608;

    // What only compute objects keep: the overrides handed to the compiler, the root signature and
    // create flags, the replacement's kernel record and token stream, and the program record the
    // front-end compiles fill.
    struct ComputePart {
        KernelCompileOverrides overrides{};
        RootSignature* rootSignature = nullptr;
        std::uint32_t createFlags = 0;
        std::uint8_t replacement = 0;
        CompiledKernelInfo secondKernel{};
        const std::uint32_t* replacementTokens = nullptr;
        ComputeProgramRecord program;
        std::mutex compileMutex;   // one compute pipeline compile from this program at a time
        // The program's own scratch space, when the adapter gives compute programs their own (made on
        // first use, under compileMutex).
        std::unique_ptr<ScratchSpaceCache> scratchCache;
    };

    // A null or empty root-signature handle, or a library the description names but does not hold,
    // is E_INVALIDARG; a fault in the compiler E_FAIL. Nothing is left held when one is thrown.
    ShaderObject(Device& device, ShaderKind kind, const ShaderCreateFields& fields, void* handleMemory);
    // The teardown, unless Release ran.
    ~ShaderObject();
    ShaderObject(const ShaderObject&) = delete;
    ShaderObject& operator=(const ShaderObject&) = delete;

    ShaderKind Kind() const { return kind_; }
    ShaderCompiler<AdapterTraits_Ryl9>* Compiler() const { return compiler_; }
    std::uint64_t TokenHash() const { return tokenHash_; }
    const ShaderHash128& ShaderHash() const { return shaderHash_; }
    // The compile record: the stage record of the kind, or the CompiledKernelInfo of a compute shader.
    std::uint8_t* CompileRecord() { return record_.data(); }
    const std::uint8_t* CompileRecord() const { return record_.data(); }
    std::uint32_t CompileRecordBytes() const;
    CompiledKernelInfo& Kernel() { return *reinterpret_cast<CompiledKernelInfo*>(record_.data()); }
    Device& GetDevice() const { return *device_; }
    std::mutex& AllocationLock() { return allocationLock_; }
    std::array<KernelAllocationRecord, kAllocationRecords>& AllocationRecords() { return allocations_; }
    bool HasLibraryEntry() const { return hasLibraryEntry_ != 0; }
    void ClearLibraryEntry() { hasLibraryEntry_ = 0; }
    const std::uint32_t* Tokens() const { return tokens_; }
    // Compute objects only (null for the others).
    ComputePart* Compute() const { return compute_.get(); }
    // Geometry objects with stream output: the copied fields (the pointers are the object's copies).
    bool HasStreamOutput() const { return streamOutput_.has != 0; }
    const platform::ddi::D3D12DDIARG_STREAM_OUTPUT_FIELDS& StreamOutput() const { return streamOutput_.fields; }
    void* HandleMemory() const { return handleMemory_; }

    // The teardown by kind: the stream-output copies; then a record loaded from a library frees its
    // buffers, any other goes back through the kind's destroy entry; then the kernel allocations. Done
    // once; E_FAIL when the compiler faulted (the rest is released all the same).
    HRESULT Release() noexcept;

private:
    struct StreamOutputCopies {
        std::unique_ptr<platform::ddi::D3D12DDIARG_STREAM_OUTPUT_DECLARATION_ENTRY[]> declarations;
        std::unique_ptr<std::uint32_t[]> strides;
        std::unique_ptr<std::uint32_t[]> tokens;
        platform::ddi::D3D12DDIARG_STREAM_OUTPUT_FIELDS fields{};
        std::uint8_t has = 0;
    };

    // The profile's replacement (pixel and compute) and forced SIMD width (compute).
    void ApplyOverrides();
    void CopyStreamOutput(const ShaderCreateFields& fields);
    void LoadFromLibrary(const PipelineLibrary& library, std::uint32_t index);
    // The kind's destroy entry on the compiler-built record(s).
    HRESULT ReleaseCompilerRecords() noexcept;

    ShaderCompiler<AdapterTraits_Ryl9>* compiler_;
    ShaderKind kind_;
    alignas(8) std::uint64_t tokenHash_ = 0;
    ShaderHash128 shaderHash_;
    std::array<std::uint8_t, kLargestRecord> record_{};
    Device* device_;
    std::mutex allocationLock_;
    std::array<KernelAllocationRecord, kAllocationRecords> allocations_{};
    std::uint8_t hasLibraryEntry_ = 0;
    const std::uint32_t* tokens_ = nullptr;
    std::unique_ptr<ComputePart> compute_;
    StreamOutputCopies streamOutput_;
    bool released_ = false;
    void* handleMemory_;
};

// CityHash64 of a token stream over its word 1 x 4 bytes; 0 without a stream.
std::uint64_t TokenStreamHash(const std::uint32_t* tokens);

// Gives every kernel allocation in use back (its runtime allocation, its pool block, its residency)
// and zeroes its record.
void ReleaseKernelHeapAllocations(ShaderObject& object) noexcept;

// The buffer releases: free (std::free) each buffer a reader allocated into a record loaded from a
// library or a persistent store, by the record's kind, and clear its pointer.
void ReleaseStageRecordBuffers(StageRecordKind kind, void* record);
void ReleaseKernelInfoBuffers(CompiledKernelInfo& record);

// A compile request loaded from the persistent cache (request flags exactly 8) frees what its reader
// allocated, by program kind (1, 2, 3 and 5); any other request is left alone.
void ReleaseCompiledProgramBuffers(StageCompileRequest& request);

}  // namespace VANTO

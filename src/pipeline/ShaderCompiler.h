// The adapter's handle on the maker's compiler library "ztc32.dll": loaded, opened through
// "OpenCompiler12" (which fills the 52-entry table) and initialised while the adapter is built, shared
// by every device of the adapter and closed with it. Every entry the driver uses is called through one
// wrapper below, under the structured-exception guard: a fault becomes VANTO::Exception E_FAIL (entry
// 1's is ignored), and the entry's result comes back unchanged, unexamined.
//
// Layout: the compiler handle in the first word and entry N at byte 4 + 4N, as the library expects;
// the object is written only while it is built, so the wrappers take no lock.
#pragma once

#include "core/AdapterTraits.h"
#include "core/Core.h"
#include "pipeline/CompilerInterface.h"
#include "platform/kernel/Module.h"

#include <array>
#include <cstdint>

namespace VANTO {

class Adapter;
struct AdapterEntry;
class ApplicationProfile;
class InstrumentationBridge;

// What the compiler answers for its request of kind 2: the system routine's binary, and the pointer
// through which it is released (entry 42).
struct SystemRoutineRecord {
    const void* binary = nullptr;
    std::uint32_t size = 0;
    void* kernel = nullptr;
};

template <typename Traits>
class ShaderCompiler {
public:
    static constexpr const char* kLibraryName = "ztc32.dll";
    static constexpr const char* kOpenEntryName = "OpenCompiler12";
    static constexpr unsigned kEntryCount = compiler_entry::kCount;

    // Loads, opens and initialises the library (from the driver's folder when bit 10 of the record's
    // word at 1485 is set). A null entry is E_INVALIDARG; a library that cannot be loaded, a missing
    // "OpenCompiler12", an entry 0 that is missing, faults or answers 0: E_FAIL, nothing left loaded.
    ShaderCompiler(const AdapterEntry* entry, std::uint32_t interfaceVersion, std::uint8_t* adapterContext,
                   const ApplicationProfile* profile, const InstrumentationBridge* instrumentation);
    // Entry 1 (a fault is ignored), then the library is released.
    ~ShaderCompiler();
    ShaderCompiler(const ShaderCompiler&) = delete;
    ShaderCompiler& operator=(const ShaderCompiler&) = delete;

    std::uint32_t Handle() const { return handle_; }
    void* Entry(unsigned index) const { return table_[index]; }
    std::uint8_t* AdapterContext() const { return adapterContext_; }
    platform::ModuleHandle Module() const { return module_; }

    // Records are the caller's, zeroed to the sizes of compiler_record; the create and destroy entries
    // receive the record's address past its driver header (101 bytes, or 93 for pixel, compute,
    // StageX and StageY records).
    std::int32_t CreateVertexShader(const void* tokens, const void* shaderHash, const void* layout,
                                    std::uint32_t createFlags, void* record);                        // 2
    std::int32_t CompileVertexStage(void* linkDescription, void* stageRecord);                     // 3
    std::int32_t DestroyVertexShader(void* record);                                                // 4
    std::int32_t FreeVertexShaderOutput(void* stageRecord);                                        // 5
    std::int32_t CompilePreGeometryStage(void* linkDescription, void* stageRecord);                // 6
    std::int32_t CreateGeometryShader(const void* tokens, const void* shaderHash, const void* layout,
                                      std::uint32_t stageValue, std::uint32_t createFlags, void* record);  // 7
    std::int32_t CompileGeometryStage(void* linkDescription, void* stageRecord);                   // 8
    // The token stream (word 1) and the shader hash (bytes 24..39) come from the create description.
    std::int32_t CreateGeometryShaderWithStreamOutput(const void* createDescription, const void* layout,
                                                      std::uint32_t stageValue, std::uint32_t createFlags,
                                                      void* record);                                // 9
    std::int32_t DestroyGeometryShader(void* record);                                              // 11
    std::int32_t FreeGeometryShaderOutput(void* stageRecord);                                      // 12
    std::int32_t CreatePixelShader(const void* tokens, const void* shaderHash, const void* layout,
                                   std::uint32_t createFlags, void* record);                         // 13
    std::int32_t CompilePixelStage(void* linkDescription, void* stageRecord);                      // 14
    std::int32_t DestroyPixelShader(void* record);                                                 // 15
    std::int32_t FreePixelShaderOutput(void* stageRecord);                                         // 16
    std::int32_t CreateHullShader(const void* tokens, const void* shaderHash, const void* layout,
                                  std::uint32_t stageValue, std::uint32_t createFlags, void* record);      // 17
    std::int32_t CompileHullStage(void* linkDescription, void* stageRecord);                       // 18
    std::int32_t DestroyHullShader(void* record);                                                  // 19
    std::int32_t FreeHullShaderOutput(void* stageRecord);                                          // 20
    std::int32_t CreateDomainShader(const void* tokens, const void* shaderHash, const void* layout,
                                    std::uint32_t stageValue, std::uint32_t createFlags, void* record);    // 21
    std::int32_t CompileDomainStage(void* linkDescription, void* stageRecord);                     // 22
    std::int32_t DestroyDomainShader(void* record);                                                // 23
    std::int32_t FreeDomainShaderOutput(void* stageRecord);                                        // 24
    // A CompiledKernelInfo (323 bytes); overrides: the 101-byte KernelCompileOverrides or null.
    std::int32_t CompileComputeKernel(const void* program, const void* shaderHash, const void* layout,
                                      std::uint32_t createFlags, const void* overrides, void* kernelInfo);  // 25
    std::int32_t DestroyComputeKernel(void* kernelInfo);                                           // 26
    std::int32_t CallSlot27(const void* tokens, const void* shaderHash, const void* layout,
                            std::uint32_t stageValue, std::uint32_t createFlags, void* record);      // 27 StageX
    std::int32_t CallSlot28(void* linkDescription, void* stageRecord);                             // 28
    std::int32_t CallSlot30(void* stageRecord);                                                    // 30
    std::int32_t CallSlot31(const void* tokens, const void* shaderHash, const void* layout,
                            std::uint32_t stageValue, std::uint32_t createFlags, void* record);      // 31 StageY
    std::int32_t CallSlot32(void* linkDescription, void* stageRecord);                             // 32
    std::int32_t CallSlot34(void* stageRecord);                                                    // 34
    std::int32_t CompileGraphicsPipelineProgram(void* linkDescription, void* output, const void* layout,
                                                const PipelineProgramDescription& description);     // 35
    std::int32_t FreeGraphicsPipelineProgram(void* output);                                        // 36
    // The 352-byte program record of a compiled kernel (only when its first output word is non-zero).
    std::int32_t CallSlot37(const void* kernelInfo, void* output, const void* layout);              // 37
    std::int32_t CallSlot38(void* output);                                                         // 38
    // The 85-byte root-signature layout; the caller passes the handle itself.
    std::int32_t CreateRootSignatureLayout(std::uint32_t handle, const RootLayoutRequest* request,
                                           void* layout);                                           // 39
    std::int32_t CallSlot40(void* layout);                                                         // 40
    // The built-in program of a request kind (2: the system routine); an empty record when the
    // compiler offers none.
    HRESULT CallSlot41(std::uint32_t requestKind, SystemRoutineRecord& record);                    // 41
    // Releases what entry 41 gave (the record's kernel pointer) and clears the pointer.
    HRESULT CallSlot42(void** kernel);                                                             // 42
    // The binding value of a 32-bit address, read through the pointer given; record: the caller's
    // 8-byte record.
    std::uint32_t CallSlot43(const std::uint32_t* address, void* record);                           // 43
    // A command signature's program: the library receives (tokens, signature, parameters, output);
    // the second argument is not passed on.
    std::int32_t CallSlot44(const void* tokens, const void* unused, const void* parameters, void* signature,
                            void* output);                                                          // 44
    std::int32_t CallSlot45(void* output);                                                         // 45

private:
    // Entry 0 with the patched platform record, the init block and the options.
    void InitShaderCompiler(const Adapter& adapter, const CompilerInitOptions& options,
                            const ApplicationProfile* profile);
    // A missing entry faults as the call through it would: E_FAIL.
    template <typename Fn, typename... Args>
    auto Call(unsigned index, Args... args) const;

    // The library's layout: handle, table, adapter context, adapter.
    std::uint32_t handle_ = 0;
    std::array<void*, kEntryCount> table_{};
    std::uint8_t* adapterContext_;
    const Adapter* adapter_ = nullptr;
    // Kept so the adapter's close can release the library after entry 1.
    platform::ModuleHandle module_ = nullptr;
};

extern template class ShaderCompiler<AdapterTraits_Ryl9>;

}  // namespace VANTO

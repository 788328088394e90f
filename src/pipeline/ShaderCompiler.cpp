/*
 * Loads the shader compiler library, has it fill a table of entry points and forwards driver
 * requests to them by fixed index. Construction runs in a strict order: load the module, call its
 * open entry to get the table, then call entry 0 to initialise. After that the methods are thin
 * wrappers around Call, which picks a table slot, refuses an empty one and runs it through
 * GuardedCall. They share the table and handle_, and mostly hand the library's result back
 * unexamined. The destructor closes through entry 1 and then unloads the module.
 */
#include "pipeline/ShaderCompiler.h"

#include "core/Exception.h"
#include "diagnostics/InstrumentationBridge.h"
#include "entry/Adapter.h"
#include "entry/DriverModule.h"
#include "pipeline/GuardedCall.h"
#include "platform/kernel/StructuredException.h"
#include "profiles/ApplicationProfile.h"

#include <cstddef>
#include <cstring>

namespace VANTO {

namespace {

namespace entry = compiler_entry;
using compiler_record::kLongHeader;
using compiler_record::kShortHeader;

// Skips the leading header bytes of a shader or kernel record, so the library is given the address
// behind them. A record must be released with the same header size it was created with, or the
// library receives a different address.
void* Past(void* record, std::uint32_t header) { return static_cast<std::uint8_t*>(record) + header; }

// Returns a copy, so the patching done on it leaves the adapter's own record as it was. memcpy is
// used because the record field is reached as raw bytes.
PlatformRecord StoredPlatformRecord(const AdapterRecord& record)
{
    PlatformRecord platform;
    std::memcpy(platform.words.data(), record.At(RecordField::PlatformBlock), sizeof platform);
    return platform;
}

// The create description of a geometry shader with stream output: the token stream in word 1, the
// shader hash at bytes 24..39.
constexpr std::uint32_t kDescriptionTokens = 4;
constexpr std::uint32_t kDescriptionShaderHash = 24;

}  // namespace

// Fn must be the exact type of the entry at that index: the cast is unchecked, and a mismatch
// would pass arguments wrongly. An empty slot throws E_FAIL instead of jumping to address 0.
// Arguments are taken by value, so an output has to be passed as a pointer.
template <typename Traits>
template <typename Fn, typename... Args>
auto ShaderCompiler<Traits>::Call(unsigned index, Args... args) const
{
    const Fn fn = reinterpret_cast<Fn>(table_[index]);
    if (fn == nullptr) {
        Throw(E_FAIL);
    }
    return GuardedCall(fn, args...);
}

// The adapter behind entry must outlive this object, which keeps a pointer to it. Any failure
// throws, so a constructed object has a loaded module and has passed initialisation.
template <typename Traits>
ShaderCompiler<Traits>::ShaderCompiler(const AdapterEntry* entry, std::uint32_t interfaceVersion,
                                       std::uint8_t* adapterContext, const ApplicationProfile* profile,
                                       const InstrumentationBridge* instrumentation)
    : adapterContext_(adapterContext)
{
    // The library receives this object's own address in entries 0 and 1, so the position of its
    // leading fields is pinned. The figures also assume 4-byte pointers: the handle fills bytes 0
    // to 3, and the table follows with 4 bytes per entry.
    static_assert(offsetof(ShaderCompiler, handle_) == 0);
    static_assert(offsetof(ShaderCompiler, table_) == 4);
    static_assert(offsetof(ShaderCompiler, adapterContext_) == 4 + 4 * kEntryCount);
    if (entry == nullptr || entry->adapter == nullptr) {
        Throw(E_INVALIDARG);
    }
    adapter_ = entry->adapter;
    const AdapterRecord& record = adapter_->Record();
    module_ = LoadSiblingModule(kLibraryName, record.SiblingsFromDriverFolder());
    if (module_ == nullptr) {
        Throw(E_FAIL);
    }
    // A constructor that throws never gets its destructor run, so the module has to be freed here
    // before the exception goes on.
    try {
        const auto open = reinterpret_cast<entry::Open>(platform::GetProcAddress(module_, kOpenEntryName));
        if (open == nullptr) {
            Throw(E_FAIL);
        }
        // The table's address goes in with the argument, so the library writes its entry points
        // straight into this object. It gets the same patched platform record that entry 0
        // receives later.
        CompilerOpenArgument argument{interfaceVersion,
                                      PatchedPlatformRecord(StoredPlatformRecord(record), ProductCodePatch::Both),
                                      table_.data()};
        // Its result is not examined: the table it filled is what counts.
        if (!platform::RunGuarded(platform::FaultMode::Fail, [&] { open(&argument); })) {
            Throw(E_FAIL);
        }
        // Without an instrumentation bridge the option is 0, the same as no activity.
        CompilerInitOptions options;
        options.instrumentationActive = instrumentation != nullptr ? instrumentation->Active() : 0;
        // Has to follow the open call, because it goes through slot 0 of the table just filled.
        InitShaderCompiler(*adapter_, options, profile);
    } catch (...) {
        platform::FreeModule(module_);
        throw;
    }
}

// Entry 0 reports success by a non-zero answer, so its result is turned into an exception here and
// not passed on. The exception reaches the constructor's handler, which frees the module.
template <typename Traits>
void ShaderCompiler<Traits>::InitShaderCompiler(const Adapter& adapter, const CompilerInitOptions& options,
                                                const ApplicationProfile* profile)
{
    const AdapterRecord& record = adapter.Record();
    // A null profile is allowed and counts as flags of 0.
    const CompilerInitBlock block = MakeCompilerInitBlock(record.At(RecordField::SecondCapsBlock),
                                                          record.At(RecordField::FirstCapsBlock),
                                                          profile != nullptr ? profile->Flags() : 0);
    const PlatformRecord platform = PatchedPlatformRecord(StoredPlatformRecord(record), ProductCodePatch::Both);
    // The library's entry is trusted to be there; a missing one refuses like an answer of 0.
    if (Call<entry::Init>(0, &platform, &block, &options, static_cast<void*>(this)) == 0) {
        Throw(E_FAIL);
    }
}

// Entry 1 is called directly because Call throws on an empty slot, and an exception leaving a
// destructor ends the process. Closing must come before FreeModule: the entry's code lives in that
// module, and every pointer in the table is dead once it is unloaded.
template <typename Traits>
ShaderCompiler<Traits>::~ShaderCompiler()
{
    if (const auto close = reinterpret_cast<entry::Close>(table_[1]); close != nullptr) {
        platform::RunGuarded(platform::FaultMode::Ignore, [&] { close(this); });
    }
    platform::FreeModule(module_);
}

// The library fills the record behind its long header. The return value is the library's own, so
// the caller has to check it; an exception arises here only if the slot is empty or GuardedCall
// throws.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CreateVertexShader(const void* tokens, const void* shaderHash,
                                                        const void* layout, std::uint32_t createFlags, void* record)
{
    return Call<entry::CreateShader>(2, handle_, tokens, shaderHash, layout, createFlags, Past(record, kLongHeader));
}

// Unlike a shader record, a stage record is passed from its first byte, with no header skipped.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CompileVertexStage(void* linkDescription, void* stageRecord)
{
    return Call<entry::CompileStage>(3, handle_, linkDescription, stageRecord);
}

// Takes the shader record, not the compiled stage record, and skips the long header just as the
// create did. Release entries get no handle.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::DestroyVertexShader(void* record)
{
    return Call<entry::Release>(4, Past(record, kLongHeader));
}

// Releases what a compile left in the stage record. The shader record has its own release, so both
// calls are needed over a shader's life.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::FreeVertexShaderOutput(void* stageRecord)
{
    return Call<entry::Release>(5, stageRecord);
}

// Has no release method of its own beside it, unlike the vertex compile above.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CompilePreGeometryStage(void* linkDescription, void* stageRecord)
{
    return Call<entry::CompileStage>(6, handle_, linkDescription, stageRecord);
}

// Staged creates carry one more value than the vertex form, placed between the layout and the
// flags; the two are both 32-bit integers, so swapping them would compile unnoticed.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CreateGeometryShader(const void* tokens, const void* shaderHash,
                                                          const void* layout, std::uint32_t stageValue,
                                                          std::uint32_t createFlags, void* record)
{
    return Call<entry::CreateStagedShader>(7, handle_, tokens, shaderHash, layout, stageValue, createFlags,
                                           Past(record, kLongHeader));
}

template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CompileGeometryStage(void* linkDescription, void* stageRecord)
{
    return Call<entry::CompileStage>(8, handle_, linkDescription, stageRecord);
}

// The description must be non-null and stay alive through the call, as the library gets pointers
// into it. For one at 0x1000, the token pointer is read from 0x1004 and the hash is passed as
// address 0x1018; the description itself goes along as well.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CreateGeometryShaderWithStreamOutput(const void* createDescription,
                                                                          const void* layout,
                                                                          std::uint32_t stageValue,
                                                                          std::uint32_t createFlags, void* record)
{
    const auto* description = static_cast<const std::uint8_t*>(createDescription);
    const void* tokens;
    // Copied bytewise, since the description arrives untyped; what is copied is the pointer to the
    // tokens, not the tokens.
    std::memcpy(&tokens, description + kDescriptionTokens, sizeof tokens);
    return Call<entry::CreateStreamOutShader>(9, handle_, tokens,
                                              static_cast<const void*>(description + kDescriptionShaderHash), layout,
                                              createDescription, stageValue, createFlags, Past(record, kLongHeader));
}

// Fits shaders from either geometry create, with or without stream output, because both place the
// library's part behind the long header.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::DestroyGeometryShader(void* record)
{
    return Call<entry::Release>(11, Past(record, kLongHeader));
}

template <typename Traits>
std::int32_t ShaderCompiler<Traits>::FreeGeometryShaderOutput(void* stageRecord)
{
    return Call<entry::Release>(12, stageRecord);
}

// Same entry type as the vertex create, but with the short header. The compiler cannot catch a
// mix-up of the two constants, as both are plain offsets.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CreatePixelShader(const void* tokens, const void* shaderHash,
                                                       const void* layout, std::uint32_t createFlags, void* record)
{
    return Call<entry::CreateShader>(13, handle_, tokens, shaderHash, layout, createFlags, Past(record, kShortHeader));
}

template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CompilePixelStage(void* linkDescription, void* stageRecord)
{
    return Call<entry::CompileStage>(14, handle_, linkDescription, stageRecord);
}

// Short header again, to match the pixel create.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::DestroyPixelShader(void* record)
{
    return Call<entry::Release>(15, Past(record, kShortHeader));
}

template <typename Traits>
std::int32_t ShaderCompiler<Traits>::FreePixelShaderOutput(void* stageRecord)
{
    return Call<entry::Release>(16, stageRecord);
}

// Takes the stage value like the geometry create, and the long header with it.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CreateHullShader(const void* tokens, const void* shaderHash, const void* layout,
                                                      std::uint32_t stageValue, std::uint32_t createFlags,
                                                      void* record)
{
    return Call<entry::CreateStagedShader>(17, handle_, tokens, shaderHash, layout, stageValue, createFlags,
                                           Past(record, kLongHeader));
}

template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CompileHullStage(void* linkDescription, void* stageRecord)
{
    return Call<entry::CompileStage>(18, handle_, linkDescription, stageRecord);
}

// Must be given the record a hull create filled; the stage record goes to entry 20 instead.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::DestroyHullShader(void* record)
{
    return Call<entry::Release>(19, Past(record, kLongHeader));
}

template <typename Traits>
std::int32_t ShaderCompiler<Traits>::FreeHullShaderOutput(void* stageRecord)
{
    return Call<entry::Release>(20, stageRecord);
}

// Follows the hull pattern one block of four entries further on: 21 creates, 22 compiles, 23
// destroys and 24 frees the output.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CreateDomainShader(const void* tokens, const void* shaderHash,
                                                        const void* layout, std::uint32_t stageValue,
                                                        std::uint32_t createFlags, void* record)
{
    return Call<entry::CreateStagedShader>(21, handle_, tokens, shaderHash, layout, stageValue, createFlags,
                                           Past(record, kLongHeader));
}

template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CompileDomainStage(void* linkDescription, void* stageRecord)
{
    return Call<entry::CompileStage>(22, handle_, linkDescription, stageRecord);
}

template <typename Traits>
std::int32_t ShaderCompiler<Traits>::DestroyDomainShader(void* record)
{
    return Call<entry::Release>(23, Past(record, kLongHeader));
}

template <typename Traits>
std::int32_t ShaderCompiler<Traits>::FreeDomainShaderOutput(void* stageRecord)
{
    return Call<entry::Release>(24, stageRecord);
}

// Compute has no separate create and compile steps: one call goes from program to finished kernel
// info, written behind the short header. That is why a single release, entry 26, covers it.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CompileComputeKernel(const void* program, const void* shaderHash,
                                                          const void* layout, std::uint32_t createFlags,
                                                          const void* overrides, void* kernelInfo)
{
    return Call<entry::CompileKernel>(25, handle_, program, shaderHash, layout, createFlags, overrides,
                                      Past(kernelInfo, kShortHeader));
}

template <typename Traits>
std::int32_t ShaderCompiler<Traits>::DestroyComputeKernel(void* kernelInfo)
{
    return Call<entry::Release>(26, Past(kernelInfo, kShortHeader));
}

// Shares the staged entry type with geometry, hull and domain, yet skips the short header, not the
// long one.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CallSlot27(const void* tokens, const void* shaderHash, const void* layout,
                                                std::uint32_t stageValue, std::uint32_t createFlags, void* record)
{
    return Call<entry::CreateStagedShader>(27, handle_, tokens, shaderHash, layout, stageValue, createFlags,
                                           Past(record, kShortHeader));
}

template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CallSlot28(void* linkDescription, void* stageRecord)
{
    return Call<entry::CompileStage>(28, handle_, linkDescription, stageRecord);
}

// Takes the stage record as it stands, in the same form CallSlot28 was given it.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CallSlot30(void* stageRecord)
{
    return Call<entry::Release>(30, stageRecord);
}

// Same arguments and short header as CallSlot27, sent to entry 31.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CallSlot31(const void* tokens, const void* shaderHash, const void* layout,
                                                std::uint32_t stageValue, std::uint32_t createFlags, void* record)
{
    return Call<entry::CreateStagedShader>(31, handle_, tokens, shaderHash, layout, stageValue, createFlags,
                                           Past(record, kShortHeader));
}

template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CallSlot32(void* linkDescription, void* stageRecord)
{
    return Call<entry::CompileStage>(32, handle_, linkDescription, stageRecord);
}

template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CallSlot34(void* stageRecord)
{
    return Call<entry::Release>(34, stageRecord);
}

// The description comes in by reference, but Call deduces its parameters by value, so the library
// works from a copy that lives until the call returns.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CompileGraphicsPipelineProgram(void* linkDescription, void* output,
                                                                    const void* layout,
                                                                    const PipelineProgramDescription& description)
{
    return Call<entry::CompilePipeline>(35, handle_, linkDescription, output, layout, description);
}

template <typename Traits>
std::int32_t ShaderCompiler<Traits>::FreeGraphicsPipelineProgram(void* output)
{
    return Call<entry::Release>(36, output);
}

// kernelInfo is forwarded exactly as given. CompileComputeKernel skips the short header for its
// caller; here no offset is added.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CallSlot37(const void* kernelInfo, void* output, const void* layout)
{
    return Call<entry::BuildProgram>(37, handle_, kernelInfo, output, layout);
}

template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CallSlot38(void* output)
{
    return Call<entry::Release>(38, output);
}

// Passes the caller's handle where the other methods that need one use handle_.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CreateRootSignatureLayout(std::uint32_t handle, const RootLayoutRequest* request,
                                                               void* layout)
{
    return Call<entry::CreateLayout>(39, handle, request, layout);
}

template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CallSlot40(void* layout)
{
    return Call<entry::Release>(40, layout);
}

template <typename Traits>
HRESULT ShaderCompiler<Traits>::CallSlot41(std::uint32_t requestKind, SystemRoutineRecord& record)
{
    // Starts as null so that an entry which sets nothing yields an empty record instead of stray
    // values. The record is filled according to the pair alone, whatever the result says, so the
    // caller should look at both. The pair's address is kept as the third field because CallSlot42
    // needs it, not the data pointer, for the release.
    CompilerProgramPair* pair = nullptr;
    const std::int32_t result = Call<entry::GetProgram>(41, handle_, requestKind, &pair);
    record = pair != nullptr ? SystemRoutineRecord{pair->data, pair->size, pair} : SystemRoutineRecord{};
    return result;
}

// Expects the address of a pair pointer as CallSlot41 obtained it. A null argument or an already
// cleared pointer is a success with nothing to do, so repeated calls are harmless.
template <typename Traits>
HRESULT ShaderCompiler<Traits>::CallSlot42(void** kernel)
{
    if (kernel == nullptr || *kernel == nullptr) {
        return S_OK;
    }
    // The caller's pointer is cleared before the call, so even if the release throws or reports
    // failure, the same pair cannot be released twice.
    auto* pair = static_cast<CompilerProgramPair*>(*kernel);
    *kernel = nullptr;
    return Call<entry::ReleaseProgram>(42, pair);
}

// Reads the word behind address here and passes its value, so address must not be null. The return
// is the entry's value, not a status code.
template <typename Traits>
std::uint32_t ShaderCompiler<Traits>::CallSlot43(const std::uint32_t* address, void* record)
{
    return Call<entry::BindingValue>(43, handle_, *address, record);
}

// The second parameter is accepted but ignored. The library takes the signature before the
// parameters, the reverse of the order here, and as both are untyped pointers the compiler would
// not notice a swap.
template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CallSlot44(const void* tokens, const void*, const void* parameters,
                                                void* signature, void* output)
{
    return Call<entry::BuildSignatureProgram>(44, handle_, tokens, signature, parameters, output);
}

template <typename Traits>
std::int32_t ShaderCompiler<Traits>::CallSlot45(void* output)
{
    return Call<entry::Release>(45, output);
}

// The member definitions live in this source file, so other files can link against them only
// through this instantiation. Another traits type would need its own line here.
template class ShaderCompiler<AdapterTraits_Ryl9>;

}  // namespace VANTO

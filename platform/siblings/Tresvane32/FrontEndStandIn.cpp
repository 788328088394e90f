// Stand-in for the maker's compiler front-end library "Tresvane32.dll", by the rules of FrontEndStandIn.h.
#include "platform/siblings/Tresvane32/FrontEndStandIn.h"

#include "kernels/KernelBinaryFormat.h"
#include "pipeline/RecordBytes.h"
#include "platform/siblings/Tresvane32/OclKernelSource.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/StructuredException.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::siblings::front_end {

namespace {

namespace entry = VANTO::front_end_entry;

std::uintptr_t Arg(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

unsigned Index(Instance instance) { return static_cast<unsigned>(instance); }

template <Instance I>
std::int32_t Answer(void* instance)
{
    std::uint32_t handle = I == Instance::Sprv ? kSprvHandle : kOclHandle;
    std::memcpy(instance, &handle, sizeof handle);
    return State().knobs[Index(I)].initAnswer;
}

std::int32_t VANTO_STDCALL InitSprv(const VANTO::PlatformRecord* platform, const VANTO::CompilerInitBlock* block,
                                    void* instance)
{
    State().Enter(Instance::Sprv, 0, {Arg(platform), Arg(block), Arg(instance)});
    State().KeepInit(Instance::Sprv, {*platform, *block, {}});
    return Answer<Instance::Sprv>(instance);
}

std::int32_t VANTO_STDCALL InitOcl(const VANTO::PlatformRecord* platform, const VANTO::CompilerInitBlock* block,
                                   const VANTO::CompilerInitOptions* options, void* instance)
{
    State().Enter(Instance::Ocl, 0, {Arg(platform), Arg(block), Arg(options), Arg(instance)});
    State().KeepInit(Instance::Ocl, {*platform, *block, *options});
    return Answer<Instance::Ocl>(instance);
}

// Buffers the driver frees itself (std::free).
void* DriverOwnedBytes(const void* bytes, std::size_t size)
{
    void* buffer = std::malloc(size != 0 ? size : 1);
    if (size != 0) {
        std::memcpy(buffer, bytes, size);
    }
    return buffer;
}

namespace ocl {
constexpr std::uint32_t kCrossThreadLength = 125;
constexpr std::uint32_t kFrontEndState = 129;   // MEDIA_VFE_STATE, 9 dwords
constexpr std::uint32_t kWalker = 165;          // GPGPU_WALKER, 15 dwords
constexpr std::uint32_t kFrontEndStateHeader = 0x70000007;
constexpr std::uint32_t kWalkerHeader = 0x7105000D;
constexpr std::uint32_t kKernelCode = 225;
constexpr std::uint32_t kKernelSize = 229;
constexpr std::uint32_t kConstantDataSize = 241;
constexpr std::uint32_t kPatchTokens = 344;
constexpr std::uint32_t kPatchTokenBytes = 348;
constexpr std::uint32_t kLayoutOffsets = 4;
constexpr std::uint32_t kLayoutPayload = 8;
constexpr std::uint32_t kLayoutOffsetBytes = 16;
constexpr std::uint32_t kDataParameter = 17;
constexpr std::uint32_t kLocalWorkSize = 2;
}  // namespace ocl

// What a compile gives the output and the layout: the kernel (attached), its patch tokens and the
// argument offsets (the driver's), the argument-data size and the constant bytes.
struct OclBuild {
    const void* code = nullptr;
    std::uint32_t codeBytes = 0;
    std::uint32_t kernelBytes = 0;
    std::vector<std::uint8_t> tokens;
    std::vector<std::uint32_t> offsets;
    std::uint32_t payload = 0;
    std::uint32_t constantBytes = 0;
    std::uint8_t crossThreadLength = 0;
};

OclBuild WithKernel(const void* code, std::uint32_t codeBytes, std::uint32_t kernelBytes)
{
    OclBuild build;
    build.code = code;
    build.codeBytes = codeBytes;
    build.kernelBytes = kernelBytes;
    return build;
}

template <typename Token>
void AppendToken(std::vector<std::uint8_t>& tokens, const Token& token)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&token);
    tokens.insert(tokens.end(), bytes, bytes + sizeof token);
}

// A word an argument, the block rounded up to 32 bytes, one register of per-thread data behind it.
void LayOut(OclBuild& build, std::uint32_t payload)
{
    build.payload = (payload + 31) & ~31u;
    build.crossThreadLength = static_cast<std::uint8_t>(build.payload / 32);
    build.constantBytes = build.payload + 32;
}

// An OpenCL C text declaring a kernel: a data parameter of type 1 for each of its parameters and a
// thread payload passing nothing inline.
OclBuild KernelTextBuild(const VANTO::OpenClCompileRequest& request, std::uint32_t parameters)
{
    OclBuild build = WithKernel(request.source, request.sourceSize, OclKernelBytes(request.sourceSize));
    for (std::uint32_t i = 0; i < parameters; ++i) {
        build.offsets.push_back(4 * i);
        AppendToken(build.tokens, VANTO::kernels::DataParameterToken{
                                      {VANTO::kernels::patch_token::DataParameter,
                                       sizeof(VANTO::kernels::DataParameterToken)},
                                      VANTO::kernels::data_parameter::KernelArgument, i, 4 * i, 4, 0, 0, 0});
    }
    AppendToken(build.tokens, VANTO::kernels::ThreadPayloadToken{
                                  {VANTO::kernels::patch_token::ThreadPayload,
                                   sizeof(VANTO::kernels::ThreadPayloadToken)},
                                  {}, 0, 0});
    LayOut(build, 4 * parameters);
    return build;
}

// A precompiled binary (" -clbin "): its kernel heap is the code, its tokens the patch list and its
// type-1 data parameters the arguments.
OclBuild BinaryBuild(const VANTO::kernels::KernelBinaryParts& parts)
{
    namespace k = VANTO::kernels;
    OclBuild build = WithKernel(parts.kernelHeap, parts.kernelHeapSize, parts.kernelHeapSize);
    build.tokens.assign(parts.patchList, parts.patchList + parts.patchListSize);
    std::uint32_t end = 0;
    for (std::uint32_t at = 0; parts.patchListSize - at >= sizeof(k::PatchToken);) {
        k::PatchToken head;
        std::memcpy(&head, parts.patchList + at, sizeof head);
        if (head.size < sizeof head || head.size > parts.patchListSize - at) {
            break;
        }
        if (head.token == k::patch_token::DataParameter && head.size >= sizeof(k::DataParameterToken)) {
            k::DataParameterToken parameter;
            std::memcpy(&parameter, parts.patchList + at, sizeof parameter);
            if (parameter.type == k::data_parameter::KernelArgument) {
                build.offsets.push_back(parameter.offset);
                end = std::max(end, parameter.offset + 4);
            }
        }
        at += head.size;
    }
    LayOut(build, end);
    return build;
}

// Any other source (a Kelp text): a kernel of its bytes, 64 constant bytes, one register of argument
// data and a local-size data parameter.
OclBuild PlainBuild(const VANTO::OpenClCompileRequest& request)
{
    OclBuild build = WithKernel(request.source, request.sourceSize, OclKernelBytes(request.sourceSize));
    const std::uint32_t token[] = {ocl::kDataParameter, kOclPatchTokenBytes, ocl::kLocalWorkSize, 0, 0};
    build.tokens.assign(reinterpret_cast<const std::uint8_t*>(token),
                        reinterpret_cast<const std::uint8_t*>(token) + sizeof token);
    build.offsets = {0, 4};
    build.payload = kOclLayoutPayload;
    build.constantBytes = kOclConstantBytes;
    build.crossThreadLength = 1;
    return build;
}

std::int32_t VANTO_STDCALL CompileOcl(entry::Handle handle, const VANTO::OpenClCompileRequest* request, void* layout,
                                      void* output, void* extraOutput)
{
    State().Enter(Instance::Ocl, 1, {handle, Arg(request), Arg(layout), Arg(output), Arg(extraOutput)});
    const std::string options(request->options, request->optionsLength);
    State().KeepCompile(
        OclCompile{*request, options, std::string(request->commandLine, request->commandLineLength), nullptr});
    if (request->source == nullptr || request->sourceSize == 0) {
        return 0;
    }
    OclBuild build;
    const VANTO::kernels::KernelBinaryParts binary =
        VANTO::kernels::FindKernelBinaryParts(request->source, request->sourceSize);
    if (options.find(" -clbin ") != std::string::npos && binary.Valid()) {
        build = BinaryBuild(binary);
    } else if (const auto parameters = FirstKernelParameterCount(
                   std::string_view(static_cast<const char*>(request->source), request->sourceSize))) {
        build = KernelTextBuild(*request, *parameters);
    } else {
        build = PlainBuild(*request);
    }
    void* kernel = State().Attach(build.kernelBytes);
    std::memcpy(kernel, build.code, build.codeBytes);
    State().KeepCompiledKernel(kernel);
    VANTO::WriteAt(output, ocl::kKernelCode, kernel);
    VANTO::WriteAt(output, ocl::kKernelSize, build.kernelBytes);
    VANTO::WriteAt(output, ocl::kConstantDataSize, build.constantBytes);
    VANTO::WriteAt<std::uint8_t>(output, ocl::kCrossThreadLength, build.crossThreadLength);
    // The packets the driver dispatches the kernel with: their headers, every field left at 0.
    VANTO::WriteAt(output, ocl::kFrontEndState, ocl::kFrontEndStateHeader);
    VANTO::WriteAt(output, ocl::kWalker, ocl::kWalkerHeader);
    VANTO::WriteAt(output, ocl::kPatchTokens, DriverOwnedBytes(build.tokens.data(), build.tokens.size()));
    VANTO::WriteAt(output, ocl::kPatchTokenBytes, std::uint32_t(build.tokens.size()));
    VANTO::WriteAt(layout, ocl::kLayoutOffsets,
                   DriverOwnedBytes(build.offsets.data(), build.offsets.size() * sizeof(std::uint32_t)));
    VANTO::WriteAt(layout, ocl::kLayoutPayload, build.payload);
    VANTO::WriteAt(layout, ocl::kLayoutOffsetBytes, std::uint32_t(4 * build.offsets.size()));
    return 0;
}

namespace sprv {
// The result: word 4 the program record, word 5 1 when there is one.
struct Result {
    std::uint32_t words[4];
    std::uint8_t* program;
    std::uint32_t hasProgram;
};
}  // namespace sprv

std::int32_t VANTO_STDCALL CompileSprv(entry::Handle handle, const void* source, std::uint32_t sourceSize,
                                       const char* options, std::uint32_t optionsLength, std::uint32_t reserved1,
                                       std::uint32_t reserved2, void** result)
{
    namespace sp = VANTO::sprv_program;
    State().Enter(Instance::Sprv, 1,
                  {handle, Arg(source), sourceSize, Arg(options), optionsLength, reserved1, reserved2, Arg(result)});
    State().KeepCompile(SprvCompile{source, sourceSize, std::string(options, optionsLength), reserved1, reserved2});
    auto* out = static_cast<sprv::Result*>(State().Attach(sizeof(sprv::Result)));
    *result = out;
    if (sourceSize == 0) {
        return 0;
    }
    // The program record, its kernel and its argument entries live in one buffer with the result.
    const std::vector<std::uint8_t> types = State().knobs[Index(Instance::Sprv)].sprvArgumentTypes;
    const std::uint8_t first = *static_cast<const std::uint8_t*>(source);
    const std::uint32_t argumentBytes = std::uint32_t(types.size()) * sp::kArgumentEntryBytes;
    auto* program = static_cast<std::uint8_t*>(State().Attach(sp::kBytes + argumentBytes + sourceSize));
    out->program = program;
    out->hasProgram = 1;
    std::uint8_t* arguments = program + sp::kBytes;
    for (std::uint32_t i = 0; i < types.size(); ++i) {
        arguments[i * sp::kArgumentEntryBytes + 1] = types[i];
        VANTO::WriteAt(arguments, i * sp::kArgumentEntryBytes + 4, 4 * i);
    }
    VANTO::WriteAt(program, sp::kArguments, types.empty() ? nullptr : arguments);
    VANTO::WriteAt(program, sp::kArgumentCount, std::uint32_t(types.size()));
    VANTO::WriteAt(program, sp::kSimdCode, kSprvSimdCode);
    VANTO::WriteAt(program, sp::kGroupSize, kSprvGroupSize);
    VANTO::WriteAt(program, sp::kSharedMemory, kSprvSharedMemory);
    VANTO::WriteAt(program, sp::kPerThreadSize, kSprvPerThreadSize);
    VANTO::WriteAt(program, sp::kPayloadChannels, kSprvPayloadChannels);
    VANTO::WriteAt(program, sp::kCrossThreadSize, kSprvCrossThreadSize);
    if (first != 0) {
        std::uint8_t* kernel = arguments + argumentBytes;
        std::memcpy(kernel, source, sourceSize);
        VANTO::WriteAt(program, sp::kKernelCode, kernel);
        VANTO::WriteAt(program, sp::kKernelSize, sourceSize);
    }
    return 0;
}

std::int32_t VANTO_STDCALL ReleaseOcl(void* const* output, void* instance, void* layout, void* scratch)
{
    State().Enter(Instance::Ocl, 3, {Arg(output), Arg(instance), Arg(layout), Arg(scratch), Arg(*output)});
    if (*output != nullptr) {
        State().Detach(VANTO::ReadAt<void*>(*output, ocl::kKernelCode));
    }
    return 0;
}

void FreeResult(void* result)
{
    auto* out = static_cast<sprv::Result*>(result);
    State().Detach(out->program);
    State().Detach(out);
}

std::int32_t VANTO_STDCALL ReleaseSprv(void* resultOrProgram, const std::uint32_t* handle)
{
    State().Enter(Instance::Sprv, 3, {Arg(resultOrProgram), Arg(handle)});
    // A result given by its address, or through a pointer to it.
    if (resultOrProgram == nullptr) {
        return 0;
    }
    if (State().Attached(resultOrProgram)) {
        FreeResult(resultOrProgram);
    } else if (void* result = *static_cast<void**>(resultOrProgram); State().Attached(result)) {
        FreeResult(result);
    }
    return 0;
}

template <Instance I>
std::int32_t VANTO_STDCALL Close(void* instance)
{
    State().Enter(I, 4, {Arg(instance)});
    return 0;
}

std::int32_t VANTO_STDCALL OpenSprv(void* argument)
{
    auto* open = static_cast<VANTO::SprvOpenArgument*>(argument);
    State().KeepOpen(Instance::Sprv, 0, open->platform);
    open->entries[0] = reinterpret_cast<void*>(&InitSprv);
    open->entries[1] = reinterpret_cast<void*>(&CompileSprv);
    open->entries[3] = reinterpret_cast<void*>(&ReleaseSprv);
    open->entries[4] = reinterpret_cast<void*>(&Close<Instance::Sprv>);
    return 0;
}

std::int32_t VANTO_STDCALL OpenOcl(void* argument)
{
    auto* open = static_cast<VANTO::CompilerOpenArgument*>(argument);
    State().KeepOpen(Instance::Ocl, open->interfaceVersion, open->platform);
    if (open->interfaceVersion != kInterfaceVersion) {
        return -1;
    }
    open->table[0] = reinterpret_cast<void*>(&InitOcl);
    open->table[1] = reinterpret_cast<void*>(&CompileOcl);
    open->table[3] = reinterpret_cast<void*>(&ReleaseOcl);
    open->table[4] = reinterpret_cast<void*>(&Close<Instance::Ocl>);
    return 0;
}

}  // namespace

EntryCalls StandIn::Calls(Instance instance, unsigned entryIndex) const
{
    std::lock_guard lock(mutex_);
    return calls_[Index(instance)][entryIndex];
}

OpenRecord StandIn::Open(Instance instance) const
{
    std::lock_guard lock(mutex_);
    return opens_[Index(instance)];
}

InitRecord StandIn::Init(Instance instance) const
{
    std::lock_guard lock(mutex_);
    return inits_[Index(instance)];
}

OclCompile StandIn::LastOclCompile() const
{
    std::lock_guard lock(mutex_);
    return oclCompile_;
}

std::vector<OclCompile> StandIn::OclCompiles() const
{
    std::lock_guard lock(mutex_);
    return oclCompiles_;
}

SprvCompile StandIn::LastSprvCompile() const
{
    std::lock_guard lock(mutex_);
    return sprvCompile_;
}

std::size_t StandIn::LiveOutputs() const
{
    std::lock_guard lock(mutex_);
    return attached_.size();
}

void StandIn::Reset()
{
    std::lock_guard lock(mutex_);
    knobs = {};
    calls_ = {};
    opens_ = {};
    inits_ = {};
    oclCompile_ = {};
    oclCompiles_.clear();
    sprvCompile_ = {};
}

void StandIn::Enter(Instance instance, unsigned entryIndex, std::initializer_list<std::uintptr_t> arguments)
{
    {
        std::lock_guard lock(mutex_);
        EntryCalls& calls = calls_[Index(instance)][entryIndex];
        ++calls.count;
        calls.lastArguments = {};
        std::copy_n(arguments.begin(), std::min(arguments.size(), calls.lastArguments.size()),
                    calls.lastArguments.begin());
    }
    if ((knobs[Index(instance)].faultingEntries >> entryIndex) & 1u) {
        platform::RaiseFault();
    }
}

void StandIn::KeepOpen(Instance instance, std::uint32_t version, const VANTO::PlatformRecord& platform)
{
    std::lock_guard lock(mutex_);
    OpenRecord& open = opens_[Index(instance)];
    ++open.count;
    open.interfaceVersion = version;
    open.platform = platform;
}

void StandIn::KeepInit(Instance instance, const InitRecord& record)
{
    std::lock_guard lock(mutex_);
    inits_[Index(instance)] = record;
}

void StandIn::KeepCompile(const OclCompile& compile)
{
    std::lock_guard lock(mutex_);
    oclCompile_ = compile;
    oclCompiles_.push_back(compile);
}

void StandIn::KeepCompiledKernel(const void* kernel)
{
    std::lock_guard lock(mutex_);
    oclCompile_.kernel = kernel;
    if (!oclCompiles_.empty()) {
        oclCompiles_.back().kernel = kernel;
    }
}

void StandIn::KeepCompile(const SprvCompile& compile)
{
    std::lock_guard lock(mutex_);
    sprvCompile_ = compile;
}

void* StandIn::Attach(std::uint32_t bytes)
{
    void* buffer = new std::uint8_t[bytes]();
    std::lock_guard lock(mutex_);
    attached_.insert(buffer);
    return buffer;
}

bool StandIn::Attached(const void* buffer) const
{
    std::lock_guard lock(mutex_);
    return attached_.count(const_cast<void*>(buffer)) != 0;
}

bool StandIn::Detach(void* buffer)
{
    {
        std::lock_guard lock(mutex_);
        if (buffer == nullptr || attached_.erase(buffer) == 0) {
            return false;
        }
    }
    delete[] static_cast<std::uint8_t*>(buffer);
    return true;
}

StandIn& State()
{
    // Goes with the library when it is unloaded.
    static StandIn state;
    return state;
}

std::map<std::string, void*> Exports()
{
    return {{"OpenCompilerSPRV", reinterpret_cast<void*>(&OpenSprv)},
            {"OpenCompilerDX_OCL", reinterpret_cast<void*>(&OpenOcl)}};
}

void RegisterInProcess() { platform::RegisterModuleDouble(u"Tresvane32.dll", Exports()); }

void UnregisterInProcess() { platform::UnregisterModuleDouble(u"Tresvane32.dll"); }

}  // namespace platform::siblings::front_end

VANTO_EXPORT std::int32_t VANTO_STDCALL OpenCompilerSPRV(void* argument)
{
    return platform::siblings::front_end::OpenSprv(argument);
}

VANTO_EXPORT std::int32_t VANTO_STDCALL OpenCompilerDX_OCL(void* argument)
{
    return platform::siblings::front_end::OpenOcl(argument);
}

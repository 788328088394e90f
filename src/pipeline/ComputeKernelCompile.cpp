/*
 * Turns a kernel request left by the calling thread into a compiled kernel record.
 * CompileRequestedComputeKernel resolves the record's offsets into a KernelDescription and picks a
 * compile path by the request's kind and type: bytecode ends in CompileBytecode, the other types
 * in the front-end functions. The description points into the record's memory, so the request is
 * cleared only once compiling has ended. An unsupported type that names a kernel leaves the
 * request pending, while a failure in resolving or compiling clears it.
 */
#include "pipeline/ComputeKernelCompile.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "entry/device/ThreadRequests.h"
#include "pipeline/BuildOptions.h"
#include "pipeline/DxbcContainer.h"
#include "pipeline/RootSignature.h"
#include "pipeline/ShaderCompiler.h"
#include "pipeline/ShaderObject.h"

#include <cstring>
#include <string>

namespace VANTO {

namespace {

constexpr std::uint8_t kZeroHash[16] = {};

namespace field {
// The values stored at kKernel, kOptions and kSecondString are themselves offsets, which Resolve
// counts from RequestField::Data.
constexpr std::uint32_t kKernel = 36;
constexpr std::uint32_t kSize = 40;
constexpr std::uint32_t kType = 44;
constexpr std::uint32_t kOptions = 48;
constexpr std::uint32_t kSecondString = 52;
}  // namespace field

bool IsKernelRequest(const PendingRequest& request)
{
    // An empty request fails the first test, so its kind is not read.
    return request && (request.Kind() == ThreadRequestKind::ComputeKernel ||
                       request.Kind() == ThreadRequestKind::ComputeKernelAlt);
}

// The address an offset names (0: none); the bytes must lie in the record's memory.
const std::uint8_t* Resolve(const PendingRequest& request, std::uint32_t offset, std::int32_t size)
{
    if (offset == 0) {
        return nullptr;
    }
    // Added in 64 bits so that an offset near 0xFFFFFFFF cannot wrap to a small position and pass
    // the bounds check.
    const std::uint64_t at = std::uint64_t(RequestField::Data) + offset;
    // A zero or negative size is checked as zero bytes, so callers must still test the size before
    // they read through the pointer.
    RequireArgument(request.Holds(at, size > 0 ? std::uint64_t(size) : 0));
    return request.record + at;
}

// A zero-terminated string at an offset (0: empty); it must end inside the record's memory.
std::string_view ResolveString(const PendingRequest& request, std::uint32_t offset)
{
    const std::uint8_t* text = Resolve(request, offset, 0);
    if (text == nullptr) {
        return {};
    }
    // Keeps the search inside the record: with 100 bytes and text at byte 90, memchr looks at 10
    // bytes.
    const std::size_t room = request.bytes - (text - request.record);
    const void* end = std::memchr(text, 0, room);
    RequireArgument(end != nullptr);
    // The view is not a copy; it is valid only as long as the record's memory.
    return {reinterpret_cast<const char*>(text), std::size_t(static_cast<const std::uint8_t*>(end) - text)};
}

// Entry 25 on a container's program into a zeroed record, copied out.
void CompileBytecode(Device& device, const RootSignature& root, const std::uint8_t* kernel, std::int32_t size,
                     const KernelCompileOverrides* overrides, CompiledKernelInfo& output)
{
    const DxbcChunk program = ShaderProgramOf(kernel, std::uint32_t(size));
    CompiledKernelInfo local;
    InitCompiledKernelInfo(local);
    std::memset(&local, 0, sizeof local);
    device.GetAdapter().Compiler()->CompileComputeKernel(program.data, kZeroHash, root.Layout(), 0, overrides, &local);
    // Reached only when nothing above threw, so a failed compile leaves the caller's record as it
    // was.
    output = local;
}

}  // namespace

void CompileKernelWithOptionOverrides(Device& device, ShaderObject* program, const RootSignature& root,
                                      CompiledKernelInfo& output, const KernelDescription& description)
{
    if (description.kernel == nullptr || description.size <= 0) {
        return;
    }
    RequireArgument(program == nullptr || program->Compute() != nullptr);
    const std::string options(description.options);
    KernelCompileOverrides local{};
    KernelCompileOverrides* overrides = nullptr;
    if (!options.empty()) {
        // With a program, the values go into its own override record and stay there after the
        // call; the local record ends with it. Empty options leave the pointer null and the
        // program's record untouched.
        overrides = program != nullptr ? &program->Compute()->overrides : &local;
        // The option names Y while the field means X, so the value is inverted:
        // "-DDISPATCH_ALONG_Y=1" stores 0 and "-DDISPATCH_ALONG_Y=0" stores 1.
        overrides->dispatchAlongX = GetBuildOptionInt(options, "-DDISPATCH_ALONG_Y=") == 0 ? 1 : 0;
        overrides->tileWalkY = GetBuildOptionInt(options, "-DFORCE_TILE_Y_WALK=") != 0 ? 1 : 0;
        overrides->forcedSimdWidth = std::uint32_t(GetBuildOptionInt(options, "-DFORCE_CS_SIMD="));
        overrides->forcedRegisterCount = std::uint32_t(GetBuildOptionInt(options, "-DFORCE_TOTAL_GRF_NUM="));
    }
    CompileBytecode(device, root, description.kernel, description.size, overrides, output);
}

bool CompileRequestedComputeKernel(Device& device, ShaderObject* program, RootSignature& root,
                                   CompiledKernelInfo& output, std::uint32_t& flags)
{
    const PendingRequest request = PendingThreadRequest();
    if (!IsKernelRequest(request)) {
        return false;
    }
    const auto type = static_cast<KernelType>(request.U32(field::kType));
    const bool withType = request.Kind() == ThreadRequestKind::ComputeKernelAlt;
    // Tested before the try block, so this throw does not reach the handler that clears the
    // request. Without a kernel, such a type goes on to the default case: nothing is compiled, yet
    // the call returns true.
    if (withType && (type == KernelType::Unsupported4 || type > KernelType::Precompiled)) {
        const auto size = static_cast<std::int32_t>(request.U32(field::kSize));
        if (request.U32(field::kKernel) != 0 && size > 0) {
            Throw(DXGI_ERROR_UNSUPPORTED);
        }
    }
    try {
        KernelDescription description;
        description.size = static_cast<std::int32_t>(request.U32(field::kSize));
        description.kernel = Resolve(request, request.U32(field::kKernel), description.size);
        if (!withType) {
            if (description.kernel != nullptr && description.size > 0) {
                CompileBytecode(device, root, description.kernel, description.size, nullptr, output);
            }
        } else {
            description.type = type;
            description.options = ResolveString(request, request.U32(field::kOptions));
            description.secondString = ResolveString(request, request.U32(field::kSecondString));
            const bool hasKernel = description.kernel != nullptr && description.size > 0;
            switch (type) {
            // Both types honour the build options, and the callee itself ignores a description
            // without kernel bytes.
            case KernelType::Bytecode:
            case KernelType::BytecodeWithOverrides:
                CompileKernelWithOptionOverrides(device, program, root, output, description);
                break;
            case KernelType::Kelp:
            case KernelType::OpenClC:
            case KernelType::Precompiled:
                if (hasKernel) {
                    CompileFrontEndKernel(device, program, root, output, description);
                }
                break;
            case KernelType::VectorCodegen:
                if (hasKernel) {
                    CompileVectorCodegenKernel(device, program, root, output, description);
                }
                break;
            default:
                break;
            }
        }
    } catch (...) {
        // A record is taken once, also when its kernel cannot be compiled.
        ClearThreadRequest();
        throw;
    }
    // Set only after the compile path has returned without throwing, so a caller that catches an
    // exception finds its flags unchanged.
    flags |= kRequestedKernelFlag;
    // Must come after the compile, because the kernel pointer and both string views refer to the
    // record.
    ClearThreadRequest();
    return true;
}

}  // namespace VANTO

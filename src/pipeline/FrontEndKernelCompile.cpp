// The front-end paths of the compute-kernel compilation, the root-argument layout they make and the
// dispatch templates of a vector-code-generator kernel.
#include "pipeline/ComputeKernelCompile.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "mlss/KelpKernels.h"
#include "commands/PacketTable.h"
#include "pipeline/BuildOptions.h"
#include "pipeline/CompilerFrontEnd.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/RootSignature.h"
#include "pipeline/ShaderObject.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

namespace VANTO {

namespace {

namespace sp = sprv_program;

using kernel_record::kArgumentBase;
using kernel_record::kCrossThreadLength;
using kernel_record::kPerThreadLength;
using kernel_record::kRegisterBytes;

constexpr std::uint32_t kKelpProductCode = 1274;
constexpr std::string_view kVectorCodegenOption = " -vc-codegen ";

// Interface descriptor words (from the record's byte 97).
constexpr std::uint32_t kModeWord = 2;
constexpr std::uint32_t kModeBit = 1u << 18;
constexpr std::uint32_t kGroupWord = 6;
constexpr std::uint32_t kBarrierBit = 1u << 21;
// Templates.
constexpr unsigned kWalkerSimdWord = 4;
constexpr unsigned kWalkerBottomMaskWord = 13;
constexpr unsigned kWalkerRightMaskWord = 14;

// Sizes rounded from a front end's answers are computed in 64 bits: one that no longer fits in 32 is no
// size the kernel's records can hold.
std::uint32_t RoundUp(std::uint64_t value, std::uint32_t to)
{
    const std::uint64_t rounded = (value + to - 1) / to * to;
    if (rounded > 0xFFFFFFFFu) {
        Throw(E_OUTOFMEMORY);
    }
    return static_cast<std::uint32_t>(rounded);
}

// The program record the compile paths fill: the shader's, or one that goes with the call.
struct ProgramRecordOf {
    explicit ProgramRecordOf(ShaderObject* program)
    {
        RequireArgument(program == nullptr || program->Compute() != nullptr);
        record = program != nullptr ? &program->Compute()->program : &local;
    }

    ComputeProgramRecord* record;
    ComputeProgramRecord local;
};

// What the front end attached to the layout and the record, freed when the compile ends; a program
// loaded from the persistent cache keeps them for its own release.
struct FrontEndOutputs {
    ~FrontEndOutputs()
    {
        if (program != nullptr && program->request.requestFlags == request_flag::kLoaded) {
            return;
        }
        std::free(layout.offsets);
        layout.offsets = nullptr;
        if (kernel != nullptr) {
            std::free(kernel->patchTokens);
            kernel->patchTokens = nullptr;
        }
    }

    KernelArgumentLayout& layout;
    FrontEndKernelRecord* kernel;
    const ComputeProgramRecord* program;   // null: always freed
};

void ListStaticSamplers(const RootSignature& root, KernelProgramInfo& info)
{
    if (root.StaticSamplers().empty()) {
        return;
    }
    info.flags |= program_flag::kSamplerBindings;
    info.samplerBindings.clear();
    for (const std::uint32_t value : root.StaticSamplerValues()) {
        info.samplerBindings.push_back({value, 0});
    }
}

// The SPIR-V program record into the kernel record, the argument layout and the program info.
void UnpackFrontEndProgram(const std::uint8_t* program, CompiledKernelInfo& record, KernelArgumentLayout& layout,
                           KernelProgramInfo& info)
{
    record.frontEndWords[0] = ReadAt<std::uint32_t>(program, sp::kFrontEndWords);
    record.frontEndWords[1] = ReadAt<std::uint32_t>(program, sp::kFrontEndWords + 4);
    const auto* arguments = ReadAt<const std::uint8_t*>(program, sp::kArguments);
    const std::uint32_t count = arguments != nullptr ? ReadAt<std::uint32_t>(program, sp::kArgumentCount) : 0;
    if (count != 0) {
        layout.offsets = static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t)));
        if (layout.offsets == nullptr) {
            Throw(E_OUTOFMEMORY);
        }
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        layout.offsets[i] = ReadAt<std::uint32_t>(arguments, i * sp::kArgumentEntryBytes + 4);
    }
    layout.offsetBytes = 4 * count;
    layout.payloadSize = RoundUp(ReadAt<std::uint32_t>(program, sp::kCrossThreadSize), kRegisterBytes);
    record.word246 = 0;
    if (ReadAt<const void*>(program, sp::kKernelCode) == nullptr) {
        return;
    }
    // The last argument of one of these types tells where the kernel came from.
    for (std::uint32_t i = 0; i < count; ++i) {
        switch (arguments[i * sp::kArgumentEntryBytes + 1]) {
        case 1: info.sourceKind = KernelSourceKind::OpenClC; break;
        case 3: info.sourceKind = KernelSourceKind::Precompiled; break;
        case 4: info.sourceKind = KernelSourceKind::Kelp; break;
        default: break;
        }
    }
    for (unsigned section = 0; section < 3; ++section) {
        if (program[sp::kSectionPresent[section]] != 0) {
            info.pairs[section] = {ReadAt<std::uint32_t>(program, sp::kSectionOffset[section]),
                                   ReadAt<std::uint32_t>(program, sp::kSectionValue[section])};
        }
    }
    if (program[sp::kHasThirdBuffer] != 0) {
        record.thirdBuffer = ReadAt<void*>(program, sp::kThirdBuffer);
    }
    record.scratchSize = ReadAt<std::uint32_t>(program, sp::kScratchSize);
    record.secondWord = ReadAt<std::uint32_t>(program, sp::kSecondWord);
    record.kernelCode = ReadAt<void*>(program, sp::kKernelCode);
    record.kernelSize = ReadAt<std::uint32_t>(program, sp::kKernelSize);
}

// 0 none, 1 for 1 KB up to 7 for 64 KB (the size rounded up to whole kilobytes, then to a power of
// two), 0 above 64 KB.
std::uint32_t SharedMemoryCode(std::uint32_t bytes)
{
    if (bytes == 0) {
        return 0;
    }
    const std::uint64_t kilobytes = std::bit_ceil((std::uint64_t{bytes} + 1023) / 1024);
    return kilobytes > 64 ? 0 : std::uint32_t(std::countr_zero(kilobytes)) + 1;
}

}  // namespace

void LayoutRootArgumentsInPayload(RootSignature& root, const KernelArgumentLayout& layout,
                                  CompiledKernelInfo& record, std::uint32_t perThreadBytes, bool openClC,
                                  bool inlineData)
{
    const auto parameters = static_cast<std::uint32_t>(root.Parameters().size());
    if (openClC) {
        // As many as the layout has offsets for.
        const std::uint32_t offsets = layout.offsets != nullptr ? layout.offsetBytes / 4 : 0;
        for (std::uint32_t i = 1; i < parameters && i - 1 < offsets; ++i) {
            root.SetParameterOffset(i, layout.offsets[i - 1]);
        }
        return;
    }
    const std::uint32_t base = inlineData ? 0 : kArgumentBase;
    for (std::uint32_t i = 1; i < parameters; ++i) {
        root.SetParameterOffset(i, base + 4 * (i - 1));
    }
    const std::uint32_t block =
        RoundUp(base + 4 * (parameters > 1 ? parameters - 1 : 0), inlineData ? 2 * kRegisterBytes : kRegisterBytes);
    root.SetArgumentBlockSize(block);
    record.constantDataSize = perThreadBytes + block;
}

void CompileFrontEndKernel(Device& device, ShaderObject* program, RootSignature& root, CompiledKernelInfo& output,
                           const KernelDescription& description)
{
    Adapter& adapter = device.GetAdapter();
    const std::uint32_t productCode = adapter.Record().U32(RecordField::ProductFamily);
    ProgramRecordOf target(program);
    KernelProgramInfo& info = target.record->info;
    std::string options;
    if (description.type == KernelType::Kelp) {
        BuildKelpOptions(productCode, options);
        info.flags |= program_flag::kKelpBits;
        info.sourceKind = KernelSourceKind::Kelp;
    } else if (description.type == KernelType::Precompiled) {
        options += kPrecompiledOption;
        info.sourceKind = KernelSourceKind::Precompiled;
    } else {
        info.sourceKind = KernelSourceKind::OpenClC;
    }
    options += description.options;
    adapter.OclFrontEnd().SetDirectAccess(GetBuildOptionInt(options, "-DDIRECT_ACCESS=") == 0 &&
                                          info.sourceKind == KernelSourceKind::OpenClC);

    FrontEndKernelRecord kernel{};
    InitCompiledKernelInfo(kernel.info);
    KernelArgumentLayout layout{};
    const FrontEndOutputs outputs{layout, &kernel, target.record};
    CompileKelpKernel(device, nullptr, description.kernel, std::uint32_t(description.size), options, kernel, layout);
    if (kernel.info.constantDataSize == 0) {
        Throw(E_OUTOFMEMORY);
    }
    root.SetArgumentBlockSize(layout.payloadSize);

    const std::uint32_t localSizes[3] = {std::uint32_t(GetBuildOptionInt(options, "-DLWS_SIZE_X=")),
                                         std::uint32_t(GetBuildOptionInt(options, "-DLWS_SIZE_Y=")),
                                         std::uint32_t(GetBuildOptionInt(options, "-DLWS_SIZE_Z="))};
    const std::uint32_t globalSizes[3] = {std::uint32_t(GetBuildOptionInt(options, "-DGWS_SIZE_X=")),
                                          std::uint32_t(GetBuildOptionInt(options, "-DGWS_SIZE_Y=")),
                                          std::uint32_t(GetBuildOptionInt(options, "-DGWS_SIZE_Z="))};
    PatchKernelWorkSizeParameters(kernel, globalSizes, localSizes, info);
    if (description.type == KernelType::OpenClC) {
        info.sourceKind = KernelSourceKind::OpenClC;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&kernel.info);
    const std::uint32_t perThread = kernel.info.constantDataSize - kRegisterBytes * bytes[kCrossThreadLength];
    ListStaticSamplers(root, info);
    LayoutRootArgumentsInPayload(root, layout, kernel.info, perThread, description.type == KernelType::OpenClC,
                                 (info.flags & program_flag::kInlineData) != 0);
    info.flags |= program_flag::kCompiled;
    if (info.sourceKind == KernelSourceKind::Kelp) {
        info.flags = productCode >= kKelpProductCode ? info.flags | program_flag::kKelpProduct
                                                     : info.flags & ~program_flag::kKelpProduct;
    }
    output = kernel.info;
}

void CompileVectorCodegenKernel(Device& device, ShaderObject* program, RootSignature& root,
                                CompiledKernelInfo& output, const KernelDescription& description)
{
    CompilerFrontEnd& sprv = device.GetAdapter().SprvFrontEnd();
    ProgramRecordOf target(program);
    KernelProgramInfo& info = target.record->info;
    info.sourceKind = KernelSourceKind::VectorCodegen;
    if (!sprv.Opened()) {
        sprv.LoadCompilerFrontEndSprv();
    }
    // Without the front end nothing can be compiled.
    if (!sprv.Opened()) {
        Throw(E_FAIL);
    }
    std::string options(kVectorCodegenOption);
    options += description.options;

    FrontEndKernelRecord kernel{};
    InitCompiledKernelInfo(kernel.info);
    KernelArgumentLayout layout{};
    void* result = nullptr;
    sprv.CompileSprv(description.kernel, std::uint32_t(description.size), options, &result);
    const auto* words = static_cast<const std::uint8_t*>(result);
    if (words == nullptr || ReadAt<std::uint32_t>(words, sp::kResultHasProgram) == 0) {
        if (result != nullptr) {
            sprv.ReleaseSprv(&result, sprv.HandleAddress());
        }
        Throw(E_OUTOFMEMORY);
    }
    // Without a shader to keep the result it goes with the call, and the record keeps no kernel in it.
    struct ResultHolder {
        CompilerFrontEnd& sprv;
        void* result;
        CompiledKernelInfo* record;
        ~ResultHolder()
        {
            if (result != nullptr) {
                record->kernelCode = nullptr;
                record->kernelSize = 0;
                sprv.ReleaseSprv(&result, sprv.HandleAddress());
            }
        }
    } holder{sprv, program == nullptr ? result : nullptr, &output};
    info.sprvResult = result;
    const FrontEndOutputs outputs{layout, nullptr, nullptr};
    const auto* record = ReadAt<const std::uint8_t*>(words, sp::kResultProgram);
    UnpackFrontEndProgram(record, kernel.info, layout, info);
    ListStaticSamplers(root, info);
    LayoutRootArgumentsInPayload(root, layout, kernel.info, ReadAt<std::uint32_t>(record, sp::kPerThreadSize), false,
                                 false);
    BuildKernelDispatchTemplates(kernel.info, record, root.ArgumentBlockSize(),
                                 device.GetAdapter().Switches().computeThreadCount);
    info.flags |= program_flag::kCompiled | program_flag::kKelpBits;
    output = kernel.info;
}

void BuildKernelDispatchTemplates(CompiledKernelInfo& record, const std::uint8_t* program,
                                  std::uint32_t payloadBytes, std::uint16_t threadCount)
{
    std::memset(record.stateTemplate, 0, sizeof record.stateTemplate);
    std::memset(record.walkerTemplate, 0, sizeof record.walkerTemplate);
    record.stateTemplate[0] = PacketOf(Packet::ComputeFrontEndState).header;
    record.walkerTemplate[0] = PacketOf(Packet::ComputeWalker).header;
    // The adapter's count less one; a count not known (0) counts as one thread.
    WriteAt<std::uint16_t>(&record, kernel_record::kThreadCount,
                           static_cast<std::uint16_t>(std::max<std::uint16_t>(threadCount, 1) - 1));
    const std::uint32_t simdCode = ReadAt<std::uint32_t>(program, sp::kSimdCode);
    RequireArgument(simdCode <= 2);
    const std::uint32_t lanes = 8u << simdCode;
    const std::uint32_t groupSize = ReadAt<std::uint32_t>(program, sp::kGroupSize);
    RequireArgument(groupSize != 0);
    const auto threads = static_cast<std::uint32_t>((std::uint64_t{groupSize} + lanes - 1) / lanes);
    const std::uint32_t remainder = groupSize % lanes;
    const std::uint32_t allLanes = lanes == 32 ? 0xFFFFFFFFu : (1u << lanes) - 1;
    record.walkerTemplate[kWalkerSimdWord] = simdCode << 30 | ((threads - 1) & 0x3F) << 8;
    record.walkerTemplate[kWalkerBottomMaskWord] = 0xFFFFFFFFu;
    record.walkerTemplate[kWalkerRightMaskWord] = remainder != 0 ? (1u << remainder) - 1 : allLanes;

    const bool barrier = program[sp::kBarrier] != 0;
    record.interfaceDescriptor[kModeWord] = (ReadAt<std::uint32_t>(program, sp::kModeWord) & 1) != 0
                                                ? record.interfaceDescriptor[kModeWord] | kModeBit
                                                : record.interfaceDescriptor[kModeWord] & ~kModeBit;
    record.interfaceDescriptor[kGroupWord] = (threads & 0x3FF) |
                                             SharedMemoryCode(ReadAt<std::uint32_t>(program, sp::kSharedMemory)) << 16 |
                                             (barrier ? kBarrierBit : 0);
    // Scratch: log2 of the kilobytes, 0 below one.
    const std::uint32_t scratchKilobytes = record.scratchSize / 1024;
    record.stateTemplate[1] = scratchKilobytes != 0 ? std::uint32_t(std::bit_width(scratchKilobytes) - 1) : 0;

    const std::uint32_t factor = lanes == 8 ? 4 : 2;
    const std::uint32_t channels = ReadAt<std::uint32_t>(program, sp::kPayloadChannels);
    auto* bytes = reinterpret_cast<std::uint8_t*>(&record);
    WriteAt<std::uint16_t>(bytes, kPerThreadLength,
                           std::uint16_t((std::uint64_t{factor} * channels * lanes + 31) / kRegisterBytes));
    bytes[kCrossThreadLength] = std::uint8_t(payloadBytes / kRegisterBytes);
}

}  // namespace VANTO

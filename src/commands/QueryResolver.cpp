// The query-resolve programs: compiled once per device under two process-wide locks, prepared as
// fixed packets, dispatched with their three constants in a fresh dispatch-data block.
#include "commands/QueryResolver.h"

#include "commands/CommandList.h"
#include "commands/ComputeKernelLaunch.h"
#include "commands/DynamicState.h"
#include "commands/PacketAddress.h"
#include "commands/PacketWriters.h"
#include "commands/PipelineSwitchPackets.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "kernels/Placeholders.h"
#include "pipeline/PipelineState.h"
#include "pipeline/ShaderCompiler.h"
#include "platform/ddi/RootSignatureArgs.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
using List = CommandListRyl9;

constexpr std::uint32_t kStateChangeFlush = 0x00100000;
constexpr std::uint32_t kStateAreaBytes = 256;   // two descriptors at 64-byte boundaries
// The mask for words that hold a 64-byte-aligned address and other fields together: the address
// takes the upper 26 bits, and the low six are kept from what was there before.
constexpr std::uint32_t kLow6 = 0x3F;
constexpr std::uint8_t kZeroHash[16] = {};
// The kernel layout: a pointer to the parameters' offsets at byte 4, the argument bytes at byte 8.
constexpr std::uint32_t kLayoutOffsets = 4;
constexpr std::uint32_t kLayoutArgumentBytes = 8;
// The counter the application's statistics read, saved in a scratch pair around the dispatch.
constexpr std::uint32_t kComputeInvocations = 0x2290;
// QueryResolve.cpp saves the predicate result in this same register. The two uses do not clash,
// because each resolve restores what it saved before the next one is written.
constexpr std::uint32_t kSavedCounter = 0x2618;

// Both created once, destroyed at process exit; the first guards a program's preparation, the second
// the shared layout.
std::mutex& ProgramMutex()
{
    static std::mutex mutex;
    return mutex;
}
// Taken by MakeLayout while PrepareQueryResolveProgram already holds ProgramMutex. Code that needs
// both must keep that order, or two threads could block each other.
std::mutex& LayoutMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Copies instead of casting the pointer, because the layout is a plain byte array and its 8-byte
// pointer at offset 4 need not be aligned for a direct read.
template <typename T>
T ReadAt(const std::uint8_t* bytes, std::uint32_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// A root view or one constant in register 0, space 0, visible to every stage.
pd::D3D12DDI_ROOT_PARAMETER_1_1 RootParameter(std::uint32_t type, std::uint32_t third)
{
    pd::D3D12DDI_ROOT_PARAMETER_1_1 p{};
    p.ParameterType = type;
    p.Words[0] = 0;
    p.Words[1] = 0;
    // For a view the third word is its flags, for constants the number of 32-bit values. That is
    // why the constants parameter passes 1 and the views 0.
    p.Words[2] = third;
    p.ShaderVisibility = 0;
    return p;
}

// The flag is tested under the lock and set last. If the compiler call throws, the layout still
// counts as absent, and the next attempt clears the bytes and makes it again.
void MakeLayout(QueryResolver& resolver)
{
    const std::lock_guard lock(LayoutMutex());
    if (resolver.HasLayout()) {
        return;
    }
    // The order here is a contract with ConstantLayout, which reads offset 0 as the source, 1 as
    // the destination and 2 as the count. All three can use register 0 because views, unordered
    // views and constants are numbered separately.
    const pd::D3D12DDI_ROOT_PARAMETER_1_1 parameters[] = {
        RootParameter(pd::RootParameterType::Srv, 0),
        RootParameter(pd::RootParameterType::Uav, 0),
        RootParameter(pd::RootParameterType::Constants, 1),
    };
    static_assert(sizeof parameters[0] == 20);
    const pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_1 description{3, parameters, 0, nullptr, 0};
    const RootLayoutRequest request{&description, nullptr, 1};
    resolver.Layout().fill(0);
    auto* compiler = resolver.GetDevice().GetAdapter().Compiler();
    compiler->CreateRootSignatureLayout(compiler->Handle(), &request, resolver.Layout().data());
    resolver.HasLayout() = true;
}

// The constants' offsets from the layout; E_FAIL when they do not fit the kernel's dispatch data.
ResolveConstantLayout ConstantLayout(const std::array<std::uint8_t, 85>& layout, std::uint32_t dataBytes)
{
    const auto* offsets = ReadAt<const std::uint32_t*>(layout.data(), kLayoutOffsets);
    if (offsets == nullptr) {
        Throw(E_FAIL);
    }
    const ResolveConstantLayout c{offsets[0], offsets[1], offsets[2],
                                  ReadAt<std::uint32_t>(layout.data(), kLayoutArgumentBytes)};
    // Compares by subtraction so that a huge offset cannot wrap around. With 32 data bytes an
    // 8-byte value fits at 24, but not at 28, where only 4 bytes are left.
    const auto fits = [dataBytes](std::uint32_t at, std::uint32_t bytes) {
        return at <= dataBytes && dataBytes - at >= bytes;
    };
    // DispatchQueryResolveProgram writes at these offsets without checking them again, so a layout
    // that does not fit has to be refused here.
    if (!fits(c.source, 8) || !fits(c.destination, 8) || !fits(c.count, 4) || c.areaBytes > dataBytes) {
        Throw(E_FAIL);
    }
    return c;
}

// What an earlier, failed attempt left with the compiler goes back before the next.
void ReleaseCompileOutput(ShaderCompiler<AdapterTraits_Ryl9>& compiler, QueryResolveProgram& program)
{
    // The description was made from the compiled kernel, so it is released first, while that
    // kernel still exists.
    if (program.described) {
        compiler.CallSlot38(&program.description);
        program.described = false;
    }
    if (program.kernelInfo.firstOutputWord != 0) {
        compiler.DestroyComputeKernel(&program.kernelInfo);
    }
    // Zeroed records make a repeated call harmless, and after a compile without output they leave
    // kernelCode null, which PrepareQueryResolveProgram tests.
    std::memset(&program.kernelInfo, 0, sizeof program.kernelInfo);
    std::memset(&program.description, 0, sizeof program.description);
}

// Chooses the same way as QueryResolver::Program, with 0 for occlusion and anything else for
// timestamps. The two must agree, or a program would be stored in the other's place.
const kernels::PlaceholderBlob& ProgramCode(std::uint32_t type)
{
    static const kernels::PlaceholderBlob occlusion = kernels::QueryResolveOcclusion;
    static const kernels::PlaceholderBlob timestamps = kernels::QueryResolveTimestamps;
    return type == 0 ? occlusion : timestamps;
}

}  // namespace

QueryResolver::QueryResolver(Device& device) : device_(&device)
{
    // Only the select block is built up front. Layout, kernels and state area wait for the first
    // resolve that needs them, so a device that never uses them compiles nothing.
    BuildPipelineSelectBlock(computeSelect_, HardwarePipeline::Compute, device);
}

QueryResolver::~QueryResolver()
{
    auto* compiler = device_->GetAdapter().Compiler();
    // An exception leaving a destructor would end the process, so each program has its own try
    // block, and a failure in one does not keep the other from being released.
    for (QueryResolveProgram* program : {&occlusion_, &timestamps_}) {
        try {
            ReleaseCompileOutput(*compiler, *program);
        } catch (...) {
            // A fault in the compiler's release leaves its output with it.
        }
    }
    for (QueryResolveProgram* program : {&occlusion_, &timestamps_}) {
        if (!program->kernelChunk.Empty()) {
            device_->KernelPool().Release(ChunkRelease::PagePool, program->kernelChunk, true);
        }
    }
    stateArea_.ReleaseForGood(ChunkRelease::PagePool);
    // The layout goes last because both programs were compiled against it. Without the flag there
    // is nothing the compiler needs to take back.
    if (hasLayout_) {
        try {
            compiler->CallSlot40(layout_.data());
        } catch (...) {
        }
    }
}

void PrepareQueryResolveProgram(QueryResolver& resolver, std::uint32_t type)
{
    // Held for the whole preparation, compile included: a second thread asking for a program waits
    // here and then finds it ready instead of compiling it twice.
    const std::lock_guard lock(ProgramMutex());
    QueryResolveProgram& program = resolver.Program(type);
    if (program.ready != 0) {
        return;
    }
    MakeLayout(resolver);
    Device& device = resolver.GetDevice();
    auto* compiler = device.GetAdapter().Compiler();
    ReleaseCompileOutput(*compiler, program);
    compiler->CompileComputeKernel(ProgramCode(type).data, kZeroHash, resolver.Layout().data(), 0, nullptr,
                                   &program.kernelInfo);
    // Without compiler output this step is skipped and the description stays zeroed, so the null
    // kernelCode test below reports the failure.
    if (program.kernelInfo.firstOutputWord != 0) {
        compiler->CallSlot37(&program.kernelInfo, &program.description, resolver.Layout().data());
        program.described = true;
    }
    const CompiledKernelInfo& kernel = program.description.info;
    // No kernel: the program stays unready and reports the failure (the next resolve compiles again).
    if (kernel.kernelCode == nullptr || kernel.kernelSize == 0) {
        Throw(E_FAIL);
    }
    program.constants = ConstantLayout(resolver.Layout(), kernel.constantDataSize);
    // An attempt that failed after this point leaves its chunk in the program. It is used again
    // here rather than replaced, and the size test below covers it as well.
    if (program.kernelChunk.Empty()) {
        program.kernelChunk = device.KernelPool().AcquireChunk(kernel.kernelSize);
    }
    if (program.kernelChunk.size < kernel.kernelSize || program.kernelChunk.Cpu() == nullptr) {
        Throw(E_OUTOFMEMORY);
    }
    std::memcpy(program.kernelChunk.Cpu(), kernel.kernelCode, kernel.kernelSize);
    // Both programs place their descriptors in this one area, so only the first to get here sets
    // it up.
    if (!resolver.StateArea().HasChunk()) {
        InitKernelHeapCursor(resolver.StateArea(), device.KernelPool(), kStateAreaBytes);
    }
    BuildResolveProgramDispatchState(program, device, resolver.ComputeSelect(), resolver.StateArea(),
                                     program.kernelChunk.gpuAddress);
    // Set last, so that an exception in any earlier step leaves the program unready and the next
    // call starts over.
    program.ready = 1;
}

void BuildResolveProgramDispatchState(QueryResolveProgram& program, Device& device,
                                      const PipelineSelectBlock& computeSelect, BufferChunkCursor& stateArea,
                                      std::uint64_t kernelAddress)
{
    // A copy, so that the kernel address is patched in here while the description the compiler
    // filled, and later gets back, stays unchanged.
    CompiledKernelInfo kernel = program.description.info;
    // With a low address half of 0x12345680 and low bits 0x05 in the descriptor, the word becomes
    // 0x12345685.
    kernel.interfaceDescriptor[0] =
        (static_cast<std::uint32_t>(kernelAddress) & ~kLow6) | (kernel.interfaceDescriptor[0] & kLow6);
    std::memcpy(program.interfaceDescriptor.data(), kernel.interfaceDescriptor, sizeof kernel.interfaceDescriptor);
    EncodeComputeDispatchState(program.packets, stateArea, kernel);
    CalcComputeUrbAllocation(program.packets, device, computeSelect.configValue, kernel);
}

// Expects a program that PrepareQueryResolveProgram has made ready and a list already switched to
// the compute pipeline; ResolveQueriesWithCompute sees to both.
void DispatchQueryResolveProgram(QueryResolveProgram& program, List& list, std::uint64_t source,
                                 std::uint64_t destination, std::uint32_t count, std::uint32_t groups)
{
    Device& device = list.GetDevice();
    const Adapter& adapter = list.GetAdapter();
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    ComputeDispatchPackets& packets = program.packets;
    EmitConditionalCacheFlush(device, buffer);
    EmitFlush(buffer, kStateChangeFlush);
    buffer.ReserveAndCopy(packets.frontEndState, sizeof packets.frontEndState);
    buffer.ReserveAndCopy(packets.stateFlush, sizeof packets.stateFlush);
    EmitConditionalMiAtomic(device, buffer);
    buffer.ReserveAndCopy(packets.descriptorLoad, sizeof packets.descriptorLoad);

    // No field of the kernel's description asks for swapped group counts: the groups go in X.
    std::uint32_t walker[15];
    // The prepared packets are shared by every list that resolves on this device, so the group
    // count goes into a local copy.
    std::memcpy(walker, packets.walker, sizeof walker);
    walker[7] = groups;
    const ReservedSpace written = EmitComputeWalker(adapter, buffer, walker);

    const CompiledKernelInfo& kernel = program.description.info;
    const std::uint32_t bytes = kernel.constantDataSize;
    const ReservedSpace data = AllocateDynamicStateSpace(list.DynamicStateBuffer(), bytes);
    // The walker is already in the command buffer, so its data address is patched in place,
    // keeping the low six bits of that dword. Nothing is patched if the reservation gave no
    // memory.
    if (std::uint32_t* dw = written.Dwords()) {
        dw[3] = (dw[3] & kLow6) | (static_cast<std::uint32_t>(CanonicalAddress(data.gpuAddress)) & ~kLow6);
    }
    if (std::byte* block = data.cpuAddress) {
        const ResolveConstantLayout& c = program.constants;
        // Cleared first, so that gaps between the constants and any unused end hold zeros instead
        // of earlier contents.
        std::memset(block, 0, bytes);
        const std::uint64_t from = CanonicalAddress(source);
        const std::uint64_t to = CanonicalAddress(destination);
        std::memcpy(block + c.source, &from, 8);
        std::memcpy(block + c.destination, &to, 8);
        std::memcpy(block + c.count, &count, 4);
        // The kernel's prepared bytes start at the next 32-byte boundary after the constants: an
        // area of 20 bytes gives 32, one of 40 gives 64. Capping at the block size keeps bytes -
        // tail from wrapping below zero, so at worst nothing is copied.
        const std::uint32_t tail = std::min(bytes, (c.areaBytes + 31) / 32 * 32);
        const KernelSubRecord& prepared = kernel.subRecord;
        if (prepared.hasSecondBuffer != 0 && prepared.secondBuffer != nullptr) {
            std::memcpy(block + tail, prepared.secondBuffer, std::min(bytes - tail, prepared.secondBufferSize));
        }
    }
    list.State().lastWalker = written;
    EmitPostWalkerStateFlush(adapter, buffer, program.interfaceDescriptor.data());
}

void ResolveQueriesWithCompute(QueryResolver& resolver, List& list, std::uint64_t heapBase, std::uint32_t type,
                               std::uint32_t startIndex, std::uint32_t count, std::uint64_t destination)
{
    // Occlusion programs read begin/end pairs, timestamp programs single values.
    const std::uint64_t source = heapBase + std::uint64_t{type == 0 ? 16u : 8u} * startIndex;
    // Comes before this function writes any packet, so a failed compile throws without leaving the
    // list in the wrong pipeline or the counter half saved.
    PrepareQueryResolveProgram(resolver, type);
    const bool inCompute = list.CurrentMode() == PipelineMode::Compute;
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    if (!inCompute) {
        EmitPipelineSelectBlock(resolver.ComputeSelect(), list, buffer, false, false);
    }
    // The counter is 64 bits wide and each copy moves one 32-bit register, hence a second copy 4
    // bytes further on. The source register comes first, the target second.
    EmitRegisterCopy(buffer, kComputeInvocations, kSavedCounter);
    EmitRegisterCopy(buffer, kComputeInvocations + 4, kSavedCounter + 4);
    // Rounds up to groups of 32 queries: 20 queries need 1 group, 33 need 2. The exact count is
    // passed too, because the last group may be only partly used.
    DispatchQueryResolveProgram(resolver.Program(type), list, source, destination, count, (count + 31) / 32);
    EmitRegisterCopy(buffer, kSavedCounter, kComputeInvocations);
    EmitRegisterCopy(buffer, kSavedCounter + 4, kComputeInvocations + 4);
    // A list that was not in compute mode, including one with no mode yet, is left in the 3D
    // pipeline, through the bound graphics pipeline's own select block if there is one.
    if (!inCompute) {
        if (const PipelineState* graphics = list.Binding().graphics) {
            EmitPipelineSelectBlock(graphics->selectBlock, list, buffer, false, false);
        } else {
            EmitBuiltPipelineSelect(HardwarePipeline::ThreeD, list, buffer, false);
        }
    }
    // The list's own kernel again, when the resolve ran in its compute pipeline.
    const PipelineState* compute = list.Binding().compute;
    // The dispatch above replaced the front-end state, so without this the list's next dispatch
    // would run with the resolve program's. A pipeline marked noDispatch is left out.
    if (compute != nullptr && compute->noDispatch == 0 && list.State().hardwarePipeline == 1) {
        EmitComputeFrontEndState(compute->dispatchState, list, buffer);
    }
}

}  // namespace VANTO

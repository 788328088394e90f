#include "metacommands/MlKernelDispatch.h"

#include "commands/CommandList.h"
#include "commands/ComputeDispatch.h"
#include "commands/ComputeKernelLaunch.h"
#include "commands/DrawInstrumentation.h"
#include "commands/DynamicState.h"
#include "commands/PacketWriters.h"
#include "commands/PipelineSwitchPackets.h"
#include "diagnostics/InstrumentationBridge.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

using List = CommandListRyl9;

constexpr std::uint32_t kStateChangeFlush = 0x00100000;
constexpr std::uint32_t kFrontEndBytes = 36;
constexpr std::uint32_t kDescriptorBytes = 32;
// One array holds 8 descriptors: an append needs an index below 7.
constexpr std::uint32_t kDescriptorsPerArray = 8;
constexpr std::uint32_t kLow6 = 0x3F;

std::uint32_t Bits(std::uint32_t value, unsigned high, unsigned low)
{
    const std::uint32_t width = high - low + 1;
    return (value >> low) & (width == 32 ? ~0u : (1u << width) - 1);
}

std::uint32_t WithBits(std::uint32_t value, unsigned high, unsigned low, std::uint32_t field)
{
    const std::uint32_t width = high - low + 1;
    const std::uint32_t mask = (width == 32 ? ~0u : (1u << width) - 1) << low;
    return (value & ~mask) | ((field << low) & mask);
}

bool HasBytes(const std::optional<ReservedSpace>& space) { return space && space->cpuAddress != nullptr; }

void CopyDescriptor(MlDispatchCache& cache, const KernelDispatchTemplate& t)
{
    std::memcpy(cache.descriptorArray->cpuAddress + cache.descriptorIndex * kDescriptorBytes,
                t.interfaceDescriptor.data(), kDescriptorBytes);
}

// True when bytes at the payload offset of argument arg stay inside a payload of size bytes.
bool ArgumentFits(const KernelArgumentLayout& layout, std::uint64_t arg, std::uint64_t bytes, std::uint32_t size)
{
    return layout.offsets != nullptr && arg < layout.offsetBytes / 4 && layout.offsets[arg] + bytes <= size;
}

}  // namespace

template <unsigned N>
ReservedSpace WriteMlKernelPayload(List& list, const MlKernelRecord& record, const MlKernelArgs<N>& a)
{
    const KernelDispatchTemplate& t = record.dispatchTemplate;
    const KernelArgumentLayout& layout = record.argumentLayout;
    const std::uint32_t size = record.compiledKernel.info.constantDataSize;
    const std::uint32_t cross = kDescriptorBytes * t.crossThreadRegisters;
    bool fits = a.SurfaceCount <= N && t.payloadClearSize <= size && cross <= size;
    for (std::uint32_t i = 0; fits && i < a.SurfaceCount; ++i) {
        fits = ArgumentFits(layout, std::uint64_t{a.FirstSurfaceArg} + i, 4, size);
    }
    if (fits && a.ScalarCount != 0) {
        fits = a.Scalars != nullptr && ArgumentFits(layout, a.FirstScalarArg, 4ull * a.ScalarCount, size);
    }
    if (!fits) {
        Throw(E_FAIL);
    }
    const ReservedSpace payload = AllocateDynamicStateSpace(list.DynamicStateBuffer(), size);
    std::byte* bytes = payload.cpuAddress;
    if (bytes == nullptr) {
        return payload;
    }
    std::memset(bytes, 0, t.payloadClearSize);
    for (std::uint32_t i = 0; i < a.SurfaceCount; ++i) {
        const std::uint32_t value = a.Surface[i] << t.surfaceShift;
        std::memcpy(bytes + layout.offsets[a.FirstSurfaceArg + i], &value, sizeof value);
    }
    if (a.ScalarCount != 0) {
        std::memcpy(bytes + layout.offsets[a.FirstScalarArg], a.Scalars, 4 * a.ScalarCount);
    }
    if (size != cross) {
        // The per-thread data behind the cross-thread registers; a kernel without any gets zeros.
        const void* perThread = record.compiledKernel.info.thirdBuffer;
        if (perThread != nullptr) {
            std::memcpy(bytes + cross, perThread, size - cross);
        } else {
            std::memset(bytes + cross, 0, size - cross);
        }
    }
    return payload;
}

template ReservedSpace WriteMlKernelPayload<1>(List&, const MlKernelRecord&, const MlKernelArgs<1>&);
template ReservedSpace WriteMlKernelPayload<2>(List&, const MlKernelRecord&, const MlKernelArgs<2>&);
template ReservedSpace WriteMlKernelPayload<3>(List&, const MlKernelRecord&, const MlKernelArgs<3>&);
template ReservedSpace WriteMlKernelPayload<4>(List&, const MlKernelRecord&, const MlKernelArgs<4>&);
template ReservedSpace WriteMlKernelPayload<5>(List&, const MlKernelRecord&, const MlKernelArgs<5>&);
template ReservedSpace WriteMlKernelPayload<6>(List&, const MlKernelRecord&, const MlKernelArgs<6>&);

void LoadMlKernelInterfaceDescriptor(List& list, const KernelDispatchTemplate& t)
{
    RecordingState& state = list.State();
    MlDispatchCache& cache = state.mlDispatch;
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    const std::uint32_t* vfe = t.vfeState.data();
    const bool append = state.metaCommandEntered != 1 && HasBytes(cache.lastFrontEndState) &&
                        HasBytes(cache.lastDescriptorLoad) && HasBytes(cache.descriptorArray) &&
                        Bits(cache.lastFrontEndState->Dwords()[1], 3, 0) == Bits(vfe[1], 3, 0) &&
                        Bits(cache.lastFrontEndState->Dwords()[3], 31, 16) == Bits(vfe[3], 31, 16) &&
                        cache.descriptorIndex < kDescriptorsPerArray - 1;
    if (append) {
        std::uint32_t* last = cache.lastFrontEndState->Dwords();
        if (Bits(last[1], 31, 10) != Bits(vfe[1], 31, 10)) {
            // Another scratch space: a new front-end state, the descriptors stay in the same array.
            EmitFlush(buffer, kStateChangeFlush);
            cache.lastFrontEndState = buffer.ReserveAndCopy(vfe, kFrontEndBytes);
            WritePacket(buffer.Reserve8().cpuAddress, Packet::ComputeStateFlush);
            cache.lastDescriptorLoad = EmitInterfaceDescriptorLoad(buffer, &*cache.lastDescriptorLoad);
        } else {
            last[5] = WithBits(last[5], 31, 16, std::max(Bits(last[5], 31, 16), Bits(vfe[5], 31, 16)));
            last[3] = WithBits(last[3], 15, 8, std::min(Bits(last[3], 15, 8), Bits(vfe[3], 15, 8)));
        }
        ++cache.descriptorIndex;
        CopyDescriptor(cache, t);
    } else {
        Device& device = list.GetDevice();
        EmitConditionalCacheFlush(device, buffer);
        EmitFlush(buffer, kStateChangeFlush);
        cache.lastFrontEndState = buffer.ReserveAndCopy(vfe, kFrontEndBytes);
        WritePacket(buffer.Reserve8().cpuAddress, Packet::ComputeStateFlush);
        cache.descriptorArray = AllocateInterfaceDescriptors(list.IndirectStateBuffer(), kDescriptorsPerArray);
        cache.descriptorIndex = 0;
        CopyDescriptor(cache, t);
        EmitConditionalMiAtomic(device, buffer);
        cache.lastDescriptorLoad = EmitInterfaceDescriptorLoad(buffer, nullptr);
        cache.lastDescriptorLoad->Dwords()[3] = static_cast<std::uint32_t>(cache.descriptorArray->gpuAddress);
        state.metaCommandEntered = 0;
    }
    std::uint32_t* load = cache.lastDescriptorLoad->Dwords();
    load[2] = WithBits(load[2], 16, 0, (cache.descriptorIndex + 1) * kDescriptorBytes);
}

void DispatchMlKernel(List& list, const MlKernelRecord& record, const ReservedSpace& payload, MlThreadGroups groups,
                      std::uint32_t flushOption)
{
    const KernelDispatchTemplate& t = record.dispatchTemplate;
    LoadMlKernelInterfaceDescriptor(list, t);
    MlDispatchCache& cache = list.State().mlDispatch;
    Device& device = list.GetDevice();
    const Adapter& adapter = list.GetAdapter();
    const InstrumentationBridge& bridge = adapter.Instrumentation();
    if (bridge.HookEnable() != 0) {
        // The tool sees the list's identifier words and the count of dispatches before this one.
        const std::uint64_t counter = cache.hookCalls++;
        const std::uint64_t listId = list.ListIdentifier();
        CallDrawHook(bridge, device, record.kernelId, listId, counter);
        std::uint32_t replacement = 0;
        if (QueryInstrumentationKernel(bridge, device, record.kernelId, static_cast<std::uint32_t>(listId),
                                       static_cast<std::uint32_t>(listId >> 32), static_cast<std::uint32_t>(counter),
                                       static_cast<std::uint32_t>(counter >> 32), replacement)) {
            auto* entry = reinterpret_cast<std::uint32_t*>(cache.descriptorArray->cpuAddress +
                                                           cache.descriptorIndex * kDescriptorBytes);
            entry[0] = (entry[0] & kLow6) | (replacement & ~kLow6);
        }
    }
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    if (flushOption == kMlFlushBeforeWalker) {
        EmitDcFlushTextureInvalidate(buffer);
    }
    const ReservedSpace walker = EmitComputeWalker(adapter, buffer, t.walker.data());
    std::uint32_t* dw = walker.Dwords();
    dw[1] = (dw[1] & ~kLow6) | (cache.descriptorIndex & kLow6);
    dw[3] = (dw[3] & kLow6) | (static_cast<std::uint32_t>(payload.gpuAddress) & ~kLow6);
    dw[7] = groups.x;
    dw[10] = groups.y;
    dw[12] = groups.z;
}

void RunMlKernel2(List& list, const MlKernelRecord& record, const MlKernelArgs<2>& args, MlThreadGroups groups)
{
    DispatchMlKernel(list, record, WriteMlKernelPayload(list, record, args), groups, 0);
}

void RunMlKernel2(List& list, const MlKernelRecord& record, const MlKernelArgs<2>& args)
{
    RunMlKernel2(list, record, args, GroupsOf(record));
}

void RunMlKernel4(List& list, const MlKernelRecord& record, const MlKernelArgs<4>& args)
{
    DispatchMlKernel(list, record, WriteMlKernelPayload(list, record, args), GroupsOf(record), 0);
}

void RunMlKernel6(List& list, const MlKernelRecord& record, const MlKernelArgs<6>& args, std::uint32_t flushOption)
{
    DispatchMlKernel(list, record, WriteMlKernelPayload(list, record, args), GroupsOf(record), flushOption);
}

void RunMlKernel1ByValue(List& list, const MlKernelRecord& record, std::uint64_t bufferValue)
{
    MlKernelArgs<1> args;
    args.Bind(bufferValue);
    args.SetScalars(record);
    DispatchMlKernel(list, record, WriteMlKernelPayload(list, record, args), GroupsOf(record), 0);
}

}  // namespace VANTO

// A built kernel made ready for dispatch: its code placed in a chunk of the device's kernel pool, its
// scratch space taken, the compiled kernel's packets copied and patched with their addresses and the
// URB split, and the kernel announced to an attached instrumentation tool.
#include "metacommands/MetaCommandKernels.h"

#include "commands/PacketTable.h"
#include "core/Exception.h"
#include "diagnostics/KernelNotification.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "metacommands/MetaCommandValidation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

namespace VANTO {

namespace {

constexpr std::uint32_t kSurfaceShift = 6;
constexpr std::uint32_t kCodeHeadroom = 512;   // the code chunk's bytes beyond the code
constexpr std::uint32_t kScratchFactor = 7;
constexpr std::uint32_t kMaxUrbEntries = 128;
constexpr std::uint32_t kUrbReservedEntries = 64;   // of 32 bytes: what the budget keeps back
constexpr std::int32_t kWideUrbFamily = 18;
constexpr std::uint32_t kWideUrbBudget = 0x54000;

// A chunk size from a 64-bit count; what a chunk cannot hold is E_OUTOFMEMORY.
std::uint32_t ChunkBytes(std::uint64_t bytes)
{
    if (bytes > std::numeric_limits<std::uint32_t>::max()) {
        Throw(E_OUTOFMEMORY);
    }
    return static_cast<std::uint32_t>(bytes);
}

void SetBits(std::uint32_t& word, unsigned high, unsigned low, std::uint32_t value)
{
    const std::uint32_t mask = (high == 31 ? ~0u : (1u << (high + 1)) - 1) & ~((1u << low) - 1);
    word = (word & ~mask) | ((value << low) & mask);
}

// The five words of the compiled kernel the tool takes, unread: at bytes 52, 56, 68, 76 and 80.
std::uint32_t InstrumentationWord(const CompiledKernelInfo& info, std::size_t offset)
{
    std::uint32_t word;
    std::memcpy(&word, reinterpret_cast<const std::byte*>(&info) + offset, sizeof word);
    return word;
}

void NotifyPreparedKernel(MetaCommand& m, const MlKernelRecord& record)
{
    const CompiledKernelInfo& info = record.compiledKernel.info;
    NotifyKernelCallback(m.device->GetAdapter().Instrumentation(), m.device, static_cast<std::uint32_t>(record.kernelId),
                         static_cast<std::uint32_t>(record.kernelId >> 32), InstrumentationWord(info, 52),
                         InstrumentationWord(info, 56), record.dispatchTemplate.walker[4] >> 30,
                         static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(info.kernelCode)), info.kernelSize,
                         InstrumentationWord(info, 68), InstrumentationWord(info, 76), InstrumentationWord(info, 80));
}

}  // namespace

void PrepareKernelDispatch(KernelDispatchTemplate& t, Device& device, const FrontEndKernelRecord& kernel)
{
    const CompiledKernelInfo& info = kernel.info;
    t.vfeState = {PacketOf(Packet::ComputeFrontEndState).header};
    t.vfeStateCopy = {PacketOf(Packet::ComputeFrontEndState).header};
    t.interfaceDescriptor = {};
    t.walker = {PacketOf(Packet::ComputeWalker).header};
    t.surfaceShift = kSurfaceShift;

    ChunkPool& pool = device.KernelPool();
    t.kernelChunk = pool.AcquireChunk(ChunkBytes(std::uint64_t{info.kernelSize} + kCodeHeadroom));
    // A destination that is not mapped or smaller than the code takes nothing.
    if (info.kernelSize != 0 && info.kernelCode != nullptr && t.kernelChunk.Cpu() != nullptr &&
        t.kernelChunk.size >= info.kernelSize) {
        std::memcpy(t.kernelChunk.Cpu(), info.kernelCode, info.kernelSize);
    }
    if (info.scratchSize != 0) {
        const AdapterHardwareInfo& hw = device.GetAdapter().HardwareInfo();
        const std::uint64_t scratch =
            std::uint64_t{info.scratchSize} * kScratchFactor * hw.scratchWord24 * hw.scratchWord26;
        t.scratchChunk = pool.AcquireChunk(ChunkBytes(scratch));
    }
    std::memcpy(t.vfeState.data(), info.stateTemplate, sizeof info.stateTemplate);
    std::memcpy(t.interfaceDescriptor.data(), info.interfaceDescriptor, sizeof info.interfaceDescriptor);
    std::memcpy(t.walker.data(), info.walkerTemplate, sizeof info.walkerTemplate);

    SetBits(t.vfeState[1], 31, 10, static_cast<std::uint32_t>(t.scratchChunk.gpuAddress) >> 10);
    t.vfeStateCopy = t.vfeState;
    SetBits(t.interfaceDescriptor[0], 31, 6, static_cast<std::uint32_t>(t.kernelChunk.gpuAddress) >> 6);
    SetBits(t.walker[2], 16, 0, info.constantDataSize);
    t.crossThreadRegisters = CrossThreadRegisters(info);
    t.payloadClearSize = info.constantDataSize;
}

std::uint32_t KernelUrbBudget(const MetaCommand& m)
{
    const Adapter& adapter = m.device->GetAdapter();
    const AdapterHardwareInfo& hw = adapter.HardwareInfo();
    std::uint32_t budget = ((m.PipelineSelect.configValue >> 1) & 0x7F) * 8192;
    if ((hw.featureF2 & 0x70000000) != 0 || (hw.featureF1 & (1u << 23)) != 0) {
        budget /= 2;
    } else if ((hw.featureF1 & (1u << 31)) != 0) {
        budget *= hw.sliceCount;
    } else if ((hw.featureF2 & (1u << 1)) != 0) {
        budget = (ProductFamilyOf(adapter) == kWideUrbFamily ? kWideUrbBudget : budget) * hw.sliceCount;
    }
    return budget;
}

void PrepareAndAnnounceKernels(MetaCommand& m, std::initializer_list<MlKernelRecord*> records)
{
    for (MlKernelRecord* record : records) {
        KernelDispatchTemplate& t = record->dispatchTemplate;
        PrepareKernelDispatch(t, *m.device, record->compiledKernel);
        const std::uint32_t entry = (record->compiledKernel.info.constantDataSize + 31) / 32;
        std::uint32_t entries = 1;
        if (entry != 0) {
            entries = std::clamp((KernelUrbBudget(m) / 32 - kUrbReservedEntries) / entry, 1u, kMaxUrbEntries);
        }
        SetBits(t.vfeState[3], 15, 8, entries);
        SetBits(t.vfeState[5], 15, 0, 0);
        SetBits(t.vfeState[5], 31, 16, entry);
        NotifyPreparedKernel(m, *record);
    }
}

}  // namespace VANTO

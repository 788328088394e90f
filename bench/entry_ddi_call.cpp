// The cost of one DDI call on the road every runtime call takes: the stdcall entry function, the entry
// body with its exception guard, the lookup of the handle's object, a trivial implementation. Beside
// each, in the same benchmark, the same implementation called directly through a function pointer:
// "vs_direct" is how many times the direct call's time the entry takes. Calls are timed in batches of
// a thousand, so the loop around them and the clock are not what is measured.
#include "commands/CommandList.h"
#include "entry/ddi/EntryBody.h"
#include "entry/ddi/TableCatalogue.h"
#include "platform/ddi/CommandListShapes.h"

#include "BaselineRatio.h"

#include <benchmark/benchmark.h>

namespace {

namespace ddi = platform::ddi;
namespace sh = platform::ddi::shape;
using benchratio::Ratio;

constexpr std::uint32_t kCallsPerBatch = 1000;

std::uint32_t drawn = 0;

void Draw(VANTO::CommandListRyl9&, std::uint32_t vertices, std::uint32_t instances, std::uint32_t, std::uint32_t)
{
    drawn += vertices * instances;
}

void CountFormat(VANTO::Device&, std::uint32_t format, std::uint32_t* support) { *support += format; }

void VANTO_STDCALL QueueNoOp(ddi::D3D12DDI_HCOMMANDQUEUE, std::uint32_t) {}

struct Objects {
    Objects()
    {
        listMemory[0] = listBytes;
        deviceMemory[0] = deviceBytes;
    }
    // The body only hands the objects on; they are never read here, so room for each stands in.
    alignas(VANTO::CommandListRyl9) unsigned char listBytes[sizeof(VANTO::CommandListRyl9)] = {};
    alignas(VANTO::Device) unsigned char deviceBytes[sizeof(VANTO::Device)] = {};
    void* listMemory[3] = {};
    void* deviceMemory[3] = {};
};

void Against(benchmark::State& state, auto&& entry, auto&& direct)
{
    benchratio::AgainstBaseline(state, kCallsPerBatch, entry, direct, Ratio::Cost, "vs_direct");
}

void BM_CommandListCallThroughEntry(benchmark::State& state)
{
    Objects objects;
    // Through a pointer the compiler cannot see through, as the runtime calls a table slot.
    ddi::Pfn<sh::DrawInstanced> volatile entry = VANTO::ddi::kEntry<sh::DrawInstanced, Draw>;
    void (*volatile impl)(VANTO::CommandListRyl9&, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) = Draw;
    ddi::D3D12DDI_HCOMMANDLIST handle{objects.listMemory};
    auto& list = *reinterpret_cast<VANTO::CommandListRyl9*>(objects.listBytes);
    Against(
        state, [&] { entry(handle, 3, 1, 0, 0); }, [&] { impl(list, 3, 1, 0, 0); });
    benchmark::DoNotOptimize(drawn);
}
BENCHMARK(BM_CommandListCallThroughEntry)->UseManualTime();

void BM_DeviceCallThroughEntry(benchmark::State& state)
{
    Objects objects;
    ddi::Pfn<sh::CheckFormatSupport> volatile entry = VANTO::ddi::kEntry<sh::CheckFormatSupport, CountFormat>;
    void (*volatile impl)(VANTO::Device&, std::uint32_t, std::uint32_t*) = CountFormat;
    ddi::D3D12DDI_HDEVICE handle{objects.deviceMemory};
    auto& device = *reinterpret_cast<VANTO::Device*>(objects.deviceBytes);
    std::uint32_t support = 0;
    Against(
        state, [&] { entry(handle, 28, &support); }, [&] { impl(device, 28, &support); });
    benchmark::DoNotOptimize(support);
}
BENCHMARK(BM_DeviceCallThroughEntry)->UseManualTime();

// A slot as the table holds it: the queue's no-op, which only checks its handle; beside it a stdcall
// function of the same shape that does nothing.
void BM_TableSlotNoOp(benchmark::State& state)
{
    Objects objects;
    auto entries = VANTO::ddi::TableEntries(VANTO::ddi::CommandQueueCatalogue(), VANTO::ddi::Layout::I0050B5C);
    auto volatile entry = reinterpret_cast<ddi::Pfn<sh::QueueNoOp>>(entries[6]);
    ddi::Pfn<sh::QueueNoOp> volatile empty = QueueNoOp;
    ddi::D3D12DDI_HCOMMANDQUEUE handle{objects.listMemory};
    Against(
        state, [&] { entry(handle, 0); }, [&] { empty(handle, 0); });
}
BENCHMARK(BM_TableSlotNoOp)->UseManualTime();

}  // namespace

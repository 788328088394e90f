// The cost of one DDI call on the road every runtime call takes: the stdcall entry function, the entry
// body with its exception guard, the lookup of the handle's object, a trivial implementation. Beside it
// the same implementation called directly, the floor.
#include "commands/CommandList.h"
#include "entry/ddi/EntryBody.h"
#include "entry/ddi/TableCatalogue.h"
#include "platform/ddi/CommandListShapes.h"

#include <benchmark/benchmark.h>

namespace {

namespace ddi = platform::ddi;
namespace sh = platform::ddi::shape;

std::uint32_t drawn = 0;

void Draw(VANTO::CommandListRyl9&, std::uint32_t vertices, std::uint32_t instances, std::uint32_t, std::uint32_t)
{
    drawn += vertices * instances;
}

void CountFormat(VANTO::Device&, std::uint32_t format, std::uint32_t* support) { *support += format; }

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

void BM_CommandListCallThroughEntry(benchmark::State& state)
{
    Objects objects;
    // Through a pointer the compiler cannot see through, as the runtime calls a table slot.
    ddi::Pfn<sh::DrawInstanced> volatile entry = VANTO::ddi::kEntry<sh::DrawInstanced, Draw>;
    ddi::D3D12DDI_HCOMMANDLIST handle{objects.listMemory};
    for (auto _ : state) {
        entry(handle, 3, 1, 0, 0);
    }
    benchmark::DoNotOptimize(drawn);
}
BENCHMARK(BM_CommandListCallThroughEntry);

void BM_DeviceCallThroughEntry(benchmark::State& state)
{
    Objects objects;
    ddi::Pfn<sh::CheckFormatSupport> volatile entry = VANTO::ddi::kEntry<sh::CheckFormatSupport, CountFormat>;
    ddi::D3D12DDI_HDEVICE handle{objects.deviceMemory};
    std::uint32_t support = 0;
    for (auto _ : state) {
        entry(handle, 28, &support);
    }
    benchmark::DoNotOptimize(support);
}
BENCHMARK(BM_DeviceCallThroughEntry);

// A slot as the table holds it: the bundle's close, which only checks its handle.
void BM_TableSlotNoOp(benchmark::State& state)
{
    Objects objects;
    auto entries = VANTO::ddi::TableEntries(VANTO::ddi::BundleCommandListCatalogue(), VANTO::ddi::Layout::I0050B5C);
    auto volatile entry = reinterpret_cast<ddi::Pfn<sh::CloseCommandList>>(entries[0]);
    ddi::D3D12DDI_HCOMMANDLIST handle{objects.listMemory};
    for (auto _ : state) {
        entry(handle);
    }
}
BENCHMARK(BM_TableSlotNoOp);

void BM_ImplementationCalledDirectly(benchmark::State& state)
{
    Objects objects;
    void (*volatile impl)(VANTO::CommandListRyl9&, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) = Draw;
    for (auto _ : state) {
        impl(*reinterpret_cast<VANTO::CommandListRyl9*>(objects.listBytes), 3, 1, 0, 0);
    }
    benchmark::DoNotOptimize(drawn);
}
BENCHMARK(BM_ImplementationCalledDirectly);

}  // namespace

// UAV clears on the recording hot path: the size calculator and the encoder of a clear of a
// 40,000-element buffer (three draws) and of a 2,048-slice array (one draw a slice), beside a memcpy
// of the bytes the encoder writes. Neither may allocate.
#include "blit/Blit.h"
#include "blit/BlitFieldWriters.h"
#include "resources/LayoutClient.h"

#include "AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace VANTO;
namespace F = SurfaceFields;

class BenchLayoutClient final : public LayoutClient {
public:
    std::uint32_t* GetCachePolicyForUsage(std::uint32_t* result, const void*, std::uint32_t) override
    {
        *result = 0x15;
        return result;
    }
    std::uint8_t QueryAddressTypeFlag(std::uint32_t, std::uint32_t, void*) override { return 1; }
};

SurfaceState TypedBuffer40000()
{
    SurfaceState s;
    InitNullSurfaceState(s);
    SetSurfaceField(s, F::Type, static_cast<std::uint32_t>(SurfaceType::Buffer));
    SetSurfaceFormat(s, 0x0D8);   // R32_FLOAT: no wide path
    SetSurfaceField(s, F::Pitch, 3);
    SetBufferSurfaceSize(s, 40000);
    SetSurfaceBaseAddress(s, 0x0000123400000040ull);
    return s;
}

SurfaceState Array2048()
{
    SurfaceState s;
    InitNullSurfaceState(s);
    SetSurfaceField(s, F::Type, static_cast<std::uint32_t>(SurfaceType::TwoD));
    SetSurfaceField(s, F::Array, 1);
    SetSurfaceFormat(s, 0x0C7);
    SetSurfaceField(s, F::TileMode, 3);
    SetSurfaceField(s, F::Width, 255);
    SetSurfaceField(s, F::Height, 255);
    SetSurfaceField(s, F::Pitch, 1023);
    SetSurfaceField(s, F::Depth, 2047);
    SetSurfaceField(s, F::ViewExtent, 2047);
    SetSurfaceBaseAddress(s, 0x0000123400000000ull);
    return s;
}

// The areas a command list would reserve for the block, in host memory.
struct Areas {
    explicit Areas(const CopySpaceBlock& b)
        : commands(b.stateCommandBytes + b.pixelCommandBytes + b.drawCommandBytes + b.tailCommandBytes),
          tables(b.bindingTableBytes), states(b.surfaceStateBytes), dynamic(b.dynamicStateBytes),
          vertices(b.vertexDataBytes), code(b.kernelCodeBytes)
    {
        const std::uint32_t pieceBytes[4] = {b.stateCommandBytes, b.pixelCommandBytes, b.drawCommandBytes,
                                             b.tailCommandBytes};
        std::byte* at = commands.data();
        for (unsigned i = 0; i < 4; ++i) {
            memory.commandPieces[i] = at;
            at += pieceBytes[i];
        }
        memory.surfaceStates = {states.data(), 0x1000};
        memory.bindingTables = {tables.data(), 0x100};
        memory.dynamicState = {dynamic.data(), 0x0000000100000000ull};
        memory.vertexData = {vertices.data(), 0x0000000200000000ull};
        memory.kernelCode = {code.data(), 0x0000000300000000ull};
        memory.kernelId = b.kernelId;
        total = commands.size() + tables.size() + states.size() + dynamic.size() + vertices.size() + code.size();
    }

    std::vector<std::byte> commands, tables, states, dynamic, vertices, code;
    BlitMemory memory;
    std::size_t total = 0;
};

CopySpaceBlock Size(const UavClearDescription& op)
{
    CopySpaceBlock block{};
    block.dispatchWidth = 2;
    CalcUavClearSize(op, block);
    return block;
}

void Report(benchmark::State& state, std::size_t bytes, std::size_t allocationsBefore)
{
    // Read before the counters are filled in: adding one allocates.
    const auto allocations = static_cast<double>(benchalloc::Allocations() - allocationsBefore);
    state.counters["allocations"] = benchmark::Counter(allocations, benchmark::Counter::kAvgIterations);
    state.counters["bytes_written"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void ClearUav(benchmark::State& state, const SurfaceState& view)
{
    UavClearDescription op;
    op.predicate = 1;
    op.postSyncAddress = 0x0000000400000000ull;
    op.rasterModeIndex = 5;
    op.surfaceState = &view;
    Areas areas(Size(op));
    BenchLayoutClient client;
    const std::uint32_t values[4] = {1, 2, 3, 4};
    EncodeUavClearUint(op, values, areas.memory, client);   // the process-wide values, once
    const std::size_t before = benchalloc::Allocations();
    for (auto _ : state) {
        CopySpaceBlock block{};
        block.dispatchWidth = 2;
        CalcUavClearSize(op, block);
        benchmark::DoNotOptimize(block);
        benchmark::DoNotOptimize(EncodeUavClearUint(op, values, areas.memory, client));
        benchmark::ClobberMemory();
    }
    Report(state, areas.total, before);
}

// The baseline: the same number of bytes copied with one memcpy.
void MemcpyOfTheSameBytes(benchmark::State& state, const SurfaceState& view)
{
    UavClearDescription op;
    op.surfaceState = &view;
    const CopySpaceBlock block = Size(op);
    const Areas areas(block);
    std::vector<std::byte> from(areas.total, std::byte{0x5A}), to(areas.total);
    const std::size_t before = benchalloc::Allocations();
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::ClobberMemory();
    }
    Report(state, areas.total, before);
}

void BM_UavClearBuffer40000(benchmark::State& state) { ClearUav(state, TypedBuffer40000()); }
void BM_MemcpyOfUavClearBuffer40000(benchmark::State& state) { MemcpyOfTheSameBytes(state, TypedBuffer40000()); }
void BM_UavClearArray2048(benchmark::State& state) { ClearUav(state, Array2048()); }
void BM_MemcpyOfUavClearArray2048(benchmark::State& state) { MemcpyOfTheSameBytes(state, Array2048()); }

BENCHMARK(BM_UavClearBuffer40000);
BENCHMARK(BM_MemcpyOfUavClearBuffer40000);
BENCHMARK(BM_UavClearArray2048);
BENCHMARK(BM_MemcpyOfUavClearArray2048);

}  // namespace

// Chunk acquire and return on a warm pool, as command lists do on their hot path: a reuse hit,
// a retire and a rewind. Once warm this must not allocate from the system.
#include "resources/memory/ChunkPool.h"

#include "AllocationCounter.h"

#include <benchmark/benchmark.h>

namespace {

using namespace VANTO;

// A pool whose free list holds chunks of the given sizes, as a reset allocator leaves it.
void Warm(ChunkPool& pool, std::initializer_list<std::uint32_t> sizes)
{
    std::uint64_t address = 0x10000;
    for (std::uint32_t size : sizes) {
        BufferChunk chunk;
        chunk.allocation = static_cast<std::uint32_t>(address >> 12);
        chunk.gpuAddress = address;
        chunk.size = size;
        address += size;
        pool.Retire(chunk);
    }
    pool.Rewind();
}

// One round outside the timing makes the retire node a kept node; then take, give back and rewind.
template <typename Take>
void Cycle(benchmark::State& state, MemoryPool& pool, Take take)
{
    BufferChunk chunk = take();
    pool.Retire(chunk);
    pool.Rewind();
    const std::size_t before = benchalloc::Allocations();
    for (auto _ : state) {
        chunk = take();
        benchmark::DoNotOptimize(chunk);
        pool.Retire(chunk);
        pool.Rewind();
    }
    state.counters["system_allocations"] =
        benchmark::Counter(static_cast<double>(benchalloc::Allocations() - before), benchmark::Counter::kAvgIterations);
}

void BM_AcquireRetireRewind(benchmark::State& state)
{
    ChunkPool pool(nullptr, PoolWindow::None, true, nullptr);
    Warm(pool, {0x10000});
    Cycle(state, pool, [&] { return pool.AcquireChunk(0x10000); });
}
BENCHMARK(BM_AcquireRetireRewind);

// Best fit over a free list of mixed sizes: the scan runs to the end when there is no exact match.
void BM_BestFitOverEightChunks(benchmark::State& state)
{
    ChunkPool pool(nullptr, PoolWindow::None, false, nullptr);
    Warm(pool, {0x2000, 0x40000, 0x8000, 0x20000, 0x4000, 0x10000, 0x80000, 0x1000});
    Cycle(state, pool, [&] { return pool.AcquireChunk(0x9000); });
}
BENCHMARK(BM_BestFitOverEightChunks);

// Host sub-allocations: the first round allocates, every later one reuses.
void BM_HostSuballocateRetireRewind(benchmark::State& state)
{
    MemoryPool pool(nullptr, false, nullptr);
    BufferChunk first = pool.Suballocate(256);
    pool.Retire(first);
    pool.Rewind();
    Cycle(state, pool, [&] { return pool.Suballocate(256); });
    pool.ReleaseAllHostChunks();
}
BENCHMARK(BM_HostSuballocateRetireRewind);

}  // namespace

// Throughput of the cache's hash functions and of compressing a typical kernel blob.
#include "shadercache/CityHash.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint8_t> PseudoRandomBytes(std::uint32_t size)
{
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 0x12345678u;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

void BM_CityHash64(benchmark::State& state)
{
    const auto bytes = PseudoRandomBytes(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(CityHash64(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CityHash64)->Arg(64)->Arg(1024)->Arg(1 << 20);

void BM_CityHashCrc256(benchmark::State& state)
{
    const auto bytes = PseudoRandomBytes(static_cast<std::uint32_t>(state.range(0)));
    std::uint64_t result[4];
    for (auto _ : state) {
        CityHashCrc256(bytes.data(), static_cast<std::uint32_t>(bytes.size()), result);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CityHashCrc256)->Arg(64)->Arg(1024)->Arg(1 << 20);

}  // namespace

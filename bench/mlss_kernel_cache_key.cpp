// The ML kernels' cache key over the 1,976 bytes of an LSTM description copy, against CityHash64 of
// those bytes alone: the cost of the key's header words and of gathering them with the key data.
#include "mlss/MlKernelCache.h"
#include "shadercache/CityHash.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t kKeyBytes = 1976;

std::vector<std::uint8_t> KeyData()
{
    std::vector<std::uint8_t> bytes(kKeyBytes);
    std::uint32_t x = 0x1976u;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

void BM_ComputeKernelCacheKey(benchmark::State& state)
{
    const std::vector<std::uint8_t> data = KeyData();
    auto entry = std::make_unique<VANTO::CompiledProgramRecord>();
    entry->keyBlock = {0x89ABCDEF, 0x01234567, 18486, 1270, data.data(), kKeyBytes};
    for (auto _ : state) {
        VANTO::ComputeKernelCacheKey(*entry);
        benchmark::DoNotOptimize(entry->request.primaryKey);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kKeyBytes);
}
BENCHMARK(BM_ComputeKernelCacheKey);

void BM_CityHash64OfTheKeyData(benchmark::State& state)
{
    const std::vector<std::uint8_t> data = KeyData();
    for (auto _ : state) {
        benchmark::DoNotOptimize(CityHash64(data.data(), kKeyBytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kKeyBytes);
}
BENCHMARK(BM_CityHash64OfTheKeyData);

}  // namespace

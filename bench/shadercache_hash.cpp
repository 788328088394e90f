// Throughput of the cache's hash functions and of compressing a typical kernel blob.
#include "shadercache/CityHash.h"
#include "shadercache/CompressedBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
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

// A compiled kernel as the cache stores it: 16-byte instructions from a small opcode set with varying
// register and immediate fields, and a constant block of small values at the end.
std::vector<std::uint8_t> KernelBlob()
{
    constexpr std::uint32_t kSize = 16 * 1024;
    std::vector<std::uint8_t> blob(kSize);
    std::uint32_t x = 0xC0FFEEu;
    auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    const std::uint8_t opcodes[] = {0x01, 0x40, 0x41, 0x5B, 0x31, 0x20};
    for (std::uint32_t at = 0; at + 16 <= kSize * 3 / 4; at += 16) {
        blob[at] = opcodes[next() >> 29 & 3];
        blob[at + 1] = 0x00;
        blob[at + 2] = static_cast<std::uint8_t>(next() >> 28);
        blob[at + 4] = static_cast<std::uint8_t>(0x20 + (next() >> 27));
        blob[at + 8] = static_cast<std::uint8_t>(0x20 + (next() >> 27));
        if (next() % 4 == 0) {
            std::uint32_t imm = next();
            std::memcpy(&blob[at + 12], &imm, 4);
        }
    }
    for (std::uint32_t at = kSize * 3 / 4; at < kSize; at += 4) {
        blob[at] = static_cast<std::uint8_t>(next() >> 26);
    }
    return blob;
}

void BM_CompressKernelBlob(benchmark::State& state)
{
    const auto blob = KernelBlob();
    float ratio = 0;
    for (auto _ : state) {
        ShaderCache::CompressedBuffer z(blob.data(), static_cast<std::uint32_t>(blob.size()), {});
        ratio = z.GetCompressionRatio();
        benchmark::DoNotOptimize(z.GetData());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(blob.size()));
    state.counters["ratio"] = ratio;
}
BENCHMARK(BM_CompressKernelBlob);

void BM_UncompressKernelBlob(benchmark::State& state)
{
    const auto blob = KernelBlob();
    const ShaderCache::CompressedBuffer z(blob.data(), static_cast<std::uint32_t>(blob.size()), {});
    for (auto _ : state) {
        ShaderCache::Buffer inflated = z.Uncompress();
        benchmark::DoNotOptimize(inflated.GetData());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(blob.size()));
}
BENCHMARK(BM_UncompressKernelBlob);

}  // namespace

// Throughput of the cache's hash functions, each beside a plain implementation of the published
// algorithm built with the same flags, and of compressing a typical kernel blob.
#include "shadercache/CityHash.h"
#include "shadercache/CompressedBuffer.h"

#include "BaselineRatio.h"
#include "CityHashBaseline.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kSizes[] = {64, 1024, 16 * 1024, 1024 * 1024};
constexpr std::uint32_t kLargest = 1024 * 1024;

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

// Every size is hashed by the project's function and by the baseline in alternating batches of about
// 64 KiB; "vs_baseline" is the baseline's time over the project's (above 1: the project is faster).
std::uint32_t CallsPerBatch(std::uint32_t size) { return size >= 65536 ? 1 : 65536 / size; }

// The two implementations agree on every length the benchmark uses and on all short ones, or the
// comparison would be of different work.
void RequireSameResults()
{
    const auto bytes = PseudoRandomBytes(kLargest);
    const char* s = reinterpret_cast<const char*>(bytes.data());
    auto check = [&](std::uint32_t length) {
        std::uint64_t ours[4];
        std::uint64_t theirs[4];
        CityHashCrc256(s, length, ours);
        baseline::CityHashCrc256(s, length, theirs);
        if (CityHash64(s, length) != baseline::CityHash64(s, length) ||
            CityHash32(s, length) != baseline::CityHash32(s, length) || std::memcmp(ours, theirs, sizeof ours) != 0) {
            std::fprintf(stderr, "the baseline and the project's hash differ at length %u\n", length);
            std::abort();
        }
    };
    for (std::uint32_t length = 0; length <= 1100; ++length) {
        check(length);
    }
    for (std::uint32_t length : kSizes) {
        check(length);
    }
}

template <typename Ours, typename Theirs>
void HashAgainstBaseline(benchmark::State& state, Ours ours, Theirs theirs)
{
    static const bool checked = (RequireSameResults(), true);
    (void)checked;
    const auto size = static_cast<std::uint32_t>(state.range(0));
    const auto bytes = PseudoRandomBytes(size);
    const char* s = reinterpret_cast<const char*>(bytes.data());
    benchratio::AgainstBaseline(
        state, CallsPerBatch(size), [&] { ours(s, size); }, [&] { theirs(s, size); }, benchratio::Ratio::Speed,
        "vs_baseline");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * CallsPerBatch(size) * size);
}

void BM_CityHash64(benchmark::State& state)
{
    HashAgainstBaseline(
        state, [](const char* s, std::uint32_t n) { benchmark::DoNotOptimize(CityHash64(s, n)); },
        [](const char* s, std::uint32_t n) { benchmark::DoNotOptimize(baseline::CityHash64(s, n)); });
}

void BM_CityHash32(benchmark::State& state)
{
    HashAgainstBaseline(
        state, [](const char* s, std::uint32_t n) { benchmark::DoNotOptimize(CityHash32(s, n)); },
        [](const char* s, std::uint32_t n) { benchmark::DoNotOptimize(baseline::CityHash32(s, n)); });
}

void BM_CityHashCrc256(benchmark::State& state)
{
    HashAgainstBaseline(
        state,
        [](const char* s, std::uint32_t n) {
            std::uint64_t result[4];
            CityHashCrc256(s, n, result);
            benchmark::DoNotOptimize(result);
        },
        [](const char* s, std::uint32_t n) {
            std::uint64_t result[4];
            baseline::CityHashCrc256(s, n, result);
            benchmark::DoNotOptimize(result);
        });
}

void HashSizes(benchmark::internal::Benchmark* b)
{
    for (std::uint32_t size : kSizes) {
        b->Arg(size);
    }
    b->UseManualTime();
}
BENCHMARK(BM_CityHash64)->Apply(HashSizes);
BENCHMARK(BM_CityHash32)->Apply(HashSizes);
BENCHMARK(BM_CityHashCrc256)->Apply(HashSizes);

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

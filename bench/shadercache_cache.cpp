// The file-backed cache's find (hit and miss), store and open, each beside the floor of a plain
// in-memory hash map holding the same 16 KiB blobs; and a store that must catch up with another
// writer's append, against one that need not.
#include "platform/windows/Paths.h"
#include "shadercache/ShaderCacheFileBacked.h"

#include "BenchRoot.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using ShaderCache::Buffer;
using ShaderCache::Key;
using ShaderCache::ShaderCacheFileBacked;

constexpr std::uint32_t kBlobSize = 16 * 1024;
constexpr std::uint32_t kFindEntries = 1000;
constexpr std::uint32_t kOpenEntries = 10000;
const ShaderCache::DeviceIdentifier kDevice(0x1A2B, 4, ShaderCache::PciBusAddress(0, 2, 0));

// Words from a small vocabulary, like compiled kernels: they compress to about half.
Buffer BlobOf(std::uint32_t seed)
{
    Buffer blob(kBlobSize);
    std::uint32_t x = seed * 2654435761u + 1;
    auto* words = reinterpret_cast<std::uint32_t*>(blob.GetData());
    for (std::uint32_t i = 0; i < kBlobSize / 4; ++i) {
        x = x * 1664525u + 1013904223u;
        words[i] = 0x20000000u | ((x >> 24) << 4) | (i & 7);
    }
    return blob;
}

Key KeyOf(std::uint32_t i)
{
    return Key(&i, sizeof(i));
}

std::unique_ptr<ShaderCacheFileBacked> OpenCacheIn(const std::u16string& folder)
{
    auto cache = std::make_unique<ShaderCacheFileBacked>(kDevice, 3, ShaderCache::ShaderCacheConfig{});
    if (!cache->Open(u"Bench", std::make_shared<const std::u16string>(folder))) {
        std::abort();
    }
    return cache;
}

std::unique_ptr<ShaderCacheFileBacked> FilledCache(const std::u16string& folder, std::uint32_t count)
{
    auto cache = OpenCacheIn(folder);
    // A rerun finds the records of the last one.
    for (std::uint32_t i = 0; i < count; ++i) {
        cache->Store(KeyOf(i), BlobOf(i)).get();
    }
    if (cache->GetEntryCount() != count) {
        std::abort();
    }
    return cache;
}

using BlobMap = std::unordered_map<Key, std::vector<std::uint8_t>, ShaderCache::KeyHasher, ShaderCache::KeyEqual>;

BlobMap FilledMap(std::uint32_t count)
{
    BlobMap map;
    for (std::uint32_t i = 0; i < count; ++i) {
        Buffer blob = BlobOf(i);
        map.emplace(KeyOf(i), std::vector<std::uint8_t>(blob.GetData(), blob.GetData() + blob.GetSize()));
    }
    return map;
}

void BM_CacheFind(benchmark::State& state)
{
    const bool hit = state.range(0) != 0;
    auto cache = FilledCache(u"C:\\find", kFindEntries);
    std::vector<Key> keys;
    for (std::uint32_t i = 0; i < kFindEntries; ++i) {
        keys.push_back(KeyOf(hit ? i : i + kFindEntries));
    }
    std::uint32_t i = 0;
    for (auto _ : state) {
        Buffer out;
        benchmark::DoNotOptimize(cache->Find(keys[i++ % kFindEntries], out));
        benchmark::DoNotOptimize(out.GetData());
    }
    state.SetLabel(hit ? "hit" : "miss");
}
BENCHMARK(BM_CacheFind)->Arg(1)->Arg(0);

void BM_MapFind(benchmark::State& state)
{
    const bool hit = state.range(0) != 0;
    BlobMap map = FilledMap(kFindEntries);
    std::vector<Key> keys;
    for (std::uint32_t i = 0; i < kFindEntries; ++i) {
        keys.push_back(KeyOf(hit ? i : i + kFindEntries));
    }
    std::uint32_t i = 0;
    for (auto _ : state) {
        // The same work as a find: look up and copy the bytes out.
        auto found = map.find(keys[i++ % kFindEntries]);
        std::vector<std::uint8_t> out;
        if (found != map.end()) {
            out = found->second;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(hit ? "hit" : "miss");
}
BENCHMARK(BM_MapFind)->Arg(1)->Arg(0);

// Each store is a new key: compressed, written and locked against other processes.
void BM_CacheStore(benchmark::State& state)
{
    static int run = 0;
    auto cache = OpenCacheIn(u"C:\\store" + std::u16string(1, static_cast<char16_t>(u'a' + run++ % 26)));
    std::vector<Buffer> blobs;
    for (std::uint32_t i = 0; i < 64; ++i) {
        blobs.push_back(BlobOf(i));
    }
    std::uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache->Store(KeyOf(i), blobs[i % blobs.size()]).get());
        ++i;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlobSize);
}
BENCHMARK(BM_CacheStore)->Iterations(3000);

void BM_MapStore(benchmark::State& state)
{
    BlobMap map;
    std::vector<Buffer> blobs;
    for (std::uint32_t i = 0; i < 64; ++i) {
        blobs.push_back(BlobOf(i));
    }
    std::uint32_t i = 0;
    for (auto _ : state) {
        const Buffer& blob = blobs[i % blobs.size()];
        map.emplace(KeyOf(i), std::vector<std::uint8_t>(blob.GetData(), blob.GetData() + blob.GetSize()));
        ++i;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlobSize);
}
BENCHMARK(BM_MapStore)->Iterations(3000);

// A store while another process appends to the same file between this object's stores, so each store
// first catches up with what the other wrote: into a file of about 32 MiB, timed against a store into
// the same file that nobody else wrote to (the ratio counter; close to 1 when catching up reads only
// the appended record, not the whole file).
void BM_CacheStoreContended(benchmark::State& state)
{
    constexpr std::uint32_t kFilled = 4000;  // records of about 8 KiB in the file
    static const bool filled = [] {
        FilledCache(u"C:\\contended", kFilled).reset();
        return true;
    }();
    benchmark::DoNotOptimize(filled);
    auto cache = OpenCacheIn(u"C:\\contended");
    auto other = OpenCacheIn(u"C:\\contended");  // its own handle and lock, like another process
    std::vector<Buffer> blobs;
    for (std::uint32_t i = 0; i < 64; ++i) {
        blobs.push_back(BlobOf(i));
    }
    static std::uint32_t next = kFilled;
    double contended = 0;
    double uncontended = 0;
    for (auto _ : state) {
        const std::uint32_t i = next;
        next += 3;
        auto timed = [&](std::uint32_t key) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(cache->Store(KeyOf(key), blobs[key % blobs.size()]).get());
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        uncontended += timed(i);
        other->Store(KeyOf(i + 1), blobs[(i + 1) % blobs.size()]).get();
        const double seconds = timed(i + 2);
        contended += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["ratio_to_uncontended"] = uncontended > 0 ? contended / uncontended : 0;
    state.counters["file_mib"] = static_cast<double>(cache->GetFileBytesUsed()) / (1 << 20);
}
BENCHMARK(BM_CacheStoreContended)->UseManualTime()->Iterations(500);

// Reading a file of 10,000 records back: one read, then every record decompressed and checksummed.
void BM_CacheOpen(benchmark::State& state)
{
    FilledCache(u"C:\\open", kOpenEntries).reset();
    for (auto _ : state) {
        auto cache = OpenCacheIn(u"C:\\open");
        if (cache->GetEntryCount() != kOpenEntries) {
            state.SkipWithError("records missing");
        }
        state.PauseTiming();
        cache.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CacheOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MapOpen(benchmark::State& state)
{
    std::vector<Buffer> blobs;
    for (std::uint32_t i = 0; i < kOpenEntries; ++i) {
        blobs.push_back(BlobOf(i));
    }
    for (auto _ : state) {
        BlobMap map;
        for (std::uint32_t i = 0; i < kOpenEntries; ++i) {
            map.emplace(KeyOf(i), std::vector<std::uint8_t>(blobs[i].GetData(), blobs[i].GetData() + kBlobSize));
        }
        benchmark::DoNotOptimize(map.size());
        state.PauseTiming();
        map.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MapOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The file-backed cache's find (hit and miss), store and open, each beside a plain in-memory hash map
// holding the same 16 KiB blobs that does the same work but for the file: a store compresses and
// checksums the blob, an open inflates and checksums every record. Each pair is timed in the same
// benchmark; "vs_map" is how many times the map's time the cache takes (the file, its lock and the
// record bookkeeping). And a store that must catch up with another writer's append, against one that
// need not.
#include "platform/windows/Paths.h"
#include "shadercache/CompressedBuffer.h"
#include "shadercache/HashDwords64.h"
#include "shadercache/ShaderCacheFileBacked.h"

#include "BaselineRatio.h"
#include "BenchRoot.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <atomic>
#include <chrono>
#include <unordered_map>
#include <vector>

namespace {

using benchratio::Ratio;
using ShaderCache::Buffer;
using ShaderCache::CompressedBuffer;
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

using BlobMap = std::unordered_map<Key, Buffer, ShaderCache::KeyHasher, ShaderCache::KeyEqual>;

BlobMap FilledMap(std::uint32_t count)
{
    BlobMap map;
    for (std::uint32_t i = 0; i < count; ++i) {
        map.emplace(KeyOf(i), BlobOf(i));
    }
    return map;
}

// What reading a record costs without the file: the blob inflated and checksummed.
Buffer Inflated(const CompressedBuffer& record, std::uint64_t checksum)
{
    Buffer blob = record.Uncompress();
    if (HashDwords64(blob.GetData(), blob.GetSize() / 4) != checksum) {
        std::abort();
    }
    return blob;
}

void BM_CacheFind(benchmark::State& state)
{
    const bool hit = state.range(0) != 0;
    auto cache = FilledCache(u"C:\\find", kFindEntries);
    BlobMap map = FilledMap(kFindEntries);
    std::vector<Key> keys;
    for (std::uint32_t i = 0; i < kFindEntries; ++i) {
        keys.push_back(KeyOf(hit ? i : i + kFindEntries));
    }
    std::uint32_t i = 0;
    std::uint32_t j = 0;
    benchratio::AgainstBaseline(
        state, 100,
        [&] {
            Buffer out;
            benchmark::DoNotOptimize(cache->Find(keys[i++ % kFindEntries], out));
            benchmark::DoNotOptimize(out.GetData());
        },
        [&] {
            // The same work as a find: look up and copy the bytes out.
            Buffer out;
            auto found = map.find(keys[j++ % kFindEntries]);
            if (found != map.end()) {
                out = found->second;
            }
            benchmark::DoNotOptimize(out.GetData());
        },
        Ratio::Cost, "vs_map");
    state.SetLabel(hit ? "hit" : "miss");
}
BENCHMARK(BM_CacheFind)->Arg(1)->Arg(0)->UseManualTime();

// Each store is a key never stored before in this program: compressed, checksummed, written and locked
// against other processes. The map compresses and checksums it too, and keeps the compressed record.
void BM_CacheStore(benchmark::State& state)
{
    static std::atomic<std::uint32_t> nextKey{1u << 20};
    static std::atomic<int> run{0};
    const std::string folder = "C:\\store" + std::to_string(run++);
    auto cache = OpenCacheIn(std::u16string(folder.begin(), folder.end()));
    std::vector<Buffer> blobs;
    for (std::uint32_t i = 0; i < 64; ++i) {
        blobs.push_back(BlobOf(i));
    }
    std::unordered_map<Key, std::pair<CompressedBuffer, std::uint64_t>, ShaderCache::KeyHasher,
                       ShaderCache::KeyEqual>
        map;
    std::uint32_t stored = 0;
    std::uint32_t refused = 0;
    benchratio::AgainstBaseline(
        state, 1,
        [&] {
            const std::uint32_t key = nextKey++;
            refused += cache->Store(KeyOf(key), blobs[key % blobs.size()]).get() ? 0 : 1;
        },
        [&] {
            const std::uint32_t key = stored++;
            const Buffer& blob = blobs[key % blobs.size()];
            const std::uint64_t checksum = HashDwords64(blob.GetData(), blob.GetSize() / 4);
            map.try_emplace(KeyOf(key), CompressedBuffer(blob.GetData(), blob.GetSize(), {}), checksum);
        },
        Ratio::Cost, "vs_map");
    if (refused != 0) {
        state.SkipWithError("the cache refused a store of a new key");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlobSize);
}
BENCHMARK(BM_CacheStore)->Iterations(3000)->UseManualTime();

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

// Reading a file of 10,000 records back: one read, then every record inflated and checksummed. The map
// inflates and checksums the same records, held compressed in memory.
void BM_CacheOpen(benchmark::State& state)
{
    FilledCache(u"C:\\open", kOpenEntries).reset();
    std::vector<std::pair<CompressedBuffer, std::uint64_t>> records;
    for (std::uint32_t i = 0; i < kOpenEntries; ++i) {
        const Buffer blob = BlobOf(i);
        records.emplace_back(CompressedBuffer(blob.GetData(), blob.GetSize(), {}),
                             HashDwords64(blob.GetData(), blob.GetSize() / 4));
    }
    std::unique_ptr<ShaderCacheFileBacked> cache;
    BlobMap map;
    benchratio::AgainstBaseline(
        state, 1,
        [&] {
            cache = OpenCacheIn(u"C:\\open");
            if (cache->GetEntryCount() != kOpenEntries) {
                std::abort();
            }
        },
        [&] {
            map.clear();
            for (std::uint32_t i = 0; i < kOpenEntries; ++i) {
                map.emplace(KeyOf(i), Inflated(records[i].first, records[i].second));
            }
            benchmark::DoNotOptimize(map.size());
        },
        Ratio::Cost, "vs_map", [&] { cache.reset(); });
}
BENCHMARK(BM_CacheOpen)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

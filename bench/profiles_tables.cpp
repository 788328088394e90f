// The profile's per-shader tables are probed once per pixel or compute shader created: a 16-byte key
// looked up in the replacement table and in the forced-SIMD table (hits and misses, tables of 10 and
// 10,000 keys, on 1 and 8 threads at once), each against Hash32Len13to24 of the same key alone on the
// same threads. The kind-3 applier runs once per adapter open: over 2,000 entries, against one plain
// pass over those entries.
#include "pipeline/ShaderOverrides.h"
#include "profiles/ProfileSettingAppliers.h"
#include "shadercache/CityHash.h"

#include "BaselineRatio.h"
#include "ParallelLanes.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using VANTO::ShaderHash128;

constexpr std::uint32_t kProbesPerLane = 4096;

ShaderHash128 KeyOf(std::uint32_t n, std::uint32_t salt)
{
    ShaderHash128 key;
    const std::uint64_t words[2] = {0x9E3779B97F4A7C15ull * (n + 1) ^ salt, 0xC2B2AE3D27D4EB4Full * (n + 7)};
    std::memcpy(key.bytes.data(), words, sizeof words);
    return key;
}

struct Tables {
    VANTO::ShaderReplacementTable replacements;
    VANTO::ShaderSimdOverrideTable simd;
    std::vector<ShaderHash128> probes;   // hits: keys of the tables; misses: keys of none
};

std::unique_ptr<Tables> MakeTables(std::uint32_t keys, bool hits)
{
    auto t = std::make_unique<Tables>();
    for (std::uint32_t n = 0; n < keys; ++n) {
        t->replacements.replacements.emplace(KeyOf(n, 0), VANTO::ShaderReplacementRecord{"bench", 0x1000 + n});
        t->simd.Insert(KeyOf(n, 0), 16);
    }
    t->replacements.enabled = t->simd.enabled = true;
    for (std::uint32_t i = 0; i < kProbesPerLane; ++i) {
        t->probes.push_back(KeyOf(i % keys, hits ? 0 : 0xABCDu));
    }
    return t;
}

// Args: keys, hit (1) or miss (0), threads; table 0 replacements, 1 forced SIMD.
void Lookups(benchmark::State& state, int table)
{
    const auto keys = static_cast<std::uint32_t>(state.range(0));
    const bool hits = state.range(1) != 0;
    const auto threads = static_cast<std::uint32_t>(state.range(2));
    const std::unique_ptr<Tables> t = MakeTables(keys, hits);
    benchlanes::ParallelLanes lanes(threads);
    std::vector<std::uint64_t> sinks(threads * 16);   // a cache line apart
    const std::function<void(std::uint32_t)> lookups = [&](std::uint32_t lane) {
        std::uint64_t found = 0;
        for (const ShaderHash128& key : t->probes) {
            if (table == 0) {
                const std::uint32_t* code = nullptr;
                found += VANTO::FindShaderReplacement(t->replacements, key, code) ? 1 : 0;
            } else {
                std::uint32_t width = 0;
                found += VANTO::FindForcedSimd(t->simd, key, width) ? width : 0;
            }
        }
        sinks[lane * 16] += found;
    };
    const std::function<void(std::uint32_t)> hashes = [&](std::uint32_t lane) {
        std::uint64_t sum = 0;
        for (const ShaderHash128& key : t->probes) {
            sum += Hash32Len13to24(key.bytes.data(), 16);
        }
        sinks[lane * 16] += sum;
    };
    benchratio::AgainstBaseline(
        state, 1, [&] { lanes.Run(lookups); }, [&] { lanes.Run(hashes); }, benchratio::Ratio::Cost,
        "lookup_over_hash");
    benchmark::DoNotOptimize(sinks.data());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kProbesPerLane * threads);
}

void BM_ReplacementLookup(benchmark::State& state) { Lookups(state, 0); }
void BM_ForcedSimdLookup(benchmark::State& state) { Lookups(state, 1); }

void LookupArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"keys", "hit", "threads"});
    for (int keys : {10, 10000}) {
        for (int hit : {1, 0}) {
            for (int threads : {1, 8}) {
                b->Args({keys, hit, threads});
            }
        }
    }
    b->UseManualTime();
}
BENCHMARK(BM_ReplacementLookup)->Apply(LookupArgs);
BENCHMARK(BM_ForcedSimdLookup)->Apply(LookupArgs);

// 2,000 entries naming applied kind-3 settings, from the end of the declarations backwards, so each
// setting's scan runs deep into the list; against one pass that reads every entry once.
void BM_KindThreeApplier(benchmark::State& state)
{
    const auto settings = VANTO::KindThreeSettings();
    std::vector<VANTO::ProfileParamEntry> entries;
    for (auto it = settings.rbegin(); it != settings.rend() && entries.size() < 2000; ++it) {
        entries.push_back({it->nameHash, entries.size() & 1u});
    }
    std::array<std::uint32_t, 80> words{};
    std::uint64_t plain = 0;
    benchratio::AgainstBaseline(
        state, 1,
        [&] {
            VANTO::ApplySettingList(settings, entries, [&](unsigned bit, bool on) {
                words[bit / 32] = on ? words[bit / 32] | (1u << (bit % 32)) : words[bit / 32] & ~(1u << (bit % 32));
            });
            benchmark::DoNotOptimize(words.data());
        },
        [&] {
            for (const VANTO::ProfileParamEntry& entry : entries) {
                plain += entry.nameHash ^ entry.value;
            }
            benchmark::DoNotOptimize(plain);
        },
        benchratio::Ratio::Cost, "applier_over_pass");
}
BENCHMARK(BM_KindThreeApplier)->UseManualTime();

}  // namespace

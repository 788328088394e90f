/*
 * Times a loop that only keeps one constant alive, so it shows bare loop overhead.
 */
#include "core/Exception.h"
#include <benchmark/benchmark.h>
static void BM_Nothing(benchmark::State& s) { for (auto _ : s) benchmark::DoNotOptimize(VANTO::S_OK); }
BENCHMARK(BM_Nothing);

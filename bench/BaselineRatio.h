// Times a subject against its baseline in the same benchmark: batches of the two alternate, each batch
// timed on its own, so that both see the same machine (its load, clock and caches) while the benchmark
// runs. The benchmark's time is the subject's (register it with UseManualTime()); the ratio of the
// median batches is reported as a counter. Medians, because on a shared machine a batch that was
// preempted is an outlier of one side only.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace benchratio {

enum class Ratio {
    Speed,   // baseline time / subject time: above 1 the subject is faster
    Cost,    // subject time / baseline time: how many times the baseline's time the subject takes
};

inline double Median(std::vector<double>& values)
{
    if (values.empty()) {
        return 0;
    }
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

inline void Nothing() {}

// One iteration is one batch of the subject and one of the baseline, in alternating order; each batch
// calls its function `calls` times, and `between` runs untimed after each pair. `counter` names the ratio.
template <typename Subject, typename Baseline, typename Between = void (*)()>
void AgainstBaseline(benchmark::State& state, std::uint32_t calls, Subject&& subject, Baseline&& baseline,
                     Ratio ratio, const std::string& counter, Between&& between = Nothing)
{
    using Clock = std::chrono::steady_clock;
    auto timed = [calls](auto& fn) {
        const Clock::time_point start = Clock::now();
        for (std::uint32_t i = 0; i < calls; ++i) {
            fn();
        }
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    // A first pass of each warms caches and branch predictors.
    timed(subject);
    timed(baseline);
    std::vector<double> subjectTimes;
    std::vector<double> baselineTimes;
    subjectTimes.reserve(1u << 16);
    baselineTimes.reserve(1u << 16);
    bool subjectFirst = true;
    for (auto _ : state) {
        double s = 0;
        double b = 0;
        if (subjectFirst) {
            s = timed(subject);
            b = timed(baseline);
        } else {
            b = timed(baseline);
            s = timed(subject);
        }
        subjectFirst = !subjectFirst;
        between();
        state.SetIterationTime(s);
        if (subjectTimes.size() < subjectTimes.capacity()) {
            subjectTimes.push_back(s);
            baselineTimes.push_back(b);
        }
    }
    const double s = Median(subjectTimes);
    const double b = Median(baselineTimes);
    if (s > 0 && b > 0) {
        state.counters[counter] = ratio == Ratio::Speed ? b / s : s / b;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * calls);
}

}  // namespace benchratio

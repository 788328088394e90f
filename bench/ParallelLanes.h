// Work on several threads at once, each on a lane of its own, timed against one thread doing one lane's
// share alone, in the same benchmark: batches of the two alternate, and the speed-up is the threads'
// throughput over the single thread's (from the median batches, since a loaded machine preempts some).
// "speedup_best" takes the fastest batch of each instead: the one other work on the machine disturbed
// least. The machine's processor count and load average are reported beside it, and "on_cpu": the share of
// each batch the threads spent running (their CPU time over the batch's wall time, averaged). Below 1,
// other work on the machine kept them waiting for a core; "cpu_ratio" is their CPU time per batch over
// the single thread's, which is above 1 where the threads slow each other down (shared cache lines,
// locks). Where they lost their core is told apart per lane and batch: "blocked", the times a thread
// gave it up to wait (a lock held elsewhere, a sleep); "preempted", the times the system took it away.
#pragma once

#include "BaselineRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <sys/resource.h>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace benchlanes {

// A thread's context switches so far: those it made waiting, and those forced on it.
struct Switches {
    long blocked = 0;
    long preempted = 0;
};

inline Switches ThreadSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_nvcsw, usage.ru_nivcsw};
}

inline double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class ParallelLanes {
public:
    explicit ParallelLanes(std::uint32_t count)
    {
        for (std::uint32_t lane = 0; lane < count; ++lane) {
            threads_.emplace_back([this, lane] { Serve(lane); });
        }
    }
    ~ParallelLanes()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        start_.notify_all();
        for (std::thread& t : threads_) {
            t.join();
        }
    }
    ParallelLanes(const ParallelLanes&) = delete;
    ParallelLanes& operator=(const ParallelLanes&) = delete;

    std::uint32_t Count() const { return static_cast<std::uint32_t>(threads_.size()); }
    // The threads' CPU seconds in the last Run, summed.
    double LastCpuSeconds() const { return cpuSeconds_; }
    // The threads' context switches in every Run so far, summed.
    Switches TotalSwitches() const { return switches_; }

    // Runs work(lane) on the threads of the first `lanes` lanes (all unless told) at once; the seconds
    // from the start to the last finish.
    double Run(const std::function<void(std::uint32_t)>& work, std::uint32_t lanes = ~0u)
    {
        using Clock = std::chrono::steady_clock;
        std::unique_lock lock(mutex_);
        work_ = &work;
        running_ = std::min(lanes, Count());
        busy_ = running_;
        cpuSeconds_ = 0;
        ++generation_;
        const Clock::time_point start = Clock::now();
        start_.notify_all();
        done_.wait(lock, [this] { return busy_ == 0; });
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    void Serve(std::uint32_t lane)
    {
        std::uint64_t seen = 0;
        for (;;) {
            const std::function<void(std::uint32_t)>* work = nullptr;
            {
                std::unique_lock lock(mutex_);
                start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
                if (stopping_) {
                    return;
                }
                seen = generation_;
                if (lane >= running_) {
                    continue;
                }
                work = work_;
            }
            const Switches before = ThreadSwitches();
            const double cpuStart = ThreadCpuSeconds();
            (*work)(lane);
            const double cpu = ThreadCpuSeconds() - cpuStart;
            const Switches after = ThreadSwitches();
            std::lock_guard lock(mutex_);
            cpuSeconds_ += cpu;
            switches_.blocked += after.blocked - before.blocked;
            switches_.preempted += after.preempted - before.preempted;
            if (--busy_ == 0) {
                done_.notify_one();
            }
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    const std::function<void(std::uint32_t)>* work_ = nullptr;
    std::uint32_t running_ = 0;
    std::uint32_t busy_ = 0;
    std::uint64_t generation_ = 0;
    double cpuSeconds_ = 0;
    Switches switches_;
    bool stopping_ = false;
};

// Each iteration: `perBatch` calls of cycle(0) on lane 0's thread alone, then `perBatch` calls of
// cycle(lane) on every lane at once (the order alternating); the one thread is a thread of the lanes,
// so that both see the same memory (what the benchmark's thread frees between batches, for one).
// Between batches `between()` runs untimed.
inline void AgainstOneThread(benchmark::State& state, ParallelLanes& lanes, std::uint32_t perBatch,
                             const std::function<void(std::uint32_t)>& cycle,
                             const std::function<void()>& between = [] {})
{
    const std::function<void(std::uint32_t)> batch = [&](std::uint32_t lane) {
        for (std::uint32_t i = 0; i < perBatch; ++i) {
            cycle(lane);
        }
    };
    std::vector<double> aloneCpu;
    auto alone = [&] {
        const double seconds = lanes.Run(batch, 1);
        aloneCpu.push_back(lanes.LastCpuSeconds());
        return seconds;
    };
    double load[3] = {};
    const bool loadKnown = getloadavg(load, 3) > 0;
    std::vector<double> aloneTimes;
    std::vector<double> laneTimes;
    std::vector<double> laneCpu;
    bool aloneFirst = true;
    const Switches switchesBefore = lanes.TotalSwitches();
    for (auto _ : state) {
        double a = 0;
        double l = 0;
        if (aloneFirst) {
            a = alone();
            between();
            l = lanes.Run(batch);
        } else {
            l = lanes.Run(batch);
            between();
            a = alone();
        }
        between();
        aloneFirst = !aloneFirst;
        state.SetIterationTime(l);
        aloneTimes.push_back(a);
        laneTimes.push_back(l);
        laneCpu.push_back(lanes.LastCpuSeconds() / lanes.Count());
    }
    if (!aloneTimes.empty()) {
        state.counters["speedup_best"] = lanes.Count() * *std::min_element(aloneTimes.begin(), aloneTimes.end()) /
                                         *std::min_element(laneTimes.begin(), laneTimes.end());
    }
    const double a = benchratio::Median(aloneTimes);
    const double l = benchratio::Median(laneTimes);
    if (a > 0 && l > 0) {
        state.counters["speedup"] = lanes.Count() * a / l;
        const double cpu = benchratio::Median(laneCpu);
        state.counters["on_cpu"] = cpu / l;
        const double single = benchratio::Median(aloneCpu);
        if (single > 0) {
            state.counters["cpu_ratio"] = cpu / single;
        }
    }
    // Per lane and batch, the single thread's batches counted with the others.
    const double laneBatches = static_cast<double>(state.iterations()) * (lanes.Count() + 1);
    if (laneBatches > 0) {
        const Switches switches = lanes.TotalSwitches();
        state.counters["blocked"] = static_cast<double>(switches.blocked - switchesBefore.blocked) / laneBatches;
        state.counters["preempted"] = static_cast<double>(switches.preempted - switchesBefore.preempted) / laneBatches;
    }
    state.counters["cores"] = std::thread::hardware_concurrency();
    if (loadKnown) {
        state.counters["load"] = load[0];
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * perBatch * lanes.Count());
}

}  // namespace benchlanes

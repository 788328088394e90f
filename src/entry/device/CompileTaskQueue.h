// The device's queue of background compile work: a normal and a priority deque of tasks under one
// mutex, each with its sequence counter. Pushing, withdrawing and popping are the queue's; what a task
// does and when the runtime is asked to run it are pipeline compilation's (BackgroundCompilation.h).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>

namespace VANTO {

using CompileTaskFunction = void (*)(void* argument);

// One queued unit of work: the function that runs it, the one that runs in its place when the runtime
// cancels it, and their argument, which whichever of the two runs owns from then on.
struct CompileTask {
    std::uint64_t sequence = 0;
    void* argument = nullptr;
    CompileTaskFunction cancel = nullptr;
    CompileTaskFunction run = nullptr;
};

class CompileTaskQueue {
public:
    enum Index : unsigned { kNormal = 0, kPriority = 1 };
    static constexpr std::uint64_t kPriorityStart = 0x8000000000000000ull;

    CompileTaskQueue() = default;
    // Tasks still queued are cancelled, so their arguments and the references they hold go.
    ~CompileTaskQueue();
    CompileTaskQueue(const CompileTaskQueue&) = delete;
    CompileTaskQueue& operator=(const CompileTaskQueue&) = delete;

    // Stamps the task with its queue's next sequence and appends it; returns the stamp.
    std::uint64_t Push(Index index, CompileTaskFunction run, CompileTaskFunction cancel, void* argument);
    // Removes the task of that stamp when it is still queued: false when a pop took it first.
    bool Withdraw(Index index, std::uint64_t sequence);
    // The oldest priority task, else the oldest normal one; false when both queues are empty.
    bool Pop(CompileTask& task);
    std::size_t Size() const;

private:
    mutable std::mutex mutex_;
    std::array<std::deque<CompileTask>, 2> queues_;
    std::array<std::uint64_t, 2> sequences_{0, kPriorityStart};
};

}  // namespace VANTO

/*
 * Keeps compile tasks in two deques under one mutex. Push stamps and appends, Withdraw finds a
 * task by its stamp, and Pop serves the priority deque first. The destructor drains both through
 * Pop.
 */
#include "entry/device/CompileTaskQueue.h"

#include <algorithm>

namespace VANTO {

CompileTaskQueue::~CompileTaskQueue()
{
    CompileTask task;
    while (Pop(task)) {
        if (task.cancel != nullptr) {
            // Runs with the mutex free, since Pop has already released it.
            task.cancel(task.argument);
        }
    }
}

std::uint64_t CompileTaskQueue::Push(Index index, CompileTaskFunction run, CompileTaskFunction cancel, void* argument)
{
    std::lock_guard lock(mutex_);
    // Stamping and appending under one lock keeps each deque sorted. The first normal stamp is 1,
    // the first priority stamp 0x8000000000000001.
    const std::uint64_t sequence = ++sequences_[index];
    queues_[index].push_back(CompileTask{sequence, argument, cancel, run});
    return sequence;
}

bool CompileTaskQueue::Withdraw(Index index, std::uint64_t sequence)
{
    std::lock_guard lock(mutex_);
    auto& queue = queues_[index];
    // Records of one queue keep their stamp order, so a refused record is found by its stamp even when
    // a callback popped others around it meanwhile.
    const auto it = std::lower_bound(queue.begin(), queue.end(), sequence,
                                     [](const CompileTask& task, std::uint64_t s) { return task.sequence < s; });
    // The search yields the first stamp not below the one sought: with 5 already popped and 6
    // waiting, it lands on 6, which must stay.
    if (it == queue.end() || it->sequence != sequence) {
        return false;
    }
    queue.erase(it);
    return true;
}

bool CompileTaskQueue::Pop(CompileTask& task)
{
    std::lock_guard lock(mutex_);
    for (auto& queue : {&queues_[kPriority], &queues_[kNormal]}) {
        if (!queue->empty()) {
            task = queue->front();
            queue->pop_front();
            return true;
        }
    }
    return false;
}

std::size_t CompileTaskQueue::Size() const
{
    std::lock_guard lock(mutex_);
    return queues_[kNormal].size() + queues_[kPriority].size();
}

}  // namespace VANTO

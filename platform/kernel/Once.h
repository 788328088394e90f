// One-time initialisation (InitOnceExecuteOnce). Unlike std::call_once, the initialiser reports
// success: a run that returns false leaves the flag unset and a later call tries again. Callers
// that arrive while a run is in progress wait for it. (A function-local static serves where the
// initialiser cannot fail.)
#pragma once

#include <atomic>
#include <mutex>

namespace platform {

class OnceFlag {
public:
    bool Done() const { return done_.load(std::memory_order_acquire); }

private:
    template <typename Fn>
    friend bool RunOnce(OnceFlag& flag, Fn&& init);

    std::mutex mutex_;
    std::atomic<bool> done_{false};
};

// True once init has returned true, in this call or an earlier one.
template <typename Fn>
bool RunOnce(OnceFlag& flag, Fn&& init)
{
    if (flag.Done()) {
        return true;
    }
    std::lock_guard lock(flag.mutex_);
    if (!flag.done_.load(std::memory_order_relaxed) && init()) {
        flag.done_.store(true, std::memory_order_release);
    }
    return flag.done_.load(std::memory_order_relaxed);
}

}  // namespace platform

// The slim reader-writer lock the driver keeps its program maps under, over std::shared_mutex. It is
// also a standard shared lockable, so std::shared_lock and std::unique_lock work with it. Like the
// Windows lock it is not recursive.
#pragma once

#include <shared_mutex>

namespace platform {

class ReaderWriterLock {
public:
    void LockExclusive() { mutex_.lock(); }
    bool TryLockExclusive() { return mutex_.try_lock(); }
    void UnlockExclusive() { mutex_.unlock(); }
    void LockShared() { mutex_.lock_shared(); }
    bool TryLockShared() { return mutex_.try_lock_shared(); }
    void UnlockShared() { mutex_.unlock_shared(); }

    void lock() { LockExclusive(); }
    bool try_lock() { return TryLockExclusive(); }
    void unlock() { UnlockExclusive(); }
    void lock_shared() { LockShared(); }
    bool try_lock_shared() { return TryLockShared(); }
    void unlock_shared() { UnlockShared(); }

private:
    std::shared_mutex mutex_;
};

}  // namespace platform

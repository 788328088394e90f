// A guard over one FileLock: serialises its users inside the process, remembers whether it holds the
// whole file or which regions, and releases all of it when destroyed. The cache's one protocol is an
// exclusive whole-file lock, waited for at most 1000 ms, around each access to its file.
#pragma once

#include "shadercache/FileLock.h"

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Utils {

class FileLockGuardException : public ConstantTextException {
public:
    explicit FileLockGuardException(const char* message = "Failed to lock file region")
        : ConstantTextException(message)
    {
    }
};

class FileLockGuard {
public:
    // Works on someone else's lock (the cache passes its file's).
    explicit FileLockGuard(FileLock& lock) : lock_(&lock) {}
    // Creates and owns a lock over the handle.
    explicit FileLockGuard(platform::FileHandle file);
    // Owns a new lock over the handle and try-locks the range; throws FileLockGuardException when taken.
    FileLockGuard(platform::FileHandle file, std::uint64_t offset, std::uint64_t length, FileLockMode mode);
    FileLockGuard(const FileLockGuard&) = delete;
    FileLockGuard& operator=(const FileLockGuard&) = delete;
    // Releases the whole file or every recorded region. A pending asynchronous lock must have been
    // waited for first.
    ~FileLockGuard();

    // Only while nothing is held; otherwise false without trying.
    bool LockWhole(std::uint32_t timeoutMs, FileLockMode mode);
    bool TryLockWhole();
    // Only while the whole file is held and no region.
    bool UnlockWhole();
    bool TryLockRegion(std::uint64_t offset, std::uint64_t length, FileLockMode mode);
    bool LockRegion(std::uint64_t offset, std::uint64_t length, std::uint32_t timeoutMs, FileLockMode mode);
    // Only while regions are held and not the whole file; drops every record of that range.
    bool UnlockRegion(std::uint64_t offset, std::uint64_t length);
    std::future<bool> LockRegionAsync(std::uint64_t offset, std::uint64_t length, std::uint32_t timeoutMs,
                                      FileLockMode mode);
    // Records the whole range as a region (not as the whole-file lock): UnlockWhole then refuses, and
    // the destructor releases it.
    std::future<bool> LockWholeAsync(std::uint32_t timeoutMs, FileLockMode mode);

    bool IsWholeLocked() const;
    std::size_t RegionCount() const;

private:
    std::unique_ptr<FileLock> ownedLock_;
    FileLock* lock_;
    mutable std::mutex mutex_;
    bool wholeLocked_ = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> regions_;
};

}  // namespace Utils

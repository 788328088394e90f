/*
 * Keeps the record of what is held through one FileLock and uses it to decide which calls may go
 * ahead and what the destructor gives back. A successful lock adds the whole-file flag or an
 * offset and length pair to the record, and a successful unlock takes it out again. The record is
 * read and changed under mutex_, which stays held during the wait for a lock, so one waiting call
 * holds up the guard's other users.
 */
#include "shadercache/FileLockGuard.h"

#include <algorithm>

namespace Utils {

// ownedLock_ is declared before lock_ and so built first, which lets lock_ take its address here.
FileLockGuard::FileLockGuard(platform::FileHandle file)
    : ownedLock_(std::make_unique<FileLock>(file)), lock_(ownedLock_.get())
{
}

FileLockGuard::FileLockGuard(platform::FileHandle file, std::uint64_t offset, std::uint64_t length,
                             FileLockMode mode)
    : FileLockGuard(file)
{
    if (!TryLockRegion(offset, length, mode)) {
        // The delegated constructor has finished, so this throw runs the destructor; regions_ is
        // still empty and nothing is unlocked.
        throw FileLockGuardException();
    }
}

FileLockGuard::~FileLockGuard()
{
    std::lock_guard lock(mutex_);
    if (wholeLocked_) {
        lock_->UnlockWholeFile();
    } else {
        for (const auto& [offset, length] : regions_) {
            lock_->Unlock(offset, length);
        }
        regions_.clear();
    }
}

bool FileLockGuard::LockWhole(std::uint32_t timeoutMs, FileLockMode mode)
{
    std::lock_guard lock(mutex_);
    if (wholeLocked_ || !regions_.empty()) {
        return false;
    }
    wholeLocked_ = lock_->LockWholeFile(timeoutMs, mode);
    return wholeLocked_;
}

bool FileLockGuard::TryLockWhole()
{
    std::lock_guard lock(mutex_);
    return lock_->TryLockWholeFile();
}

bool FileLockGuard::UnlockWhole()
{
    std::lock_guard lock(mutex_);
    if (!wholeLocked_ || !regions_.empty()) {
        return false;
    }
    // A failed unlock keeps wholeLocked_ set, so the destructor tries again.
    if (!lock_->UnlockWholeFile()) {
        return false;
    }
    wholeLocked_ = false;
    return true;
}

bool FileLockGuard::TryLockRegion(std::uint64_t offset, std::uint64_t length, FileLockMode mode)
{
    std::lock_guard lock(mutex_);
    if (!lock_->TryLock(offset, length, mode)) {
        return false;
    }
    regions_.emplace_back(offset, length);
    return true;
}

bool FileLockGuard::LockRegion(std::uint64_t offset, std::uint64_t length, std::uint32_t timeoutMs,
                               FileLockMode mode)
{
    std::lock_guard lock(mutex_);
    if (!lock_->Lock(offset, length, timeoutMs, mode)) {
        return false;
    }
    regions_.emplace_back(offset, length);
    return true;
}

bool FileLockGuard::UnlockRegion(std::uint64_t offset, std::uint64_t length)
{
    std::lock_guard lock(mutex_);
    if (wholeLocked_ || regions_.empty() || !lock_->Unlock(offset, length)) {
        return false;
    }
    // Reached only after the unlock succeeded; a region whose unlock failed stays recorded for the
    // destructor.
    std::erase(regions_, std::make_pair(offset, length));
    return true;
}

std::future<bool> FileLockGuard::LockRegionAsync(std::uint64_t offset, std::uint64_t length,
                                                 std::uint32_t timeoutMs, FileLockMode mode)
{
    return std::async(std::launch::async, [=, this] { return LockRegion(offset, length, timeoutMs, mode); });
}

std::future<bool> FileLockGuard::LockWholeAsync(std::uint32_t timeoutMs, FileLockMode mode)
{
    return LockRegionAsync(kWholeFileOffset, kWholeFileLength, timeoutMs, mode);
}

bool FileLockGuard::IsWholeLocked() const
{
    std::lock_guard lock(mutex_);
    return wholeLocked_;
}

std::size_t FileLockGuard::RegionCount() const
{
    // Counts records, so a range locked twice counts twice until UnlockRegion drops both.
    std::lock_guard lock(mutex_);
    return regions_.size();
}

}  // namespace Utils

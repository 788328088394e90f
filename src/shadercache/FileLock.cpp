/*
 * Takes and gives back byte-range locks through the platform's lock calls, keeping beside the
 * handle a note of one range that this object must release itself. TryLock, and through it the
 * range constructor and LockByPolling, writes that note; moves hand it on, and SetHandle, move
 * assignment and the destructor act on it. Lock and the calls built on it leave no note, so their
 * callers must unlock the range themselves.
 */
#include "shadercache/FileLock.h"

#include "platform/kernel/FileLock.h"

#include <chrono>
#include <thread>

namespace Utils {

namespace {

platform::LockMode PlatformMode(FileLockMode mode)
{
    return mode == FileLockMode::Exclusive ? platform::LockMode::Exclusive : platform::LockMode::Shared;
}

}  // namespace

FileLock::FileLock(platform::FileHandle file, std::uint64_t offset, std::uint64_t length) : file_(file)
{
    if (!TryLock(offset, length, FileLockMode::Exclusive)) {
        throw FileLockException();
    }
}

FileLock::FileLock(FileLock&& other) noexcept
    : file_(other.file_), locked_(other.locked_), ownOffset_(other.ownOffset_), ownLength_(other.ownLength_)
{
    // The source forgets the lock without unlocking it; otherwise its destructor would release the
    // range this object now holds.
    other.Reset();
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        // Comes before file_ is overwritten, because the unlock needs the old handle and range.
        ReleaseOwnLock();
        file_ = other.file_;
        locked_ = other.locked_;
        ownOffset_ = other.ownOffset_;
        ownLength_ = other.ownLength_;
        other.Reset();
    }
    return *this;
}

FileLock::~FileLock()
{
    ReleaseOwnLock();
    Reset();
}

void FileLock::ReleaseOwnLock()
{
    if (locked_) {
        Unlock(ownOffset_, ownLength_);
    }
}

void FileLock::SetHandle(platform::FileHandle file)
{
    ReleaseOwnLock();
    // Needed even after the release: a failed Unlock sets locked_, and the flag would then speak
    // for the new handle.
    locked_ = false;
    file_ = file;
}

void FileLock::Reset()
{
    file_ = platform::kInvalidFileHandle;
    locked_ = false;
}

bool FileLock::TryLock(std::uint64_t offset, std::uint64_t length, FileLockMode mode)
{
    locked_ = platform::TryLockFileRange(file_, offset, length, PlatformMode(mode)) == platform::ERROR_SUCCESS;
    if (locked_) {
        ownOffset_ = offset;
        ownLength_ = length;
    }
    return locked_;
}

bool FileLock::Lock(std::uint64_t offset, std::uint64_t length, std::uint32_t timeoutMs, FileLockMode mode)
{
    return platform::LockFileRange(file_, offset, length, PlatformMode(mode), timeoutMs) == platform::ERROR_SUCCESS;
}

bool FileLock::LockWholeFile(std::uint32_t timeoutMs, FileLockMode mode)
{
    return Lock(kWholeFileOffset, kWholeFileLength, timeoutMs, mode);
}

std::future<bool> FileLock::LockAsync(std::uint64_t offset, std::uint64_t length, std::uint32_t timeoutMs,
                                      FileLockMode mode)
{
    // The task captures this, so the object must stay alive until the future is ready.
    return std::async(std::launch::async, [=, this] { return Lock(offset, length, timeoutMs, mode); });
}

std::future<bool> FileLock::LockWholeFileAsync(std::uint32_t timeoutMs, FileLockMode mode)
{
    return LockAsync(kWholeFileOffset, kWholeFileLength, timeoutMs, mode);
}

bool FileLock::LockByPolling(std::uint64_t offset, std::uint64_t length, std::uint32_t timeoutMs, FileLockMode mode)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (TryLock(offset, length, mode)) {
            return true;
        }
        // The deadline is tested after the sleep, so even a time-out of 0 gets one try. With 25 ms
        // the tries fall near 0, 10 and 20 ms, and false comes back near 30 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
    }
}

bool FileLock::Unlock(std::uint64_t offset, std::uint64_t length)
{
    bool unlocked = platform::UnlockFileRange(file_, offset, length) == platform::ERROR_SUCCESS;
    locked_ = !unlocked;
    return unlocked;
}

bool FileLock::UnlockWholeFile()
{
    return Unlock(kWholeFileOffset, kWholeFileLength);
}

}  // namespace Utils

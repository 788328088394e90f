// Byte-range locks on one open cache file, shared between processes: try-locks, locks that wait with a
// time-out, and unlocks of exactly a range that was locked. The lock belongs to the file handle, not to
// a thread, so two handles of one process exclude each other just as two processes do.
#pragma once

#include "platform/kernel/File.h"

#include <cstdint>
#include <exception>
#include <future>

namespace Utils {

// 1 asks for an exclusive lock; every other value for a shared one.
enum class FileLockMode : std::uint32_t {
    Shared = 0,
    Exclusive = 1,
};

// The whole file: offset 0 and all 64 length bits set, always this exact range so that every whole-file
// lock and unlock names one region.
inline constexpr std::uint64_t kWholeFileOffset = 0;
inline constexpr std::uint64_t kWholeFileLength = ~0ull;

// A standard exception whose message is a constant text.
class ConstantTextException : public std::exception {
public:
    explicit ConstantTextException(const char* message) : message_(message) {}
    const char* what() const noexcept override { return message_; }

private:
    const char* message_;
};

class FileLockException : public ConstantTextException {
public:
    explicit FileLockException(const char* message = "Failed to lock file region") : ConstantTextException(message) {}
};

class FileLock {
public:
    explicit FileLock(platform::FileHandle file = platform::kInvalidFileHandle) : file_(file) {}
    // Exclusive try-lock of the range; throws FileLockException when it is taken.
    FileLock(platform::FileHandle file, std::uint64_t offset, std::uint64_t length);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    FileLock(FileLock&& other) noexcept;
    // Releases this object's own lock first.
    FileLock& operator=(FileLock&& other) noexcept;
    // Releases this object's own lock (errors ignored).
    ~FileLock();

    void SetHandle(platform::FileHandle file);
    void Reset();
    bool IsValid() const { return file_ != platform::kInvalidFileHandle; }
    platform::FileHandle GetHandle() const { return file_; }
    // True while this object holds a lock it must release itself (try-lock and polling lock set it).
    // Its range is remembered: an unlock must name exactly the range that was locked.
    bool IsLocked() const { return locked_; }

    // Fails at once when the range is taken.
    bool TryLock(std::uint64_t offset, std::uint64_t length, FileLockMode mode);
    // No whole-file try-lock is offered: always false.
    bool TryLockWholeFile() { return false; }
    // Waits up to timeoutMs for the range; leaves nothing locked or pending when the time runs out.
    // Does not change IsLocked.
    bool Lock(std::uint64_t offset, std::uint64_t length, std::uint32_t timeoutMs, FileLockMode mode);
    bool LockWholeFile(std::uint32_t timeoutMs, FileLockMode mode);
    // Lock run as an asynchronous task; the lock is the handle's, whichever thread took it.
    std::future<bool> LockAsync(std::uint64_t offset, std::uint64_t length, std::uint32_t timeoutMs,
                                FileLockMode mode);
    std::future<bool> LockWholeFileAsync(std::uint32_t timeoutMs, FileLockMode mode);
    // Try-locks every 10 ms until the time-out has passed.
    bool LockByPolling(std::uint64_t offset, std::uint64_t length, std::uint32_t timeoutMs, FileLockMode mode);
    // Exactly that range. Success clears IsLocked; failure sets it.
    bool Unlock(std::uint64_t offset, std::uint64_t length);
    bool UnlockWholeFile();

private:
    void ReleaseOwnLock();

    platform::FileHandle file_;
    bool locked_ = false;
    std::uint64_t ownOffset_ = kWholeFileOffset;
    std::uint64_t ownLength_ = kWholeFileLength;
};

}  // namespace Utils

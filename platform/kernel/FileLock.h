// Byte-range locks on a file handle, with the Windows rules: locks belong to the handle (two handles
// of one process conflict as two processes do), they bind reads and writes of other handles, and an
// unlock names exactly a range that was locked. Built on open-file-description locks, so they also
// hold against other processes.
//
// Through one handle: an exclusive lock may not overlap anything the handle holds; a shared lock may
// overlap the handle's own locks; when the same range is held both ways the first unlock drops the
// exclusive one.
#pragma once

#include "platform/kernel/File.h"

#include <cstdint>

namespace platform {

enum class LockMode {
    Shared,
    Exclusive,
};

// The whole file: offset 0 and this length (all 64 bits set).
constexpr std::uint64_t kWholeFileLength = ~0ull;
constexpr std::uint32_t kInfiniteTimeout = 0xFFFFFFFFu;

// LockFileEx with LOCKFILE_FAIL_IMMEDIATELY: ERROR_LOCK_VIOLATION when the range is taken.
// The handle needs read or write access (ERROR_ACCESS_DENIED otherwise). Offsets of 2^63 and above,
// beyond what the kernel's locks reach, are ERROR_INVALID_PARAMETER for every lock call and unlock.
Win32Error TryLockFileRange(FileHandle file, std::uint64_t offset, std::uint64_t length, LockMode mode);
// Waits up to timeoutMs (kInfiniteTimeout: no limit) for the range; ERROR_TIMEOUT when the time
// runs out. Waiting takes no lock that other handles need.
Win32Error LockFileRange(FileHandle file, std::uint64_t offset, std::uint64_t length, LockMode mode,
                         std::uint32_t timeoutMs);
// ERROR_NOT_LOCKED unless this handle holds exactly that range.
Win32Error UnlockFileRange(FileHandle file, std::uint64_t offset, std::uint64_t length);

}  // namespace platform

#include "platform/kernel/FileLock.h"

#include "platform/kernel/FileInternals.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

using detail::LockRegion;
using detail::OpenFileRecord;

namespace {

constexpr std::uint64_t kKernelLimit = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
constexpr auto kPollInterval = std::chrono::milliseconds(5);

std::uint64_t EndOf(std::uint64_t offset, std::uint64_t length)
{
    return length > std::numeric_limits<std::uint64_t>::max() - offset ? std::numeric_limits<std::uint64_t>::max()
                                                                        : offset + length;
}

bool Overlaps(const LockRegion& r, std::uint64_t start, std::uint64_t end)
{
    return r.start < end && start < r.end;
}

struct flock KernelRange(short type, std::uint64_t start, std::uint64_t end)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    // A range that reaches past what off_t can say runs to the end of every file (length 0).
    fl.l_len = end >= kKernelLimit ? 0 : static_cast<off_t>(end - start);
    return fl;
}

// With f.mutex held. Windows lets a read-only or write-only handle take both kinds of lock, while the
// kernel wants a description open for reading (shared) and writing (exclusive): such a handle gets a
// read-write reopen of its file to carry its locks. Without write permission it keeps its own
// descriptor, and the kind it cannot carry fails with ERROR_ACCESS_DENIED.
int LockDescriptor(OpenFileRecord& f)
{
    if (f.lockFd < 0) {
        if (detail::ReadsData(f.access) && detail::WritesData(f.access)) {
            f.lockFd = f.fd;
        } else {
            std::string self = "/proc/self/fd/" + std::to_string(f.fd);
            int fd = ::open(self.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
            f.lockFd = fd >= 0 ? fd : f.fd;
        }
    }
    return f.lockFd;
}

// With f.mutex held: sets the kernel's locks on [start, end) to what the handle's regions say, piece by
// piece (exclusive where any region there is exclusive, shared where only shared ones are, none where
// none is). Returns 0 or the errno of the first piece refused.
int ApplyRegions(OpenFileRecord& f, std::uint64_t start, std::uint64_t end)
{
    std::vector<std::uint64_t> cuts{start, end};
    for (const auto& r : f.regions) {
        for (std::uint64_t c : {r.start, r.end}) {
            if (c > start && c < end) {
                cuts.push_back(c);
            }
        }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    int fd = LockDescriptor(f);
    for (std::size_t i = 0; i + 1 < cuts.size() && cuts[i] < kKernelLimit; ++i) {
        short type = F_UNLCK;
        for (const auto& r : f.regions) {
            if (r.start <= cuts[i] && r.end >= cuts[i + 1] && r.start < r.end) {
                type = r.exclusive || type == F_WRLCK ? F_WRLCK : F_RDLCK;
            }
        }
        struct flock fl = KernelRange(type, cuts[i], cuts[i + 1]);
        if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
            return errno;
        }
    }
    return 0;
}

Win32Error LockError(int error)
{
    if (error == EAGAIN || error == EACCES) {
        return ERROR_LOCK_VIOLATION;
    }
    return error == EBADF ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(error);
}

// Kernel locks end at the largest off_t, so a range that starts at 2^63 or above could bind no other
// handle: such offsets are refused, for locks and unlocks alike.
bool OffsetOutOfReach(std::uint64_t offset) { return offset >= kKernelLimit; }

Win32Error TryLock(OpenFileRecord& f, std::uint64_t offset, std::uint64_t length, LockMode mode)
{
    if (!detail::ReadsData(f.access) && !detail::WritesData(f.access)) {
        return ERROR_ACCESS_DENIED;
    }
    if (OffsetOutOfReach(offset)) {
        return ERROR_INVALID_PARAMETER;
    }
    std::uint64_t end = EndOf(offset, length);
    std::lock_guard lock(f.mutex);
    bool exclusive = mode == LockMode::Exclusive;
    if (exclusive &&
        std::any_of(f.regions.begin(), f.regions.end(), [&](auto& r) { return Overlaps(r, offset, end); })) {
        return ERROR_LOCK_VIOLATION;
    }
    f.regions.push_back({offset, end, exclusive});
    if (int error = ApplyRegions(f, offset, end)) {
        f.regions.pop_back();
        ApplyRegions(f, offset, end);  // only gives back what the attempt took
        return LockError(error);
    }
    return ERROR_SUCCESS;
}

std::string LockArgs(std::uint64_t offset, std::uint64_t length)
{
    return std::to_string(offset) + " " + (length == kWholeFileLength ? std::string("*") : std::to_string(length));
}

std::string LockArgs(std::uint64_t offset, std::uint64_t length, LockMode mode)
{
    return LockArgs(offset, length) + (mode == LockMode::Exclusive ? " exclusive" : " shared");
}

}  // namespace

namespace detail {

Win32Error CheckLockedRange(OpenFileRecord& f, std::uint64_t offset, std::uint64_t size, bool write)
{
    if (size == 0) {
        return ERROR_SUCCESS;
    }
    std::uint64_t end = EndOf(offset, size);
    std::lock_guard lock(f.mutex);
    if (write && std::any_of(f.regions.begin(), f.regions.end(),
                             [&](auto& r) { return !r.exclusive && Overlaps(r, offset, end); })) {
        return ERROR_LOCK_VIOLATION;
    }
    // Asked through the handle's own lock description, so only other handles' locks show.
    struct flock fl = KernelRange(write ? F_WRLCK : F_RDLCK, offset, end);
    int fd = f.lockFd >= 0 ? f.lockFd : f.fd;
    if (::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) {
        return ERROR_LOCK_VIOLATION;
    }
    return ERROR_SUCCESS;
}

}  // namespace detail

Win32Error TryLockFileRange(FileHandle file, std::uint64_t offset, std::uint64_t length, LockMode mode)
{
    return detail::RunHandleCall(FileOp::Lock, file, LockArgs(offset, length, mode),
                                 [&](OpenFileRecord& f) { return TryLock(f, offset, length, mode); });
}

Win32Error LockFileRange(FileHandle file, std::uint64_t offset, std::uint64_t length, LockMode mode,
                         std::uint32_t timeoutMs)
{
    std::string args = LockArgs(offset, length, mode) + " " + std::to_string(timeoutMs) + "ms";
    return detail::RunHandleCall(FileOp::Lock, file, args, [&](OpenFileRecord& f) -> Win32Error {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (detail::FindOpenFile(file) == nullptr) {
                return ERROR_INVALID_HANDLE;  // closed while waiting
            }
            Win32Error result = TryLock(f, offset, length, mode);
            if (result != ERROR_LOCK_VIOLATION) {
                return result;
            }
            auto now = std::chrono::steady_clock::now();
            if (timeoutMs != kInfiniteTimeout && now >= deadline) {
                return ERROR_TIMEOUT;
            }
            auto wait = timeoutMs == kInfiniteTimeout
                            ? kPollInterval
                            : std::min<std::chrono::steady_clock::duration>(kPollInterval, deadline - now);
            std::this_thread::sleep_for(wait);
        }
    });
}

Win32Error UnlockFileRange(FileHandle file, std::uint64_t offset, std::uint64_t length)
{
    return detail::RunHandleCall(FileOp::Unlock, file, LockArgs(offset, length), [&](OpenFileRecord& f) -> Win32Error {
        if (OffsetOutOfReach(offset)) {
            return ERROR_INVALID_PARAMETER;
        }
        std::uint64_t end = EndOf(offset, length);
        std::lock_guard lock(f.mutex);
        auto match = [&](bool exclusive) {
            return std::find_if(f.regions.begin(), f.regions.end(), [&](const LockRegion& r) {
                return r.start == offset && r.end == end && r.exclusive == exclusive;
            });
        };
        auto it = match(true);  // of a range held both ways, the exclusive lock goes first
        if (it == f.regions.end()) {
            it = match(false);
        }
        if (it == f.regions.end()) {
            return ERROR_NOT_LOCKED;
        }
        f.regions.erase(it);
        int error = ApplyRegions(f, offset, end);
        return error == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(error);
    });
}

}  // namespace platform

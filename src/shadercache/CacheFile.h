// The shader cache's one way to touch its file: open (creating it when missing, owner read/write only),
// reads and writes at explicit 64-bit offsets, size, times, truncation, and the file's lock through
// which the cache keeps other processes out. Every failure throws one of the CacheFile exceptions.
#pragma once

#include "shadercache/CacheFileExceptions.h"
#include "shadercache/FileLock.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ShaderCache {

class CacheFile {
public:
    // Where a read or write starts: 0 the start (also for any value above 3), 1 the file's size,
    // 2 the offset argument, 3 the current position.
    static constexpr std::uint32_t kOriginBegin = 0;
    static constexpr std::uint32_t kOriginEnd = 1;
    static constexpr std::uint32_t kOriginOffset = 2;
    static constexpr std::uint32_t kOriginCurrent = 3;
    // Open modes; any other value fails the open.
    static constexpr std::uint32_t kReadWrite = 0;
    static constexpr std::uint32_t kReadOnly = 1;
    // Open flags. kOwnFileOnly: the cache's own file, which must be a regular file of the user's
    // (a link at the name is not followed but refused) and is then left to the user alone.
    // kExistingOnly: a missing file is not created.
    static constexpr std::uint32_t kOwnFileOnly = 1;
    static constexpr std::uint32_t kExistingOnly = 2;

    // Opens or creates the file; throws CacheFileSharedOpeningFailedException for a sharing
    // violation, CacheFileUntrustedException for a file kOwnFileOnly refuses,
    // CacheFileOpeningFailedException otherwise.
    CacheFile(std::u16string path, std::uint32_t openMode, std::uint32_t flags = 0);
    CacheFile(std::string_view utf8Path, std::uint32_t openMode, std::uint32_t flags = 0);
    CacheFile(const CacheFile&) = delete;
    CacheFile& operator=(const CacheFile&) = delete;
    ~CacheFile();

    platform::FileHandle GetHandle() const { return file_; }
    const std::u16string& GetPath() const { return path_; }
    // The full 64-bit size.
    std::uint64_t GetSize() const;
    // Origin 0, 1 or 2 moves the position; any other value leaves it. Returns the position.
    std::uint64_t Seek(std::uint32_t origin, std::uint64_t offset);
    std::uint64_t GetPosition() const { return position_; }
    void SetPosition(std::uint64_t position) { position_ = position; }
    // Empties the file, whatever the position says.
    void SetEndOfFile();
    // Ends the file at size: the bytes past it are gone.
    void Truncate(std::uint64_t size);

    // Up to size bytes; the vector holds exactly those read. A read of one byte or more starting at or
    // past the end throws CacheFileReadFailedException. The position ends just past what was read.
    std::vector<std::uint8_t> Read(std::uint32_t size, std::uint32_t origin, std::uint64_t offset = 0);
    // The same into the caller's memory; returns the count read.
    std::uint32_t ReadInto(void* dest, std::uint32_t size, std::uint32_t origin, std::uint64_t offset = 0);
    // All the bytes, or CacheFileWriteFailedException.
    void Write(const std::vector<std::uint8_t>& bytes, std::uint32_t origin, std::uint64_t offset = 0);

    // FILETIME values.
    std::uint64_t GetLastWriteTime() const;
    std::uint64_t GetLastAccessTime() const;

    Utils::FileLock& GetFileLock() { return fileLock_; }
    // Releases the lock and the handle; the object then only reports failures.
    void CloseFile();

private:
    // The open's failure, as the exception its error code calls for.
    [[noreturn]] void ThrowOpeningFailure(platform::Win32Error error, bool untrusted);
    // Refuses another user's file and takes group and other access away from the user's own.
    void RequireOwnFile();
    std::uint64_t StartOffset(std::uint32_t origin, std::uint64_t offset) const;

    std::u16string path_;
    std::uint64_t position_ = 0;
    platform::FileHandle file_ = platform::kInvalidFileHandle;
    Utils::FileLock fileLock_;
};

}  // namespace ShaderCache

/*
 * Holds one open handle together with a 64-bit position that the object keeps itself. The
 * constructor opens the file, binds the lock to the handle and, if asked, checks ownership. Reads
 * and writes turn an origin into an absolute offset through StartOffset, transfer there and leave
 * the position just past the bytes moved. A platform error becomes an exception before the
 * position changes.
 */
#include "shadercache/CacheFile.h"

#include "platform/kernel/FileSecurity.h"
#include "platform/kernel/FileStatus.h"
#include "platform/windows/WideString.h"

#include <utility>

namespace ShaderCache {

namespace {

// Indexed by the open mode, so the order must follow kReadWrite = 0 and kReadOnly = 1.
constexpr std::uint32_t kOpenAccess[] = {
    platform::kFileAccessRead | platform::kFileAccessWrite,  // kReadWrite
    platform::kFileAccessRead,                               // kReadOnly
};

platform::FileStatus StatusOf(platform::FileHandle file)
{
    platform::FileStatus status;
    if (platform::GetFileStatus(file, status) != platform::ERROR_SUCCESS) {
        throw CacheFileException("Error getting file time.");
    }
    return status;
}

}  // namespace

CacheFile::CacheFile(std::u16string path, std::uint32_t openMode, std::uint32_t flags) : path_(std::move(path))
{
    const bool ownFile = (flags & kOwnFileOnly) != 0;
    // Stands when the mode is outside the table: mode 2 skips the open and fails below as an
    // invalid parameter.
    platform::Win32Error error = platform::ERROR_INVALID_PARAMETER;
    if (openMode < std::size(kOpenAccess)) {
        // Other processes of the user share the file; the lock keeps their accesses apart. The file
        // is created for its owner alone.
        platform::FileOpenOptions options;
        options.access = kOpenAccess[openMode];
        options.share = platform::kFileShareRead | platform::kFileShareWrite;
        options.disposition = (flags & kExistingOnly) != 0 ? platform::FileDisposition::OpenExisting
                                                           : platform::FileDisposition::OpenAlways;
        options.permissions = platform::CreatePermissions::OwnerOnly;
        options.refuseLinks = ownFile;
        error = platform::OpenFile(path_, options, file_);
    }
    if (error != platform::ERROR_SUCCESS) {
        file_ = platform::kInvalidFileHandle;
        ThrowOpeningFailure(error, ownFile && error == platform::ERROR_CANT_RESOLVE_FILENAME);
    }
    fileLock_ = Utils::FileLock(file_);
    if (ownFile) {
        RequireOwnFile();
    }
}

CacheFile::CacheFile(std::string_view utf8Path, std::uint32_t openMode, std::uint32_t flags)
    : CacheFile(platform::Utf8ToUtf16(utf8Path), openMode, flags)
{
}

void CacheFile::ThrowOpeningFailure(platform::Win32Error error, bool untrusted)
{
    std::string message =
        "Error opening file: " + platform::Utf16ToUtf8(path_) + ", error code: " + std::to_string(error);
    if (untrusted) {
        throw CacheFileUntrustedException(message);
    }
    if (error == platform::ERROR_SHARING_VIOLATION) {
        throw CacheFileSharedOpeningFailedException(message);
    }
    throw CacheFileOpeningFailedException(message);
}

// Ownership is settled before permissions: another user's file becomes access denied and is not
// restricted, while the user's own is restricted only if others may reach it. A failure of either
// platform call also refuses the file.
void CacheFile::RequireOwnFile()
{
    platform::FileSecurity security;
    platform::Win32Error error = platform::GetFileSecurity(file_, security);
    if (error == platform::ERROR_SUCCESS && !security.ownedByUser) {
        error = platform::ERROR_ACCESS_DENIED;
    }
    if (error == platform::ERROR_SUCCESS && security.othersMayAccess) {
        error = platform::RestrictToOwner(file_);
    }
    if (error != platform::ERROR_SUCCESS) {
        // The constructor calls this, and its exception keeps the destructor from running, so the
        // handle must be closed here. path_ survives the close and still names the file in the
        // message.
        CloseFile();
        ThrowOpeningFailure(error, true);
    }
}

CacheFile::~CacheFile()
{
    CloseFile();
}

void CacheFile::CloseFile()
{
    // The lock goes before the handle, so its release cannot reach a handle opened later.
    fileLock_.SetHandle(platform::kInvalidFileHandle);
    // The invalid value marks the handle as closed, so the destructor after an explicit call
    // closes nothing twice.
    if (file_ != platform::kInvalidFileHandle) {
        platform::CloseFile(file_);
        file_ = platform::kInvalidFileHandle;
    }
}

std::uint64_t CacheFile::GetSize() const
{
    std::uint64_t size = 0;
    if (platform::GetFileSize(file_, size) != platform::ERROR_SUCCESS) {
        throw CacheFileException("Failed getting file size.");
    }
    return size;
}

// Only kOriginOffset uses the offset argument: in a 100-byte file, origin 1 with offset 50 gives
// 100.
std::uint64_t CacheFile::StartOffset(std::uint32_t origin, std::uint64_t offset) const
{
    switch (origin) {
    case kOriginEnd:
        return GetSize();
    case kOriginOffset:
        return offset;
    case kOriginCurrent:
        return position_;
    default:
        return 0;
    }
}

std::uint64_t CacheFile::Seek(std::uint32_t origin, std::uint64_t offset)
{
    // Keeps other origins out, since StartOffset would map a value such as 7 to 0 and so rewind.
    if (origin <= kOriginOffset) {
        position_ = StartOffset(origin, offset);
    }
    return position_;
}

void CacheFile::SetEndOfFile()
{
    Truncate(0);
}

// position_ is not moved: after a cut from 100 bytes to 40, a position of 100 stays 100.
void CacheFile::Truncate(std::uint64_t size)
{
    if (platform::SetFileEnd(file_, size) != platform::ERROR_SUCCESS) {
        throw CacheFileException("Failed setting end of file.");
    }
}

std::vector<std::uint8_t> CacheFile::Read(std::uint32_t size, std::uint32_t origin, std::uint64_t offset)
{
    std::vector<std::uint8_t> bytes(size);
    // With 100 bytes in the file, 64 asked for at offset 80 give a count of 20, and the vector
    // shrinks to that.
    bytes.resize(ReadInto(bytes.data(), size, origin, offset));
    return bytes;
}

std::uint32_t CacheFile::ReadInto(void* dest, std::uint32_t size, std::uint32_t origin, std::uint64_t offset)
{
    std::uint64_t start = StartOffset(origin, offset);
    std::uint32_t count = 0;
    if (platform::ReadFileAt(file_, start, dest, size, count) != platform::ERROR_SUCCESS) {
        throw CacheFileReadFailedException("Failed overlapped reading.");
    }
    position_ = start + count;
    return count;
}

void CacheFile::Write(const std::vector<std::uint8_t>& bytes, std::uint32_t origin, std::uint64_t offset)
{
    std::uint64_t start = StartOffset(origin, offset);
    auto size = static_cast<std::uint32_t>(bytes.size());
    std::uint32_t count = 0;
    if (platform::WriteFileAt(file_, start, bytes.data(), size, count) != platform::ERROR_SUCCESS) {
        throw CacheFileWriteFailedException("Failed overlapped writing.");
    }
    // Set before the short-write check, so after that exception the position still tells how far
    // the bytes got: 30 of 50 written at 100 leave it at 130.
    position_ = start + count;
    if (count != size) {
        throw CacheFileWriteFailedException("Failed to write the file.");
    }
}

std::uint64_t CacheFile::GetLastWriteTime() const
{
    return StatusOf(file_).lastWriteTime;
}

std::uint64_t CacheFile::GetLastAccessTime() const
{
    return StatusOf(file_).lastAccessTime;
}

}  // namespace ShaderCache

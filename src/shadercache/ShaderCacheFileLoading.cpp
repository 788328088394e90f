// Reading whole cache files, resetting them, and the servicing load.
#include "shadercache/ShaderCacheFileBacked.h"

#include "shadercache/CacheFileHeader.h"
#include "shadercache/FileLockGuard.h"

namespace ShaderCache {

std::vector<std::uint8_t> ShaderCacheFileBacked::ReadWholeFile(std::uint32_t* sizeRead, bool lockHeld)
{
    Utils::FileLockGuard guard(cacheFile_->GetFileLock());
    if (!lockHeld) {
        LockWholeOrThrow(guard);
    }
    // The full 64-bit size: a file of 4 GiB and more must not pass for the bytes above it.
    std::uint64_t size = cacheFile_->GetSize();
    if (size == 0) {
        throw ShaderCacheFileBackedEmptyCacheFileException();
    }
    std::vector<std::uint8_t> bytes;
    if (size <= kMaxReadableFileSize) {
        bytes.resize(size);
        cacheFile_->Seek(CacheFile::kOriginBegin, 0);
        auto wanted = static_cast<std::uint32_t>(size);
        if (cacheFile_->ReadInto(bytes.data(), wanted, CacheFile::kOriginCurrent) != wanted) {
            throw ShaderCacheFileBackedCorruptedCacheFileException();
        }
        RecordLastWriteTime();
    }
    if (sizeRead != nullptr) {
        *sizeRead = static_cast<std::uint32_t>(bytes.size());
    }
    return bytes;
}

bool ShaderCacheFileBacked::ReloadFile(bool lockHeld)
{
    if (!lockHeld) {
        // The read and the reset it may lead to run under one hold of the lock: in between, another
        // process could reset the file and store records that this reset would wipe.
        Utils::FileLockGuard guard(cacheFile_->GetFileLock());
        if (!guard.LockWhole(kFileLockTimeoutMs, Utils::FileLockMode::Exclusive)) {
            return false;
        }
        return ReloadFile(true);
    }
    std::uint32_t size = 0;
    std::vector<std::uint8_t> bytes;
    bool empty = false;
    try {
        bytes = ReadWholeFile(&size, lockHeld);
    } catch (const ShaderCacheFileBackedEmptyCacheFileException&) {
        empty = true;
    } catch (const ShaderCacheFileBackedException&) {
        return false;
    }
    RunSeam(Seam::ReloadRead);
    if (empty) {
        return RecoverFile(lockHeld);
    }
    if (size == 0) {
        return false;
    }
    bool read = false;
    try {
        read = ReadRecords(bytes.data(), size, device_, false);
    } catch (const ShaderCacheFileBackedCorruptedCacheFileException&) {
        return RecoverFile(lockHeld);
    } catch (const ShaderCacheFileBackedException&) {
        return false;
    }
    if (tornTail_ && CutTornTail({bytes.data(), 0, size})) {
        RecordLastWriteTime();
    }
    return read;
}

bool ShaderCacheFileBacked::ResetFile(DeviceIdentifier device, bool lockHeld)
{
    std::vector<std::uint8_t> header;
    CacheFileHeader(device, config_.GetCheckBuildStamp()).Serialize(header);

    // The lock is already taken when the reset recovers a file read under the caller's lock: asking
    // for it again through the same handle would only wait out the time-out.
    Utils::FileLockGuard guard(cacheFile_->GetFileLock());
    std::future<bool> locked;
    if (!lockHeld) {
        locked = guard.LockWholeAsync(kFileLockTimeoutMs, Utils::FileLockMode::Exclusive);
    }
    cacheFile_->Seek(CacheFile::kOriginBegin, 0);
    if (locked.valid() && !locked.get()) {
        throw ShaderCacheFileBackedException("Failed locking file.");
    }

    cacheFile_->SetEndOfFile();
    {
        // The records are gone: no slot may be handed out and no entry may point into the file.
        std::lock_guard lock(entriesMutex_);
        evictionPolicy_->ForgetSlots();
        for (auto& [key, entry] : entries_) {
            entry.SetFileOffset(0);
        }
    }
    cacheFile_->Write(header, CacheFile::kOriginCurrent);
    RecordLastWriteTime();
    fileBytesUsed_ = static_cast<std::uint32_t>(header.size());
    readMark_ = {true, header.size(), header, 0, Key()};
    return true;
}

bool ShaderCacheFileBacked::RecoverFile(bool lockHeld)
{
    return opened_ && ResetFile(device_, lockHeld);
}

bool ShaderCacheFileBacked::LoadFile(const std::u16string& path)
{
    opened_ = true;
    // A missing file is not there to load: nothing is created in its place.
    cacheFile_ = std::make_shared<CacheFile>(path, CacheFile::kReadWrite, CacheFile::kExistingOnly);
    std::vector<std::uint8_t> bytes;
    {
        Utils::FileLockGuard guard(cacheFile_->GetFileLock());
        LockWholeOrThrow(guard);
        std::uint64_t size = cacheFile_->GetSize();
        if (size > config_.GetMaxFileSize()) {
            throw ShaderCacheFileBackedException("Size of the file exceeds maximum size of cache file.");
        }
        bytes = cacheFile_->Read(static_cast<std::uint32_t>(size), CacheFile::kOriginCurrent);
    }
    if (bytes.empty() ||
        !ReadRecords(bytes.data(), static_cast<std::uint32_t>(bytes.size()), device_, true)) {
        throw ShaderCacheFileBackedException("Failed deserializing.");
    }
    if (tornTail_) {
        // The lock was let go for the parse: the cut checks that the file still ends in those bytes.
        RunSeam(Seam::TornTailFound);
        Utils::FileLockGuard guard(cacheFile_->GetFileLock());
        if (guard.LockWhole(kFileLockTimeoutMs, Utils::FileLockMode::Exclusive)) {
            CutTornTail({bytes.data(), 0, bytes.size()});
        }
        tornTail_.reset();
    }
    std::lock_guard lock(entriesMutex_);
    cursor_ = entries_.begin();
    return true;
}

}  // namespace ShaderCache

// The shader cache of one device and API client, backed by one cache file that several processes use
// at once: an in-memory table of blobs by key, read from the file at open and again when another
// process has changed it, and written to it under the cross-process whole-file lock. Its operations
// open the cache in its folder, find and store blobs, and the ones that touch the file's bytes: reading
// the whole file and rebuilding the entries from its records, appending or rewriting one record,
// resetting a damaged or empty file to a fresh header, loading a file named by a servicing caller, and
// keeping the cache folder within its size budget. Lock order: the file lock, then the entries mutex.
#pragma once

#include "shadercache/CacheEntryMap.h"
#include "shadercache/CacheFile.h"
#include "shadercache/DeviceIdentifier.h"
#include "shadercache/EvictionPolicy.h"
#include "shadercache/FileLockGuard.h"
#include "shadercache/IShaderCache.h"
#include "shadercache/IShaderCacheServicing.h"
#include "shadercache/ShaderCacheConfig.h"
#include "shadercache/ShaderCacheFileBackedExceptions.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ShaderCache {

class ShaderHeader;

class ShaderCacheFileBacked final : public IShaderCache, private IShaderCacheServicing {
public:
    // Every file lock is exclusive and waits at most this long.
    static constexpr std::uint32_t kFileLockTimeoutMs = 1000;
    // A file larger than this is not read by ReloadFile; the writer never grows a file past it, so no
    // record it writes holds more, compressed or not.
    static constexpr std::uint64_t kMaxReadableFileSize = 0x10000000;
    // The inflated bytes one load of the file takes into memory at most, by default.
    static constexpr std::uint64_t kDefaultLoadBudget = 0x10000000;

    // Points where a test runs code of its own, to act between two steps.
    enum class Seam {
        ReloadRead,     // ReloadFile has read the file; the parse, or the reset, follows
        WritingRecord,  // a store or an update is about to write an entry's record
        TornTailFound,  // the servicing load found a torn last record and locks the file again to cut it
    };

    // config.GetEvictionPolicy() must be 0, 1 or 2.
    ShaderCacheFileBacked(DeviceIdentifier device, std::uint32_t apiClient, const ShaderCacheConfig& config);
    // Runs the commands still queued first.
    ~ShaderCacheFileBacked() override;
    ShaderCacheFileBacked(const ShaderCacheFileBacked&) = delete;
    ShaderCacheFileBacked& operator=(const ShaderCacheFileBacked&) = delete;

    // Keeps the file as the cache file and counts the cache as opened.
    void AttachCacheFile(std::shared_ptr<CacheFile> file);
    void SetFolder(std::u16string folder) { folder_ = std::move(folder); }
    // Set before the cache is used.
    void SetLoadBudget(std::uint64_t bytes) { loadBudget_ = bytes; }
    void SetSeam(std::function<void(Seam)> seam) { seam_ = std::move(seam); }

    // Reads the file again and rebuilds the entries; an empty or corrupted file is reset. lockHeld:
    // the caller holds the whole-file lock.
    bool ReloadFile(bool lockHeld);
    // The whole file, under the lock unless lockHeld; nothing for a file over kMaxReadableFileSize.
    // Throws ShaderCacheFileBackedEmptyCacheFileException for an empty file.
    std::vector<std::uint8_t> ReadWholeFile(std::uint32_t* sizeRead, bool lockHeld);
    // Rebuilds the entries from the file's bytes. False when a record's checksum does not match, or when
    // taking it would pass the load budget: the records before it stay, the rest is not read. Without
    // skipHeaderCheck a damaged file throws ShaderCacheFileBackedCorruptedCacheFileException (a record
    // claiming to inflate past kMaxReadableFileSize is damage); with it reading stops there and
    // answers true. A last record cut off by the end of the bytes is what a writer killed while
    // appending leaves, not damage: the records before it are taken, the answer is true and
    // GetTornTail() tells where the whole records end, for the caller to cut the file there.
    bool ReadRecords(const std::uint8_t* bytes, std::uint32_t size, DeviceIdentifier expected, bool skipHeaderCheck);
    // Where the last read's torn last record starts, if it ended in one.
    std::optional<std::uint64_t> GetTornTail() const { return tornTail_; }
    // Writes the entry's record into a slot the policy gives or at the end. False when it does not fit;
    // without eviction the cache is then full. The caller holds the file lock.
    bool WriteRecord(const UpdateRequest& request);
    // Empties the file down to a fresh header for device. The entries stay in memory, without records.
    bool ResetFile(DeviceIdentifier device, bool lockHeld = false);
    // ResetFile for this cache's device while opened; false otherwise.
    bool RecoverFile(bool lockHeld = false);
    // The file's last-write time and size are those this object recorded after its own last access.
    bool IsFileUnchanged() const;
    // Under the entries mutex; a missing key gets a default entry and inserted = true.
    CacheEntry* GetOrInsertEntry(const Key& key, bool& inserted);
    // The servicing load: opens path as the cache file and reads its records without checking the
    // header. Throws ShaderCacheFileBackedException.
    bool LoadFile(const std::u16string& path) override;
    // Deletes the other cache files of the folder, least recently accessed first, until they take at
    // most 768 MiB. False when they still take more.
    bool PruneCacheFolder();

    // The serialised size that the length fields of a blob of bufferType at blob describe; nothing for
    // an unknown type or fields past available bytes.
    static std::optional<std::uint64_t> DescribedBlobSize(const std::uint8_t* blob, std::uint64_t available,
                                                          std::uint8_t bufferType);

    // A copy of the key's entry, under the entries mutex.
    bool CopyEntry(const Key& key, CacheEntry& out) const;
    std::size_t GetEntryCount() const;
    const DeviceIdentifier& GetDeviceIdentifier() const { return device_; }
    std::uint32_t GetApiClient() const { return apiClient_; }
    bool IsOpened() const { return opened_; }
    bool IsFull() const { return full_; }
    std::uint32_t GetFileBytesUsed() const { return fileBytesUsed_; }
    std::uint64_t GetLastWriteStamp() const { return lastWriteStamp_; }
    const std::shared_ptr<CacheFile>& GetCacheFile() const { return cacheFile_; }
    EvictionPolicy::IEvictionPolicy& GetEvictionPolicy() { return *evictionPolicy_; }

    // The servicing calls: exceptions answer false; the load runs while the servicing word is 0.
    bool LoadFileForServicing(const std::u16string& path);
    bool GetNextEntryForServicing(Key& key, Buffer& out);

protected:
    bool OpenImpl(const std::u16string& applicationName, std::shared_ptr<const std::u16string> folder) override;
    bool IsReadyImpl() override;
    bool FindImpl(const Key& key, Buffer& out) override;
    bool StoreImpl(const Key& key, const IBuffer& blob) override;
    bool UpdateImpl(const UpdateRequest& request) override;
    bool MarkForEvictionImpl(const Key& key) override;
    bool MarkForUpdateImpl() override;
    bool QueueForUpdateImpl(Key key) override;
    bool GetNextEntry(Key& key, Buffer& out) override;

private:
    // Takes the whole-file lock into guard, or throws "Failed locking file.".
    void LockWholeOrThrow(Utils::FileLockGuard& guard) const;
    // The cache file's lock; "Failed locking file." when there is no file to lock.
    Utils::FileLock& FileLockOrThrow() const;
    // Takes the whole-file lock into guard, then reads the file again when another process has
    // written it since this object's last access.
    void LockAndCatchUp(Utils::FileLockGuard& guard);
    // The update path's writes: a new uncompressed record at the end, or the entry's record
    // rewritten within its own space.
    void AppendRawRecord(const Key& key, CacheEntry& entry);
    void RewriteRecord(const Key& key, CacheEntry& entry);
    // What an appended record must stay within: the configured maximum, never more than a reader
    // accepts.
    std::uint64_t FileSizeLimit() const;
    // The bytes in use at the end of the file: the file's own end counts when a read stopped early.
    std::uint64_t BytesInUse() const;

    // The file's bytes from base to end, as read into memory.
    struct FileBytes {
        const std::uint8_t* data;
        std::uint64_t base;
        std::uint64_t end;
        const std::uint8_t* At(std::uint64_t offset) const { return data + (offset - base); }
    };
    // How a walk of the records ended: at the end of the bytes, at a record not taken (its checksum,
    // or the load budget), or at a last record cut off by the end (tornTail_ then holds its offset).
    enum class WalkEnd { Whole, NotTaken, Torn };
    // Takes the records from offset to the end of bytes into the entries, moving the read mark past
    // each. Throws for damage.
    WalkEnd ReadRecordsFrom(const FileBytes& bytes, std::uint64_t offset);
    // The record at offset; returns the offset of the next one, nothing when it is not taken, or throws.
    std::optional<std::uint64_t> ReadRecord(const FileBytes& bytes, std::uint64_t offset);
    // Reads only what another process appended since this object's last walk of the file; false when
    // the file changed otherwise (or the walk is unknown), and the whole file must be read again.
    bool ReadAppendedTail();
    // Cuts the torn record the last walk ended in off the file; false when the file is left as it is.
    // The caller holds the whole-file lock, under which writers append: the file must still end where
    // the walk saw it end, in the same bytes.
    bool CutTornTail(const FileBytes& seen);
    // One record, header and blob, for one positioned write: a writer killed between two writes would
    // leave a bare header.
    static std::vector<std::uint8_t> RecordBytes(const ShaderHeader& header, const ISerializableStructure& blob);
    // The read mark after this object's own append of a record at offset.
    void MarkAppended(std::uint64_t offset, const Key& key, std::uint32_t dataSize);
    // The file's last-write time and size, which tell a later change by another process from this
    // object's own.
    void RecordLastWriteTime();
    void RunSeam(Seam seam)
    {
        if (seam_) {
            seam_(seam);
        }
    }

    // How far this object has walked the file's records in one go, so that a file another process
    // only appended to is caught up by reading what follows. Set by a walk with a checked header, by
    // a reset and by this object's appends; a walk without the check or a policy that evicts (it
    // rewrites slots in place) leaves it unset. Under the file lock.
    struct ReadMark {
        bool valid = false;
        std::uint64_t end = 0;  // the file's end, or the first record a walk did not take
        std::vector<std::uint8_t> fileHeader;
        std::uint64_t lastRecord = 0;  // the last record before end, or 0
        Key lastKey;
    };

    CacheEntryMap entries_;
    mutable std::mutex entriesMutex_;
    // Held while a store or update writes an entry's record, so that a removal on another thread
    // waits for it. Order: the file lock, this, the entries mutex.
    std::mutex recordWriteMutex_;
    CacheEntryMap::iterator cursor_;  // the servicing enumeration's next entry
    std::uint32_t apiClient_;
    DeviceIdentifier device_;
    // Read without a lock by the readiness test.
    std::atomic<bool> opened_ = false;
    std::atomic<bool> full_ = false;
    std::uint32_t fileBytesUsed_ = 0;
    std::u16string folder_;
    std::shared_ptr<CacheFile> cacheFile_;
    std::uint64_t lastWriteStamp_ = 0;  // FILETIME; 0 = none recorded
    // The file's size when the stamp was recorded: the time alone is too coarse to show a write by
    // another process just after this object's own.
    std::uint64_t lastWriteSize_ = 0;
    std::optional<std::uint64_t> tornTail_;
    std::unique_ptr<EvictionPolicy::IEvictionPolicy> evictionPolicy_;
    ReadMark readMark_;
    std::uint64_t loadBudget_ = kDefaultLoadBudget;
    std::uint64_t loadedBytes_ = 0;  // inflated bytes the loads took since the entries were cleared
    std::function<void(Seam)> seam_;
};

}  // namespace ShaderCache

// Finding and storing blobs, the update path, eviction marks and the servicing enumeration.
#include "shadercache/ShaderCacheFileBacked.h"

#include "shadercache/CompressedBuffer.h"
#include "shadercache/FileLayout.h"
#include "shadercache/ShaderHeader.h"

#include <algorithm>

namespace ShaderCache {

namespace {

constexpr std::uint32_t kRecordHeaderSize = sizeof(ShaderHeaderLayout);

}  // namespace

void ShaderCacheFileBacked::LockWholeOrThrow(Utils::FileLockGuard& guard) const
{
    if (!guard.LockWhole(kFileLockTimeoutMs, Utils::FileLockMode::Exclusive)) {
        throw ShaderCacheFileBackedException("Failed locking file.");
    }
}

Utils::FileLock& ShaderCacheFileBacked::FileLockOrThrow() const
{
    if (!cacheFile_) {
        throw ShaderCacheFileBackedException("Failed locking file.");
    }
    return cacheFile_->GetFileLock();
}

void ShaderCacheFileBacked::LockAndCatchUp(Utils::FileLockGuard& guard)
{
    LockWholeOrThrow(guard);
    // Another process may have written the file since this object last read or wrote it. When it only
    // appended, reading what it appended is enough: a whole reload of a large file while others wait
    // for the lock would make their waits run out.
    if (!IsFileUnchanged() && !ReadAppendedTail()) {
        ReloadFile(true);
    }
}

std::uint64_t ShaderCacheFileBacked::FileSizeLimit() const
{
    return std::min<std::uint64_t>(config_.GetMaxFileSize(), kMaxReadableFileSize);
}

std::uint64_t ShaderCacheFileBacked::BytesInUse() const
{
    return std::max<std::uint64_t>(fileBytesUsed_, cacheFile_->GetSize());
}

bool ShaderCacheFileBacked::IsReadyImpl()
{
    return opened_ && (evictionPolicy_->Evicts() || !full_);
}

bool ShaderCacheFileBacked::FindImpl(const Key& key, Buffer& out)
{
    std::lock_guard lock(entriesMutex_);
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        return false;
    }
    out = found->second.GetBuffer();
    return true;
}

bool ShaderCacheFileBacked::StoreImpl(const Key& key, const IBuffer& blob)
{
    if (!IsReady() || blob.GetSize() == 0 || !cacheFile_) {
        return false;
    }
    Utils::FileLockGuard guard(FileLockOrThrow());
    LockAndCatchUp(guard);

    std::unique_lock writing(recordWriteMutex_);
    CacheEntry* entry = nullptr;
    bool inserted = false;
    {
        std::lock_guard lock(entriesMutex_);
        auto [it, added] = entries_.try_emplace(key, CopyOfBuffer(blob), 0);
        entry = &it->second;
        inserted = added;
        // Replacing a present entry's bytes is for the update path, and only by bytes of the same size.
        if (!inserted && config_.GetStoreViaUpdate() == 1 && entry->GetBuffer().GetSize() == blob.GetSize()) {
            entry->SetBuffer(CopyOfBuffer(blob));
        }
    }
    const UpdateRequest request{key, entry};
    if (!inserted && (config_.GetStoreViaUpdate() != 1 || !IsReady())) {
        return false;  // no new entry was made
    }
    try {
        if (config_.GetStoreViaUpdate() == 0) {
            RunSeam(Seam::WritingRecord);
            WriteRecord(request);
        } else if (config_.GetStoreViaUpdate() == 1) {
            writing.unlock();
            guard.UnlockWhole();
            UpdateImpl(request);
        }
    } catch (...) {
        RecoverFile(guard.IsWholeLocked());
        return false;
    }
    // A record that did not fit leaves the entry in memory all the same: this process keeps finding it.
    return inserted;
}

bool ShaderCacheFileBacked::UpdateImpl(const UpdateRequest& request)
{
    Utils::FileLockGuard guard(FileLockOrThrow());
    LockAndCatchUp(guard);

    std::lock_guard writing(recordWriteMutex_);
    CacheEntry* entry = nullptr;
    {
        std::lock_guard lock(entriesMutex_);
        auto found = entries_.find(request.key);
        entry = found != entries_.end() ? &found->second : nullptr;
    }
    if (entry == nullptr || !IsReady()) {
        return false;
    }
    RunSeam(Seam::WritingRecord);
    if (entry->GetFileOffset() == 0) {
        AppendRawRecord(request.key, *entry);
    } else {
        RewriteRecord(request.key, *entry);
    }
    RecordLastWriteTime();
    return true;
}

void ShaderCacheFileBacked::AppendRawRecord(const Key& key, CacheEntry& entry)
{
    const std::vector<std::uint8_t> record =
        RecordBytes(ShaderHeader(key, entry.GetBuffer(), entry.GetPolicyValue()), entry.GetBuffer());
    // Whole records stay within the size a reader accepts: a file grown past it would never be read
    // again, nor reset.
    const std::uint64_t used = BytesInUse();
    if (used + record.size() > FileSizeLimit()) {
        return;
    }
    const std::uint64_t offset = cacheFile_->Seek(CacheFile::kOriginEnd, 0);
    {
        std::lock_guard lock(entriesMutex_);
        entry.SetFileOffset(offset);
        entry.SetStoredSize(0);
    }
    MarkAppended(offset, key, static_cast<std::uint32_t>(record.size() - kRecordHeaderSize));
    cacheFile_->Write(record, CacheFile::kOriginCurrent);
    fileBytesUsed_ = static_cast<std::uint32_t>(offset + record.size());
}

void ShaderCacheFileBacked::RewriteRecord(const Key& key, CacheEntry& entry)
{
    // The record keeps its place and its size, so the record after it stays where it is: the blob
    // goes in uncompressed when that fits, else compressed, else the record is left as it is. Its
    // space is what its blob's own length fields describe, as readers step over it; the header's data
    // size may claim more, which would reach into the next record.
    const std::uint64_t offset = entry.GetFileOffset();
    std::vector<std::uint8_t> present =
        cacheFile_->Read(kRecordHeaderSize + sizeof(CompressedBufferFormHeader), CacheFile::kOriginOffset, offset);
    if (present.size() < kRecordHeaderSize) {
        return;
    }
    ShaderHeader current;
    current.DeserializeFrom(present.data(), kRecordHeaderSize);
    auto described = DescribedBlobSize(present.data() + kRecordHeaderSize, present.size() - kRecordHeaderSize,
                                       current.GetBufferType());
    // Only the key's own record: another key's, even one with the same 64-bit hash, is not this entry's.
    if (current.IsDead() || !described || !KeyEqual()(current.GetKey(), key)) {
        return;
    }
    const std::uint64_t space = *described;
    const Buffer& data = entry.GetBuffer();
    ShaderHeader header(key, data, entry.GetPolicyValue());

    header.SetDataSize(static_cast<std::uint32_t>(space));
    std::vector<std::uint8_t> record;
    std::uint32_t storedSize = 0;
    if (sizeof(BufferFormHeader) + std::uint64_t{data.GetSize()} <= space) {
        Buffer raw = data;
        raw.SetPadding(static_cast<std::uint32_t>(space - sizeof(BufferFormHeader) - data.GetSize()));
        header.SetBufferType(ShaderHeader::kRawBuffer);
        header.SetStoredSize(storedSize);
        record = RecordBytes(header, raw);
    } else {
        CompressedBuffer compressed(data.GetData(), data.GetSize(), {});
        if (sizeof(CompressedBufferFormHeader) + std::uint64_t{compressed.GetSize()} > space) {
            return;
        }
        compressed.SetPadding(
            static_cast<std::uint32_t>(space - sizeof(CompressedBufferFormHeader) - compressed.GetSize()));
        storedSize = compressed.GetSize();
        header.SetBufferType(ShaderHeader::kCompressedBuffer);
        header.SetStoredSize(storedSize);
        record = RecordBytes(header, compressed);
    }
    cacheFile_->Write(record, CacheFile::kOriginOffset, offset);
    std::lock_guard lock(entriesMutex_);
    entry.SetStoredSize(storedSize);
}

bool ShaderCacheFileBacked::MarkForEvictionImpl(const Key& key)
{
    std::lock_guard writing(recordWriteMutex_);
    std::lock_guard lock(entriesMutex_);
    auto found = entries_.find(key);
    if (found != entries_.end()) {
        evictionPolicy_->MarkForEviction(key, found->second.GetStoredSize());
        const bool atCursor = cursor_ == found;
        auto next = entries_.erase(found);
        if (atCursor) {
            cursor_ = next;  // the enumeration goes on with the entry after it
        }
    }
    return true;
}

bool ShaderCacheFileBacked::MarkForUpdateImpl()
{
    if (!evictionPolicy_->HasPendingUpdates()) {
        return true;
    }
    // The marks name offsets of this object's last read: when another process has rewritten the
    // file since, they would land in its records. Reading again drops them with the old slots.
    Utils::FileLockGuard guard(FileLockOrThrow());
    LockAndCatchUp(guard);
    {
        std::lock_guard lock(entriesMutex_);
        evictionPolicy_->ApplyUpdates(entries_, *cacheFile_);
    }
    RecordLastWriteTime();
    return true;
}

bool ShaderCacheFileBacked::QueueForUpdateImpl(Key key)
{
    evictionPolicy_->QueueForUpdate(std::move(key));
    return true;
}

bool ShaderCacheFileBacked::GetNextEntry(Key& key, Buffer& out)
{
    std::lock_guard lock(entriesMutex_);
    bool found = cursor_ != entries_.end();
    if (found) {
        key = cursor_->first;
        out = cursor_->second.GetBuffer();
        ++cursor_;
    } else {
        cursor_ = entries_.begin();
    }
    return found;
}

bool ShaderCacheFileBacked::LoadFileForServicing(const std::u16string& path)
{
    try {
        return servicingWord_ == 0 && LoadFile(path);
    } catch (...) {
        return false;
    }
}

bool ShaderCacheFileBacked::GetNextEntryForServicing(Key& key, Buffer& out)
{
    try {
        return GetNextEntry(key, out);
    } catch (...) {
        return false;
    }
}

}  // namespace ShaderCache

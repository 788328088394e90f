// Rebuilding the entries from a cache file's records, and writing one record.
#include "shadercache/ShaderCacheFileBacked.h"

#include "shadercache/ByteOrder.h"
#include "shadercache/CacheFileHeader.h"
#include "shadercache/CompressedBuffer.h"
#include "shadercache/Exceptions.h"
#include "shadercache/FileLayout.h"
#include "shadercache/HashDwords64.h"
#include "shadercache/ShaderHeader.h"

#include <algorithm>
#include <optional>

namespace ShaderCache {

namespace {

using Corrupted = ShaderCacheFileBackedCorruptedCacheFileException;

constexpr std::uint64_t kFileHeaderSize = sizeof(CacheFileHeaderLayout);
constexpr std::uint64_t kRecordHeaderSize = sizeof(ShaderHeaderLayout);
// A compressed blob's own header: what a slot must hold beyond the compressed data and padding.
constexpr std::uint64_t kCompressedBlobHeaderSize = sizeof(CompressedBufferFormHeader);

// A blob's form by buffer type: the size of its own header and where its length fields are in it.
struct BlobForm {
    std::size_t headerSize;
    std::size_t lengthsAt;
};
constexpr BlobForm kBlobForms[] = {
    {sizeof(BufferFormHeader), 0},                                                         // raw
    {sizeof(CompressedBufferFormHeader), offsetof(CompressedBufferFormHeader, buffer)},  // compressed
};

// Checks the blob against the record header's data size and against its own length fields.
void RequireBlobInside(const ShaderHeader& header, const std::uint8_t* blob, std::uint64_t available,
                       const char* message)
{
    auto described = ShaderCacheFileBacked::DescribedBlobSize(blob, available, header.GetBufferType());
    if (available < header.GetDataSize() || !described || *described > available) {
        throw Corrupted(message);
    }
}

// A record cut off by the end of the file, as a writer killed while appending leaves it: the bytes
// left hold less than its header, or less than its blob by both the header's data size and the blob's
// own length fields (by the data size alone when those fields are cut off too). A record whose sizes
// disagree about it is damage, and so is one of an unknown buffer type.
bool RunsPastTheEnd(const std::uint8_t* record, std::uint64_t left)
{
    if (left <= kRecordHeaderSize) {
        return true;
    }
    const auto type = record[offsetof(ShaderHeaderLayout, bufferType)];
    if (type >= std::size(kBlobForms)) {
        return false;
    }
    const std::uint64_t available = left - kRecordHeaderSize;
    const auto dataSize = Bytes::Load<std::uint32_t>(record + offsetof(ShaderHeaderLayout, dataSize));
    auto described = ShaderCacheFileBacked::DescribedBlobSize(record + kRecordHeaderSize, available, type);
    return dataSize > available && (!described || *described > available);
}

}  // namespace

std::vector<std::uint8_t> ShaderCacheFileBacked::RecordBytes(const ShaderHeader& header,
                                                             const ISerializableStructure& blob)
{
    std::vector<std::uint8_t> bytes(kRecordHeaderSize + blob.GetSerializedSize());
    header.Serialize(bytes.data());
    blob.Serialize(bytes.data() + kRecordHeaderSize);
    return bytes;
}

std::optional<std::uint64_t> ShaderCacheFileBacked::DescribedBlobSize(const std::uint8_t* blob,
                                                                      std::uint64_t available,
                                                                      std::uint8_t bufferType)
{
    if (bufferType >= std::size(kBlobForms) || available < kBlobForms[bufferType].headerSize) {
        return std::nullopt;
    }
    const BlobForm& form = kBlobForms[bufferType];
    auto padding = Bytes::Load<std::uint32_t>(blob + form.lengthsAt + offsetof(BufferFormHeader, padding));
    auto dataSize = Bytes::Load<std::uint32_t>(blob + form.lengthsAt + offsetof(BufferFormHeader, dataSize));
    return std::uint64_t{form.headerSize} + dataSize + padding;
}

std::optional<std::uint64_t> ShaderCacheFileBacked::ReadRecord(const FileBytes& bytes, std::uint64_t offset)
{
    if (bytes.end - offset <= kRecordHeaderSize) {
        throw Corrupted("Shader header or shader blob corrupted!");
    }
    ShaderHeader header;
    header.DeserializeFrom(bytes.At(offset), static_cast<std::uint32_t>(bytes.end - offset));
    const std::uint64_t blobOffset = offset + kRecordHeaderSize;
    const std::uint8_t* blobBytes = bytes.At(blobOffset);
    const auto available = bytes.end - blobOffset;
    // What taking the record adds to memory is known before anything is allocated for it.
    auto withinBudget = [&](std::uint64_t inflated) { return loadedBytes_ + inflated <= loadBudget_; };

    Buffer blob;
    std::uint64_t blobSize = 0;
    switch (header.GetBufferType()) {
    case ShaderHeader::kRawBuffer: {
        RequireBlobInside(header, blobBytes, available, "Raw buffer corrupted!");
        if (!withinBudget(Bytes::Load<std::uint32_t>(blobBytes + offsetof(BufferFormHeader, dataSize)))) {
            return std::nullopt;
        }
        blob.DeserializeFrom(blobBytes, static_cast<std::uint32_t>(available));
        blobSize = blob.GetSerializedSize();
        break;
    }
    case ShaderHeader::kCompressedBuffer: {
        RequireBlobInside(header, blobBytes, available, "Compressed buffer corrupted!");
        CompressedBuffer compressed;
        compressed.DeserializeFrom(blobBytes, static_cast<std::uint32_t>(available));
        blobSize = compressed.GetSerializedSize();
        // No writer stores more in one record than a readable file holds.
        if (compressed.GetUncompressedSize() > kMaxReadableFileSize) {
            throw Corrupted("Compressed buffer corrupted!");
        }
        if (!withinBudget(compressed.GetUncompressedSize())) {
            return std::nullopt;
        }
        blob = compressed.Uncompress();
        break;
    }
    default:
        throw Corrupted("Unknow BufferType, shader header corrupted!");
    }

    if (HashDwords64(blob.GetData(), blob.GetSize() / 4) != header.GetChecksum().GetValue()) {
        return std::nullopt;
    }
    readMark_.lastRecord = offset;
    readMark_.lastKey = header.GetKey();

    std::lock_guard lock(entriesMutex_);
    // What a compressed record written into this slot may take: a raw blob's header is four bytes
    // shorter than a compressed one's, so its slot holds four bytes less than its data and padding.
    // A slot too small for any compressed blob is not offered.
    const bool reusable = blobSize >= kCompressedBlobHeaderSize;
    const auto slotSize = static_cast<std::uint32_t>(blobSize - (reusable ? kCompressedBlobHeaderSize : 0));
    if (header.IsDead()) {
        if (reusable) {
            evictionPolicy_->AddFreeSpace(offset, slotSize);
        }
    } else {
        if (reusable) {
            evictionPolicy_->AddEntry(header.GetKey(), offset, slotSize, header.GetPolicyValue());
        }
        loadedBytes_ += blob.GetSize();
        CacheEntry& entry = entries_[header.GetKey()];
        entry.SetBuffer(std::move(blob));
        entry.SetFileOffset(offset);
        entry.SetStoredSize(header.GetStoredSize());
        entry.SetPolicyValue(header.GetPolicyValue());
    }
    return blobOffset + blobSize;
}

ShaderCacheFileBacked::WalkEnd ShaderCacheFileBacked::ReadRecordsFrom(const FileBytes& bytes, std::uint64_t offset)
{
    while (offset < bytes.end) {
        if (RunsPastTheEnd(bytes.At(offset), bytes.end - offset)) {
            tornTail_ = offset;
            return WalkEnd::Torn;
        }
        auto next = ReadRecord(bytes, offset);
        if (!next) {
            return WalkEnd::NotTaken;
        }
        offset = *next;
        readMark_.end = offset;
    }
    return WalkEnd::Whole;
}

bool ShaderCacheFileBacked::CutTornTail(const FileBytes& seen)
{
    const std::uint64_t at = *tornTail_;
    tornTail_.reset();
    // Another process may have cut it and appended since: then these are not the bytes to cut.
    if (cacheFile_->GetSize() != seen.end) {
        return false;
    }
    std::vector<std::uint8_t> now(seen.end - at);
    const auto wanted = static_cast<std::uint32_t>(now.size());
    if (cacheFile_->ReadInto(now.data(), wanted, CacheFile::kOriginOffset, at) != wanted ||
        !std::equal(now.begin(), now.end(), seen.At(at))) {
        return false;
    }
    cacheFile_->Truncate(at);
    fileBytesUsed_ = static_cast<std::uint32_t>(at);
    return true;
}

bool ShaderCacheFileBacked::ReadRecords(const std::uint8_t* bytes, std::uint32_t size, DeviceIdentifier expected,
                                        bool skipHeaderCheck)
{
    readMark_ = {};
    tornTail_.reset();
    try {
        {
            std::lock_guard lock(entriesMutex_);
            entries_.clear();
            cursor_ = entries_.end();
            loadedBytes_ = 0;
            // The file is the truth about where records lie: slots known from an earlier read may
            // have been rewritten by another process since.
            evictionPolicy_->ForgetSlots();
        }
        CacheFileHeader fileHeader(config_.GetCheckBuildStamp());
        if (size < kFileHeaderSize) {
            throw Corrupted("Cache file header corrupted!");
        }
        fileHeader.DeserializeFrom(bytes, size);
        if (!skipHeaderCheck) {
            if (!fileHeader.IsValid(expected)) {
                throw DeserializationErrorException(kInconsistentDataMessage);
            }
            readMark_.valid = true;
            readMark_.fileHeader.assign(bytes, bytes + kFileHeaderSize);
            readMark_.end = kFileHeaderSize;
        }
        switch (ReadRecordsFrom({bytes, 0, size}, kFileHeaderSize)) {
        case WalkEnd::NotTaken:
            return false;
        case WalkEnd::Torn:
            fileBytesUsed_ = static_cast<std::uint32_t>(*tornTail_);
            return true;
        case WalkEnd::Whole:
            break;
        }
        fileBytesUsed_ = size;
        return true;
    } catch (const Corrupted&) {
        readMark_.valid = false;
        // Keeps the text that names the damage.
        if (skipHeaderCheck) {
            return true;
        }
        throw;
    } catch (const SerializableStructureException& e) {
        readMark_.valid = false;
        if (skipHeaderCheck) {
            return true;
        }
        throw Corrupted(e.what());
    } catch (const std::exception&) {
        readMark_.valid = false;
        if (skipHeaderCheck) {
            return true;
        }
        throw Corrupted();
    }
}

bool ShaderCacheFileBacked::ReadAppendedTail()
{
    // A policy that evicts rewrites slots in place, which no tail shows.
    if (!readMark_.valid || evictionPolicy_->Evicts()) {
        return false;
    }
    const std::uint64_t size = cacheFile_->GetSize();
    if (size <= readMark_.end || size > kMaxReadableFileSize) {
        return false;
    }
    // The header and the last record walked are still there: the file was not reset and filled again.
    if (cacheFile_->Read(kFileHeaderSize, CacheFile::kOriginBegin) != readMark_.fileHeader) {
        return false;
    }
    if (readMark_.lastRecord != 0) {
        std::vector<std::uint8_t> last =
            cacheFile_->Read(kRecordHeaderSize, CacheFile::kOriginOffset, readMark_.lastRecord);
        if (last.size() != kRecordHeaderSize) {
            return false;
        }
        ShaderHeader header;
        header.DeserializeFrom(last.data(), kRecordHeaderSize);
        if (!header.GetKey().Equals(readMark_.lastKey)) {
            return false;
        }
    }
    const std::uint64_t from = readMark_.end;
    std::vector<std::uint8_t> tail(size - from);
    const auto wanted = static_cast<std::uint32_t>(tail.size());
    if (cacheFile_->ReadInto(tail.data(), wanted, CacheFile::kOriginOffset, from) != wanted) {
        return false;
    }
    RecordLastWriteTime();
    tornTail_.reset();
    const FileBytes seen{tail.data(), from, size};
    WalkEnd end = WalkEnd::Whole;
    try {
        end = ReadRecordsFrom(seen, from);
    } catch (const std::exception&) {
        // Damage is for the whole reload to find, and to reset.
        readMark_.valid = false;
        return false;
    }
    if (end == WalkEnd::Whole) {
        fileBytesUsed_ = static_cast<std::uint32_t>(size);
    } else if (end == WalkEnd::Torn && CutTornTail(seen)) {
        RecordLastWriteTime();
    }
    return true;
}

void ShaderCacheFileBacked::MarkAppended(std::uint64_t offset, const Key& key, std::uint32_t dataSize)
{
    if (readMark_.valid && readMark_.end == offset) {
        readMark_.end = offset + kRecordHeaderSize + dataSize;
        readMark_.lastRecord = offset;
        readMark_.lastKey = key;
    }
}

bool ShaderCacheFileBacked::WriteRecord(const UpdateRequest& request)
{
    const Key& key = request.key;
    CacheEntry& entry = *request.entry;
    const Buffer& data = entry.GetBuffer();
    ShaderHeader header(key, data, entry.GetPolicyValue());
    CompressedBuffer blob(data.GetData(), data.GetSize(), {});
    header.SetBufferType(ShaderHeader::kCompressedBuffer);
    const std::uint32_t storedSize = blob.GetSize();
    std::uint32_t slotSize = storedSize;

    // Whole records must stay within the limit, or the file grows past the size its readers accept.
    // The end is the file's own: after a read that stopped early the bytes used count less.
    const std::uint64_t limit = FileSizeLimit();
    const std::uint64_t used = BytesInUse();
    constexpr std::uint64_t overhead = kRecordHeaderSize + kCompressedBlobHeaderSize;
    const auto room = static_cast<std::uint32_t>(used + overhead < limit ? limit - used - overhead : 0);

    std::uint64_t offset = 0;
    const bool found = evictionPolicy_->FindSpace(key, room, offset, slotSize, entries_, entriesMutex_);
    blob.SetPadding(slotSize - storedSize);
    header.SetDataSize(blob.GetSerializedSize());
    header.SetStoredSize(storedSize);
    {
        std::lock_guard lock(entriesMutex_);
        header.SetPolicyValue(entry.GetPolicyValue());
    }

    if (!found) {
        if (used + overhead + slotSize > limit) {
            if (!evictionPolicy_->Evicts()) {
                full_ = true;
            }
            return false;
        }
        offset = cacheFile_->Seek(CacheFile::kOriginEnd, 0);
        fileBytesUsed_ = static_cast<std::uint32_t>(offset + kRecordHeaderSize + header.GetDataSize());
        MarkAppended(offset, key, header.GetDataSize());
        std::lock_guard lock(entriesMutex_);
        evictionPolicy_->AddEntry(key, offset, slotSize, 0);
    }
    {
        std::lock_guard lock(entriesMutex_);
        entry.SetFileOffset(offset);
        entry.SetStoredSize(storedSize);
    }

    cacheFile_->Seek(CacheFile::kOriginOffset, offset);
    cacheFile_->Write(RecordBytes(header, blob), CacheFile::kOriginCurrent);
    RecordLastWriteTime();
    return true;
}

}  // namespace ShaderCache

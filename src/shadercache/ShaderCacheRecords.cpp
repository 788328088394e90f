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

// The serialised size a blob's own length fields describe, or nothing when they lie past the bytes.
std::optional<std::uint64_t> DescribedBlobSize(const std::uint8_t* blob, std::uint64_t available,
                                               std::size_t formHeaderSize, std::size_t bufferHeaderAt)
{
    if (available < formHeaderSize) {
        return std::nullopt;
    }
    auto padding = Bytes::Load<std::uint32_t>(blob + bufferHeaderAt + offsetof(BufferFormHeader, padding));
    auto dataSize = Bytes::Load<std::uint32_t>(blob + bufferHeaderAt + offsetof(BufferFormHeader, dataSize));
    return std::uint64_t{formHeaderSize} + dataSize + padding;
}

// Checks the blob against the record header's data size and against its own length fields.
void RequireBlobInside(const ShaderHeader& header, const std::uint8_t* blob, std::uint64_t available,
                       std::size_t formHeaderSize, std::size_t bufferHeaderAt, const char* message)
{
    auto described = DescribedBlobSize(blob, available, formHeaderSize, bufferHeaderAt);
    if (available < header.GetDataSize() || !described || *described > available) {
        throw Corrupted(message);
    }
}

}  // namespace

std::uint64_t ShaderCacheFileBacked::ReadRecord(const std::uint8_t* bytes, std::uint64_t size, std::uint64_t offset,
                                                bool& checksumOk)
{
    if (size - offset <= kRecordHeaderSize) {
        throw Corrupted("Shader header or shader blob corrupted!");
    }
    ShaderHeader header;
    header.DeserializeFrom(bytes + offset, static_cast<std::uint32_t>(size - offset));
    const std::uint64_t blobOffset = offset + kRecordHeaderSize;
    const std::uint8_t* blobBytes = bytes + blobOffset;
    const auto available = size - blobOffset;

    Buffer blob;
    std::uint64_t blobSize = 0;
    switch (header.GetBufferType()) {
    case ShaderHeader::kRawBuffer: {
        RequireBlobInside(header, blobBytes, available, sizeof(BufferFormHeader), 0, "Raw buffer corrupted!");
        blob.DeserializeFrom(blobBytes, static_cast<std::uint32_t>(available));
        blobSize = blob.GetSerializedSize();
        break;
    }
    case ShaderHeader::kCompressedBuffer: {
        RequireBlobInside(header, blobBytes, available, sizeof(CompressedBufferFormHeader),
                          offsetof(CompressedBufferFormHeader, buffer), "Compressed buffer corrupted!");
        CompressedBuffer compressed;
        compressed.DeserializeFrom(blobBytes, static_cast<std::uint32_t>(available));
        blobSize = compressed.GetSerializedSize();
        blob = compressed.Uncompress();
        break;
    }
    default:
        throw Corrupted("Unknow BufferType, shader header corrupted!");
    }

    if (HashDwords64(blob.GetData(), blob.GetSize() / 4) != header.GetChecksum().GetValue()) {
        checksumOk = false;
        return offset;
    }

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
        CacheEntry& entry = entries_[header.GetKey()];
        entry.SetBuffer(std::move(blob));
        entry.SetFileOffset(offset);
        entry.SetStoredSize(header.GetStoredSize());
        entry.SetPolicyValue(header.GetPolicyValue());
    }
    return blobOffset + blobSize;
}

bool ShaderCacheFileBacked::ReadRecords(const std::uint8_t* bytes, std::uint32_t size, DeviceIdentifier expected,
                                        bool skipHeaderCheck)
{
    try {
        {
            std::lock_guard lock(entriesMutex_);
            entries_.clear();
            cursor_ = entries_.end();
            // The file is the truth about where records lie: slots known from an earlier read may
            // have been rewritten by another process since.
            evictionPolicy_->ForgetSlots();
        }
        CacheFileHeader fileHeader(config_.GetCheckBuildStamp());
        if (size < kFileHeaderSize) {
            throw Corrupted("Cache file header corrupted!");
        }
        fileHeader.DeserializeFrom(bytes, size);
        if (!skipHeaderCheck && !fileHeader.IsValid(expected)) {
            throw DeserializationErrorException(kInconsistentDataMessage);
        }
        for (std::uint64_t offset = kFileHeaderSize; offset < size;) {
            bool checksumOk = true;
            offset = ReadRecord(bytes, size, offset, checksumOk);
            if (!checksumOk) {
                return false;
            }
        }
        fileBytesUsed_ = size;
        return true;
    } catch (const Corrupted&) {
        // Keeps the text that names the damage.
        if (skipHeaderCheck) {
            return true;
        }
        throw;
    } catch (const SerializableStructureException& e) {
        if (skipHeaderCheck) {
            return true;
        }
        throw Corrupted(e.what());
    } catch (const std::exception&) {
        if (skipHeaderCheck) {
            return true;
        }
        throw Corrupted();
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
        std::lock_guard lock(entriesMutex_);
        evictionPolicy_->AddEntry(key, offset, slotSize, 0);
    }
    {
        std::lock_guard lock(entriesMutex_);
        entry.SetFileOffset(offset);
        entry.SetStoredSize(storedSize);
    }

    std::vector<std::uint8_t> headerBytes;
    std::vector<std::uint8_t> blobBytes;
    header.Serialize(headerBytes);
    blob.Serialize(blobBytes);
    cacheFile_->Seek(CacheFile::kOriginOffset, offset);
    cacheFile_->Write(headerBytes, CacheFile::kOriginCurrent);
    cacheFile_->Write(blobBytes, CacheFile::kOriginCurrent);
    RecordLastWriteTime();
    return true;
}

}  // namespace ShaderCache

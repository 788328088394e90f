// The value of a file-backed cache's map: the uncompressed blob and where its record lies in the file.
#pragma once

#include "shadercache/Buffer.h"

#include <cstdint>
#include <utility>

namespace ShaderCache {

class CacheEntry {
public:
    CacheEntry() = default;
    CacheEntry(const Buffer& data, std::uint64_t fileOffset) : data_(data), fileOffset_(fileOffset) {}
    CacheEntry(Buffer&& data, std::uint64_t fileOffset) : data_(std::move(data)), fileOffset_(fileOffset) {}

    const Buffer& GetBuffer() const { return data_; }
    Buffer& GetBuffer() { return data_; }
    void SetBuffer(const Buffer& data) { data_ = data; }
    void SetBuffer(Buffer&& data) { data_ = std::move(data); }
    // The offset of the record header in the cache file.
    std::uint64_t GetFileOffset() const { return fileOffset_; }
    void SetFileOffset(std::uint64_t offset) { fileOffset_ = offset; }
    // The compressed length of the record's data; 0 for a raw record.
    std::uint32_t GetStoredSize() const { return storedSize_; }
    void SetStoredSize(std::uint32_t size) { storedSize_ = size; }
    std::uint32_t GetPolicyValue() const { return policyValue_; }
    void SetPolicyValue(std::uint32_t value) { policyValue_ = value; }

private:
    Buffer data_;
    std::uint64_t fileOffset_ = 0;
    std::uint32_t storedSize_ = 0;
    std::uint32_t policyValue_ = 0;
};

}  // namespace ShaderCache

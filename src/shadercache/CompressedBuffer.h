// A buffer holding the zlib form (level 1) of some input, as records are stored in cache files.
// GetData and GetSize give the compressed bytes; the storage keeps zlib's bound as room.
#pragma once

#include "shadercache/Buffer.h"

namespace ShaderCache {

class CompressedBuffer : public Buffer {
public:
    CompressedBuffer() = default;
    explicit CompressedBuffer(const IBuffer& source);
    // The bytes stay the caller's; the deleter applies to the compressed storage.
    CompressedBuffer(const std::uint8_t* data, std::uint32_t size, BufferDeleter deleter);
    CompressedBuffer(const CompressedBuffer& other);
    CompressedBuffer& operator=(const CompressedBuffer& other);
    CompressedBuffer(CompressedBuffer&& other) noexcept;
    CompressedBuffer& operator=(CompressedBuffer&& other) noexcept;

    // Compresses size bytes at data instead of adopting them; a null data allocates size bytes
    // uncompressed (uncompressed size 0). Throws SerializationErrorCompressionException.
    void Assign(std::uint32_t size, std::uint8_t* data, BufferDeleter deleter) override;
    void Resize(std::uint32_t) override {}
    void Release() override;
    bool IsCompressed() const override { return true; }

    // The inflated bytes; throws SerializationErrorUncompressException unless the stream inflates to
    // exactly the uncompressed size and uses every compressed byte.
    Buffer Uncompress() const;
    std::uint32_t GetUncompressedSize() const { return uncompressedSize_; }
    // Compressed size / uncompressed size; 0 when nothing was compressed.
    float GetCompressionRatio() const;

    // Uncompressed size, then the Buffer form.
    std::uint32_t GetSerializedSize() const override;
    void SerializeTo(std::uint8_t* dest) const override;
    void DeserializeFrom(const std::uint8_t* data, std::uint32_t size) override;

private:
    void Compress(const std::uint8_t* data, std::uint32_t size, BufferDeleter deleter);

    std::uint32_t uncompressedSize_ = 0;
};

}  // namespace ShaderCache

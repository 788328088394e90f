/*
 * Deflates input into the inherited Buffer storage and inflates it again on demand, with
 * uncompressedSize_ linking the two. Construction from raw input and Assign both go through
 * Compress, which allocates for the worst case and then cuts the size to what zlib produced. An
 * uncompressedSize_ of 0 means that nothing was compressed, and Uncompress then returns an empty
 * buffer. A deserialized size is taken as read and is checked only by Uncompress.
 */
#include "shadercache/CompressedBuffer.h"

#include "shadercache/ByteOrder.h"
#include "shadercache/Exceptions.h"

#include <zlib.h>

#include <new>
#include <utility>

namespace ShaderCache {
namespace {

// Deflate cannot expand a stream more than 1032-fold, so a larger claimed size is not worth allocating.
constexpr std::uint64_t kMaxInflateRatio = 1032;

}  // namespace

CompressedBuffer::CompressedBuffer(const IBuffer& source)
{
    Compress(source.GetData(), source.GetSize(), {});
}

CompressedBuffer::CompressedBuffer(const std::uint8_t* data, std::uint32_t size, BufferDeleter deleter)
{
    Compress(data, size, std::move(deleter));
}

CompressedBuffer::CompressedBuffer(const CompressedBuffer& other)
    : Buffer(other), uncompressedSize_(other.uncompressedSize_)
{
}

CompressedBuffer& CompressedBuffer::operator=(const CompressedBuffer& other)
{
    Buffer::operator=(other);
    uncompressedSize_ = other.uncompressedSize_;
    return *this;
}

// std::move(other) hands over only the Buffer part, so other.uncompressedSize_ can still be read
// afterwards; zeroing it makes the source report nothing compressed.
CompressedBuffer::CompressedBuffer(CompressedBuffer&& other) noexcept
    : Buffer(std::move(other)), uncompressedSize_(std::exchange(other.uncompressedSize_, 0))
{
}

CompressedBuffer& CompressedBuffer::operator=(CompressedBuffer&& other) noexcept
{
    if (this != &other) {
        Buffer::operator=(std::move(other));
        uncompressedSize_ = std::exchange(other.uncompressedSize_, 0);
    }
    return *this;
}

void CompressedBuffer::Assign(std::uint32_t size, std::uint8_t* data, BufferDeleter deleter)
{
    Compress(data, size, std::move(deleter));
}

void CompressedBuffer::Compress(const std::uint8_t* data, std::uint32_t size, BufferDeleter deleter)
{
    // Cleared first and set again only after success, so a throw below leaves an object whose
    // Uncompress yields an empty buffer, not a size that disagrees with the bytes.
    uncompressedSize_ = 0;
    if (size == 0 || data == nullptr) {
        Buffer::Assign(size, nullptr, std::move(deleter));
        return;
    }
    const uLong bound = compressBound(size);
    if (bound < size) {
        throw SerializationErrorCompressionException();
    }
    Buffer::Assign(static_cast<std::uint32_t>(bound), nullptr, std::move(deleter));
    // Goes in as the room available and comes out as the bytes written.
    uLongf compressedLength = bound;
    if (compress2(GetData(), &compressedLength, data, size, 1) != Z_OK) {
        throw SerializationErrorCompressionException();
    }
    SetSizeInPlace(static_cast<std::uint32_t>(compressedLength));
    uncompressedSize_ = size;
}

void CompressedBuffer::Release()
{
    uncompressedSize_ = 0;
    Buffer::Release();
}

Buffer CompressedBuffer::Uncompress() const
{
    if (uncompressedSize_ == 0) {
        return Buffer();
    }
    // The 64-bit ratio makes the product 64 bits wide, so it cannot wrap; 100 compressed bytes
    // admit a claim of up to 103200.
    if (uncompressedSize_ > GetSize() * kMaxInflateRatio) {
        throw SerializationErrorUncompressException();
    }
    auto* storage = new (std::nothrow) std::uint8_t[uncompressedSize_];
    if (storage == nullptr) {
        throw SerializationErrorUncompressException();
    }
    Buffer out(storage, uncompressedSize_, {});
    uLongf produced = uncompressedSize_;
    uLong consumed = GetSize();
    // Z_OK alone is not enough: a claim larger than the real output leaves produced short, and
    // bytes after the end of the stream leave consumed short.
    if (uncompress2(out.GetData(), &produced, GetData(), &consumed) != Z_OK || produced != uncompressedSize_ ||
        consumed != GetSize()) {
        throw SerializationErrorUncompressException();
    }
    return out;
}

float CompressedBuffer::GetCompressionRatio() const
{
    return uncompressedSize_ == 0 ? 0.0f : static_cast<float>(GetSize()) / static_cast<float>(uncompressedSize_);
}

std::uint32_t CompressedBuffer::GetSerializedSize() const
{
    return sizeof(std::uint32_t) + Buffer::GetSerializedSize();
}

void CompressedBuffer::SerializeTo(std::uint8_t* dest) const
{
    RequireDestination(dest);
    Bytes::Store(dest, uncompressedSize_);
    Buffer::SerializeTo(dest + sizeof(std::uint32_t));
}

void CompressedBuffer::DeserializeFrom(const std::uint8_t* data, std::uint32_t size)
{
    RequireSource(data, size, sizeof(std::uint32_t));
    const auto uncompressedSize = Bytes::Load<std::uint32_t>(data);
    Buffer::DeserializeFrom(data + sizeof(std::uint32_t), size - sizeof(std::uint32_t));
    // Set last, so a throw from the Buffer part keeps the old value.
    uncompressedSize_ = uncompressedSize;
}

}  // namespace ShaderCache

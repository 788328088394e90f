/*
 * Keeps one heap block with its size and an optional deleter, and converts it to and from a form
 * of header, bytes and zeroed padding. Whatever replaces the block passes through FreeStorage,
 * which uses the deleter set at that moment, so the order of freeing and setting members matters.
 * Release alone drops the block without freeing it.
 */
#include "shadercache/Buffer.h"

#include "shadercache/ByteOrder.h"
#include "shadercache/Exceptions.h"
#include "shadercache/FileLayout.h"

#include <cstring>
#include <new>
#include <utility>

namespace ShaderCache {

// Delegating to the default constructor gives the members their empty state first, so the
// FreeStorage inside Allocate finds a null pointer.
Buffer::Buffer(std::uint32_t size) : Buffer()
{
    Allocate(size);
}

Buffer::Buffer(std::uint8_t* data, std::uint32_t size, BufferDeleter deleter) : Buffer()
{
    Assign(size, data, std::move(deleter));
}

Buffer::Buffer(const Buffer& other) : Buffer()
{
    CopyFrom(other);
}

Buffer& Buffer::operator=(const Buffer& other)
{
    if (this != &other) {
        CopyFrom(other);
    }
    return *this;
}

Buffer::Buffer(Buffer&& other) noexcept : Buffer()
{
    MoveFrom(other);
}

Buffer& Buffer::operator=(Buffer&& other) noexcept
{
    if (this != &other) {
        MoveFrom(other);
    }
    return *this;
}

Buffer::~Buffer()
{
    FreeStorage();
}

void Buffer::FreeStorage()
{
    // The pointer is tested, not the size, because Resize(0) leaves a block behind with size 0.
    if (data_ != nullptr) {
        if (deleter_) {
            deleter_(data_);
        } else {
            delete[] data_;
        }
    }
    data_ = nullptr;
    size_ = 0;
}

void Buffer::CopyFrom(const Buffer& other)
{
    if (other.size_ != 0 && other.data_ == nullptr) {
        throw SerializableStructureException();
    }
    // The copy is complete before the old block goes, so a failed allocation leaves this buffer as
    // it was.
    std::uint8_t* copy = nullptr;
    if (other.size_ != 0) {
        copy = new (std::nothrow) std::uint8_t[other.size_];
        if (copy == nullptr) {
            throw SerializableStructureException();
        }
        std::memcpy(copy, other.data_, other.size_);
    }
    FreeStorage();
    data_ = copy;
    size_ = other.size_;
    deleter_ = other.deleter_;
}

void Buffer::MoveFrom(Buffer& other) noexcept
{
    FreeStorage();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    deleter_ = std::move(other.deleter_);
    // A moved-from std::function has an unspecified state, so it is cleared explicitly.
    other.deleter_ = nullptr;
}

void Buffer::Assign(std::uint32_t size, std::uint8_t* data, BufferDeleter deleter)
{
    // The old block must go through the old deleter, hence before the new one is stored.
    FreeStorage();
    deleter_ = std::move(deleter);
    if (size != 0) {
        data_ = data != nullptr ? data : new std::uint8_t[size];
        size_ = size;
    }
}

void Buffer::Resize(std::uint32_t newSize)
{
    // No capacity is kept, so growth is judged by the current size: going from 100 to 40 and then
    // to 60 allocates 60 new bytes, copies 40 and leaves 20 zero.
    if (newSize > size_) {
        auto* grown = new std::uint8_t[newSize]();
        if (size_ != 0) {
            std::memcpy(grown, data_, size_);
        }
        FreeStorage();
        data_ = grown;
    } else if (newSize < size_) {
        std::memset(data_ + newSize, 0, size_ - newSize);
    }
    size_ = newSize;
}

void Buffer::Release()
{
    data_ = nullptr;
    size_ = 0;
    deleter_ = nullptr;
}

void Buffer::Allocate(std::uint32_t size)
{
    FreeStorage();
    if (size != 0) {
        data_ = new std::uint8_t[size];
        size_ = size;
    }
}

bool Buffer::Equals(const IBuffer& other) const
{
    // IBuffer and ISerializableStructure are unrelated bases, so the cross-cast needs
    // dynamic_cast; an object without the second base compares unequal.
    const auto* structure = dynamic_cast<const ISerializableStructure*>(&other);
    return structure != nullptr && Equals(*structure);
}

bool Buffer::Equals(const ISerializableStructure& other) const
{
    // The tag check is what permits the static_cast below.
    if (other.GetTypeTag() != GetTypeTag()) {
        return false;
    }
    const auto& o = static_cast<const Buffer&>(other);
    if (size_ != o.size_) {
        return false;
    }
    return size_ == 0 || data_ == o.data_ || std::memcmp(data_, o.data_, size_) == 0;
}

std::uint32_t Buffer::GetSerializedSize() const
{
    // With 10 bytes and padding 6 this is the header size plus 16, exactly what SerializeTo
    // writes.
    return sizeof(BufferFormHeader) + size_ + GetPadding();
}

void Buffer::SerializeTo(std::uint8_t* dest) const
{
    RequireDestination(dest);
    if (size_ != 0 && data_ == nullptr) {
        throw SerializationErrorException();
    }
    const BufferFormHeader header{GetPadding(), size_};
    std::memcpy(dest, &header, sizeof(header));
    if (size_ != 0) {
        std::memcpy(dest + sizeof(header), data_, size_);
    }
    std::memset(dest + sizeof(header) + size_, 0, GetPadding());
}

void Buffer::DeserializeFrom(const std::uint8_t* data, std::uint32_t size)
{
    RequireSource(data, size, sizeof(BufferFormHeader));
    BufferFormHeader header;
    std::memcpy(&header, data, sizeof(header));
    // The sum is made in 64 bits so that large header values cannot wrap: 0xFFFFFFF0 plus 0x20
    // would be only 0x10 in 32 bits.
    RequireSource(data, size, std::uint64_t{sizeof(header)} + header.dataSize + header.padding);

    // The bytes are copied out before the old block is freed, so a failed allocation keeps the
    // previous contents.
    std::uint8_t* bytes = nullptr;
    if (header.dataSize != 0) {
        bytes = new (std::nothrow) std::uint8_t[header.dataSize];
        if (bytes == nullptr) {
            throw DeserializationErrorException();
        }
        std::memcpy(bytes, data + sizeof(header), header.dataSize);
    }
    // Allocate's semantics: the old storage goes, the deleter stays.
    FreeStorage();
    data_ = bytes;
    size_ = header.dataSize;
    SetPadding(header.padding);
}

}  // namespace ShaderCache

// Owned byte ranges that travel through the cache: every blob handed in by the pipeline code and every
// record read back from a file. A Buffer is also a serialisable structure (padding, size, bytes).
#pragma once

#include "shadercache/SerializableStructure.h"

#include <cstdint>
#include <functional>

namespace ShaderCache {

// Releases a buffer's storage in place of array delete. It is also applied to storage the buffer
// allocated itself (after a copy, a growing Resize or a compressing Assign), so it must accept that too.
using BufferDeleter = std::function<void(std::uint8_t*)>;

class IBuffer {
public:
    virtual ~IBuffer() = default;
    // Replaces the contents: a non-zero size adopts data, or allocates that many bytes when data is null.
    virtual void Assign(std::uint32_t size, std::uint8_t* data, BufferDeleter deleter) = 0;
    virtual void Resize(std::uint32_t newSize) = 0;
    // Forgets the storage without releasing it; take it with GetData first.
    virtual void Release() = 0;
    virtual const std::uint8_t* GetData() const = 0;
    virtual std::uint32_t GetSize() const = 0;
    virtual bool IsCompressed() const = 0;
    virtual bool Equals(const IBuffer& other) const = 0;
};

class Buffer : public IBuffer, public ISerializableStructure {
public:
    Buffer() : ISerializableStructure(SerializableTypeTag::Buffer) {}
    // Uninitialised bytes.
    explicit Buffer(std::uint32_t size);
    // Takes ownership of data; a null data with a non-zero size allocates.
    Buffer(std::uint8_t* data, std::uint32_t size, BufferDeleter deleter);
    // A copy has padding 0; an assigned target keeps its own. Both take the source's deleter.
    Buffer(const Buffer& other);
    Buffer& operator=(const Buffer& other);
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    ~Buffer() override;

    void Assign(std::uint32_t size, std::uint8_t* data, BufferDeleter deleter) override;
    // Growing zero-fills the new tail in new storage; shrinking zeroes the cut bytes and keeps the storage.
    void Resize(std::uint32_t newSize) override;
    void Release() override;
    const std::uint8_t* GetData() const override { return data_; }
    std::uint8_t* GetData() { return data_; }
    std::uint32_t GetSize() const override { return size_; }
    bool IsCompressed() const override { return false; }
    bool Equals(const IBuffer& other) const override;
    bool Equals(const Buffer& other) const { return Equals(static_cast<const ISerializableStructure&>(other)); }
    // New uninitialised storage of the size; the deleter stays set.
    void Allocate(std::uint32_t size);

    // Tag 3, equal sizes and bytes; the padding is not compared.
    bool Equals(const ISerializableStructure& other) const override;
    std::uint32_t GetSerializedSize() const override;
    void SerializeTo(std::uint8_t* dest) const override;
    // The whole form, padding included, must lie in the given bytes; the padding bytes are not read.
    void DeserializeFrom(const std::uint8_t* data, std::uint32_t size) override;
    std::string ToString() const override { return {}; }
    void FromString(const std::string&) override {}

protected:
    // Sets the size without touching the storage, which must hold at least that many bytes.
    void SetSizeInPlace(std::uint32_t size) { size_ = size; }
    // Releases the storage through the deleter, or array delete.
    void FreeStorage();
    void CopyFrom(const Buffer& other);
    void MoveFrom(Buffer& other) noexcept;

private:
    std::uint32_t size_ = 0;
    std::uint8_t* data_ = nullptr;
    BufferDeleter deleter_;
};

}  // namespace ShaderCache

// Reading a fuzz input as the targets do: a few leading bytes choose what is driven (a load path, a
// kind, a version), the rest is the data. Reads past the end give zeros, so every input is usable.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte() { return Take<std::uint8_t>(); }
    std::uint32_t Word() { return Take<std::uint32_t>(); }

    template <typename T>
    T Take()
    {
        T value{};
        const std::size_t n = std::min(sizeof(T), Remaining());
        if (n != 0) {
            std::memcpy(&value, data_ + offset_, n);
        }
        offset_ += n;
        return value;
    }

    // Up to n bytes.
    std::vector<std::uint8_t> Bytes(std::size_t n)
    {
        n = std::min(n, Remaining());
        std::vector<std::uint8_t> bytes(data_ + offset_, data_ + offset_ + n);
        offset_ += n;
        return bytes;
    }
    std::vector<std::uint8_t> Rest() { return Bytes(Remaining()); }
    const std::uint8_t* Here() const { return data_ + offset_; }
    std::size_t Remaining() const { return size_ - offset_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

}  // namespace fuzz

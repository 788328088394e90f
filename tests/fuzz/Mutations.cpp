/*
 * Changes byte buffers at random for the fuzz programs, leaning towards values where length and
 * range checks tend to break. The raw-buffer MutateBytes does the work inside a caller's fixed
 * capacity, and the vector overload gives it room to grow and then trims the result. Every choice
 * comes from the Random passed in, so the order of draws is part of what makes a seed repeat.
 */
#include "Mutations.h"

#include <algorithm>

namespace fuzz {

// Picks one of four ways with equal chance: a fixed edge, near give or take 4, a single set bit,
// or anything from 0 to twice near. Arithmetic around near wraps, so near 0 can give 0xFFFFFFFC.
std::uint32_t BoundaryWord(Random& random, std::uint32_t near)
{
    static constexpr std::uint32_t kEdges[] = {0,          1,          2,          3,          4,
                                               7,          8,          0x7F,       0x80,       0xFF,
                                               0x100,      0x7FFF,     0x8000,     0xFFFF,     0x10000,
                                               0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF, 0x10000000};
    switch (random.Below(4)) {
    case 0:
        return kEdges[random.Below(std::size(kEdges))];
    case 1:
        return near + random.Below(9) - 4;
    case 2:
        return 1u << random.Below(32);
    default:
        // Near 0 would leave 0 as the only result, so it draws from 0 to 15 instead. The 64-bit
        // product keeps the bound from wrapping: 0x80000000 doubled in 32 bits would be 0.
        return near == 0 ? random.Below(16) : random.Below(std::uint64_t{near} * 2 + 1);
    }
}

// Needs size <= maxSize and maxSize writable bytes at data; otherwise maxSize - size would wrap
// and the growing cases would write past the end.
std::size_t MutateBytes(std::uint8_t* data, std::size_t size, std::size_t maxSize, Random& random)
{
    const std::uint32_t changes = 1 + random.Below(4);
    for (std::uint32_t c = 0; c < changes; ++c) {
        // An empty input can only be appended to, as the other cases need at least one byte to
        // pick from.
        switch (random.Below(size == 0 ? 1 : 9)) {
        case 0: {  // append a few bytes
            const std::size_t n = std::min<std::size_t>(1 + random.Below(16), maxSize - size);
            for (std::size_t i = 0; i < n; ++i) {
                data[size + i] = static_cast<std::uint8_t>(random.Next());
            }
            size += n;
            break;
        }
        case 1:
            data[random.Below(size)] ^= static_cast<std::uint8_t>(1u << random.Below(8));
            break;
        case 2:
            data[random.Below(size)] = static_cast<std::uint8_t>(BoundaryWord(random, 0));
            break;
        case 3: {  // a little-endian word
            if (size >= 4) {
                const std::uint32_t value = BoundaryWord(random, static_cast<std::uint32_t>(size));
                // The last start is size - 4: with 10 bytes the offset runs from 0 to 6. The value
                // is drawn around the input's size, to hit length fields.
                std::memcpy(data + random.Below(size - 3), &value, 4);
            }
            break;
        }
        case 4: {  // a word moved by a small amount
            if (size >= 4) {
                const std::size_t at = random.Below(size - 3);
                std::uint32_t value;
                std::memcpy(&value, data + at, 4);
                value += random.Below(33) - 16;
                std::memcpy(data + at, &value, 4);
            }
            break;
        }
        case 5: {  // erase a range
            const std::size_t at = random.Below(size);
            const std::size_t n = std::min<std::size_t>(1 + random.Below(32), size - at);
            std::memmove(data + at, data + at + n, size - at - n);
            size -= n;
            break;
        }
        case 6: {  // insert random bytes
            const std::size_t n = std::min<std::size_t>(1 + random.Below(32), maxSize - size);
            const std::size_t at = random.Below(size + 1);
            std::memmove(data + at + n, data + at, size - at);
            for (std::size_t i = 0; i < n; ++i) {
                data[at + i] = static_cast<std::uint8_t>(random.Next());
            }
            size += n;
            break;
        }
        case 7: {  // repeat a range elsewhere
            const std::size_t from = random.Below(size);
            const std::size_t n = std::min<std::size_t>({1 + random.Below(64), size - from, maxSize - size});
            const std::size_t at = random.Below(size + 1);
            // Copied out first, because the shift below can move or overwrite the source range.
            std::vector<std::uint8_t> piece(data + from, data + from + n);
            std::memmove(data + at + n, data + at, size - at);
            if (n != 0) {
                std::memcpy(data + at, piece.data(), n);
            }
            size += n;
            break;
        }
        default:  // cut the end
            size = random.Below(size + 1);
            break;
        }
        // This leaves the loop, not the switch, so an input cut to nothing is returned empty.
        if (size == 0) {
            break;
        }
    }
    return size;
}

void MutateBytes(std::vector<std::uint8_t>& bytes, std::size_t maxSize, Random& random)
{
    // No change grows the input by more than 64 bytes.
    const std::size_t size = bytes.size();
    // Four changes of at most 64 bytes need 256 spare: with maxSize 1000, 100 bytes become 356 and
    // 990 become 1000. An input already over maxSize keeps its size as the limit.
    bytes.resize(std::max(size, std::min(maxSize, size + 4 * 64)));
    bytes.resize(MutateBytes(bytes.data(), size, bytes.size(), random));
}

std::size_t Emit(const std::vector<std::uint8_t>& bytes, std::uint8_t* data, std::size_t maxSize)
{
    // Output that does not fit is cut at maxSize, and the return value is the count actually
    // written.
    const std::size_t n = std::min(bytes.size(), maxSize);
    if (n != 0) {
        std::memcpy(data, bytes.data(), n);
    }
    return n;
}

void PokeBoundaryWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t near, Random& random)
{
    // Two of the four ways BoundaryWord draws depend on near, so passing the field's expected
    // value makes close misses likely.
    StoreAt<std::uint32_t>(bytes, at, BoundaryWord(random, near));
}

}  // namespace fuzz

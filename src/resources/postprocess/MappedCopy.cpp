#include "resources/postprocess/MappedCopy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace VANTO::postprocess {

namespace {

// Writes `bytes` bytes at `offset` within the aligned 16-byte block at `block`: the store's window never
// leaves the block (and so the page) of the bytes it writes.
void MaskedStore(std::byte* block, std::size_t offset, const std::byte* from, std::size_t bytes)
{
    alignas(16) std::byte staged[16] = {};
    alignas(16) std::int8_t mask[16] = {};
    std::memcpy(staged + offset, from, bytes);
    std::memset(mask + offset, -1, bytes);
    _mm_maskmoveu_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(staged)),
                        _mm_load_si128(reinterpret_cast<const __m128i*>(mask)), reinterpret_cast<char*>(block));
}

}  // namespace

void StreamingCopy(void* destination, const void* source, std::size_t bytes)
{
    auto* to = static_cast<std::byte*>(destination);
    const auto* from = static_cast<const std::byte*>(source);
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(to) % 16;
    const std::size_t head = misalignment == 0 ? 0 : std::min<std::size_t>(16 - misalignment, bytes);
    if (head != 0) {
        MaskedStore(reinterpret_cast<std::byte*>(reinterpret_cast<std::uintptr_t>(to) - misalignment), misalignment, from,
                    head);
        to += head;
        from += head;
        bytes -= head;
    }
    for (; bytes >= 16; bytes -= 16, to += 16, from += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    }
    if (bytes != 0) {
        MaskedStore(to, 0, from, bytes);
    }
    _mm_sfence();
}

}  // namespace VANTO::postprocess

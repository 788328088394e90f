#include "shadercache/CityHash.h"

#include "shadercache/CityHashInternal.h"

#include <smmintrin.h>

using namespace CityHashInternal;

namespace {

// Rotate32(word * c1, 17) * c2 of four words at once, read from p (16 bytes).
inline __m128i MixWords(const std::uint8_t* p)
{
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i m = _mm_mullo_epi32(words, _mm_set1_epi32(static_cast<int>(c1)));
    m = _mm_or_si128(_mm_srli_epi32(m, 17), _mm_slli_epi32(m, 15));
    return _mm_mullo_epi32(m, _mm_set1_epi32(static_cast<int>(c2)));
}

template <int Lane>
inline std::uint32_t LaneOf(__m128i v)
{
    return static_cast<std::uint32_t>(_mm_extract_epi32(v, Lane));
}

}  // namespace

namespace {

// The whole 64-bit hash, every length class included. CityHash64 hands it only inputs over 64 bytes:
// out of line, the long loop keeps its own register allocation (on this 32-bit target it is the best
// of the forms tried, and it leaves the 64-bit additions in the general registers), while the short
// classes are not compiled around the loop's registers.
[[gnu::noinline]] std::uint64_t HashAnyLength64(const void* data, std::uint32_t length)
{
    const auto* s = static_cast<const std::uint8_t*>(data);
    std::uint32_t len = length;
    if (len <= 32) {
        return len <= 16 ? HashLen0to16(s, len) : HashLen17to32(s, len);
    }
    if (len <= 64) {
        return HashLen33to64(s, len);
    }

    // Longer inputs hash their tail first, then walk 64-byte chunks keeping 56 bytes of state.
    std::uint64_t x = Fetch64(s + len - 40);
    std::uint64_t y = Fetch64(s + len - 16) + Fetch64(s + len - 56);
    std::uint64_t z = HashLen16(Fetch64(s + len - 48) + len, Fetch64(s + len - 24));
    Uint128 v = WeakHashLen32WithSeeds(s + len - 64, len, z);
    Uint128 w = WeakHashLen32WithSeeds(s + len - 32, y + k1, x);
    x = x * k1 + Fetch64(s);

    len = (len - 1) & ~63u;
    do {
        x = Rotate(x + y + v.low + Fetch64(s + 8), 37) * k1;
        y = Rotate(y + v.high + Fetch64(s + 48), 42) * k1;
        x ^= w.high;
        y += v.low + Fetch64(s + 40);
        z = Rotate(z + w.low, 33) * k1;
        v = WeakHashLen32WithSeeds(s, v.high * k1, x + w.low);
        w = WeakHashLen32WithSeeds(s + 32, z + w.high, y + Fetch64(s + 16));
        std::swap(z, x);
        s += 64;
        len -= 64;
    } while (len != 0);
    return HashLen16(HashLen16(v.low, w.low) + ShiftMix(y) * k1 + z, HashLen16(v.high, w.high) + x);
}

}  // namespace

// Its short classes are a few dozen instructions on the path of every short key: aligned to a cache line,
// they are fetched from as few lines as can be, wherever the linker puts the code around them. Out of
// line even where link-time optimisation could inline it: in a caller's loop the short classes lose the
// registers they were laid out for (a 64-byte key took a quarter longer).
[[gnu::aligned(64), gnu::noinline]] std::uint64_t CityHash64(const void* data, std::uint32_t length)
{
    const auto* s = static_cast<const std::uint8_t*>(data);
    if (length <= 32) {
        return length <= 16 ? HashLen0to16(s, length) : HashLen17to32(s, length);
    }
    if (length <= 64) {
        return HashLen33to64(s, length);
    }
    return HashAnyLength64(data, length);
}

std::uint32_t Hash32Len13to24(const void* data, std::uint32_t length)
{
    return CityHashInternal::Hash32Len13to24(static_cast<const std::uint8_t*>(data), length);
}

std::uint32_t CityHash32(const void* data, std::uint32_t length)
{
    const auto* s = static_cast<const std::uint8_t*>(data);
    std::uint32_t len = length;
    if (len <= 24) {
        if (len <= 12) {
            return len <= 4 ? Hash32Len0to4(s, len) : Hash32Len5to12(s, len);
        }
        return CityHashInternal::Hash32Len13to24(s, len);
    }

    std::uint32_t h = len;
    std::uint32_t g = c1 * len;
    std::uint32_t f = g;
    std::uint32_t a0 = Rotate32(Fetch32(s + len - 4) * c1, 17) * c2;
    // The words at len-20 to len-8 are mixed together in an SSE register: the general registers carry
    // the three chains, and each multiplication there would take one of their slots.
    const __m128i tail = MixWords(s + len - 20);
    std::uint32_t a1 = LaneOf<3>(tail);
    std::uint32_t a2 = LaneOf<1>(tail);
    std::uint32_t a3 = LaneOf<2>(tail);
    std::uint32_t a4 = LaneOf<0>(tail);
    h ^= a0;
    h = Rotate32(h, 19);
    h = h * 5 + 0xe6546b64u;
    h ^= a2;
    h = Rotate32(h, 19);
    h = h * 5 + 0xe6546b64u;
    g ^= a1;
    g = Rotate32(g, 19);
    g = g * 5 + 0xe6546b64u;
    g ^= a3;
    g = Rotate32(g, 19);
    g = g * 5 + 0xe6546b64u;
    f += a4;
    f = Rotate32(f, 19);
    f = f * 5 + 0xe6546b64u;
    std::uint32_t iters = (len - 1) / 20;
    do {
        // Words 0, 2 and 3 of the 20 bytes are mixed together (word 1's lane is not used).
        const __m128i mixed = MixWords(s);
        std::uint32_t b0 = LaneOf<0>(mixed);
        std::uint32_t b1 = Fetch32(s + 4);
        std::uint32_t b2 = LaneOf<2>(mixed);
        std::uint32_t b3 = LaneOf<3>(mixed);
        std::uint32_t b4 = Fetch32(s + 16);
        h ^= b0;
        h = Rotate32(h, 18);
        h = h * 5 + 0xe6546b64u;
        f += b1;
        f = Rotate32(f, 19);
        f = f * c1;
        g += b2;
        g = Rotate32(g, 18);
        g = g * 5 + 0xe6546b64u;
        h ^= b3 + b1;
        h = Rotate32(h, 19);
        h = h * 5 + 0xe6546b64u;
        g ^= b4;
        g = __builtin_bswap32(g) * 5;
        h += b4 * 5;
        h = __builtin_bswap32(h);
        f += b0;
        Permute3(f, h, g);
        s += 20;
    } while (--iters != 0);
    g = Rotate32(g, 11) * c1;
    g = Rotate32(g, 17) * c1;
    f = Rotate32(f, 11) * c1;
    f = Rotate32(f, 17) * c1;
    h = Rotate32(h + g, 19);
    h = h * 5 + 0xe6546b64u;
    h = Rotate32(h, 17) * c1;
    h = Rotate32(h + f, 19);
    h = h * 5 + 0xe6546b64u;
    h = Rotate32(h, 17) * c1;
    return h;
}

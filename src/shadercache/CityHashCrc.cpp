#include "shadercache/CityHash.h"

#include "shadercache/CityHashInternal.h"

#include <nmmintrin.h>
#include <smmintrin.h>

namespace CityHashInternal {
namespace {

// The core's eight 64-bit words live in the low halves of SSE registers: the 32-bit target has seven
// general registers for their sixteen halves, and only additions, exclusive ors and rotations touch
// them inside the loop. Values cross between the register files without passing through memory: a
// 64-bit store read back as two 32-bit loads is not forwarded, and costs more than the loop saves.
using Word = __m128i;

inline Word Load(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline Word Add(Word a, Word b) { return _mm_add_epi64(a, b); }
inline Word Xor(Word a, Word b) { return _mm_xor_si128(a, b); }
inline Word Zero() { return _mm_setzero_si128(); }
inline Word FromDword(std::uint32_t v) { return _mm_cvtsi32_si128(static_cast<int>(v)); }
inline Word FromValue(std::uint64_t v)
{
    return _mm_insert_epi32(FromDword(static_cast<std::uint32_t>(v)), static_cast<int>(v >> 32), 1);
}
inline std::uint32_t Low(Word v) { return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v)); }
inline std::uint32_t High(Word v) { return static_cast<std::uint32_t>(_mm_extract_epi32(v, 1)); }
inline std::uint64_t ValueOf(Word v) { return Low(v) | (std::uint64_t{High(v)} << 32); }

template <int R>
inline Word RotateWord(Word v)
{
    if constexpr (R == 0) {
        return v;
    } else {
        return _mm_or_si128(_mm_srli_epi64(v, R), _mm_slli_epi64(v, 64 - R));
    }
}

// The 64-bit CRC-32C step as two 32-bit steps (low half first): the same value on this 32-bit target.
// Only the low 32 bits of the running CRC take part, and the upper half of the result is 0, so the
// running CRCs are 32-bit words.
inline std::uint32_t Crc32c64(std::uint32_t crc, Word v) { return _mm_crc32_u32(_mm_crc32_u32(crc, Low(v)), High(v)); }

}  // namespace

void CityHashCrc256Long(const std::uint8_t* s, std::uint32_t len, std::uint32_t seed, std::uint64_t* result)
{
    const std::uint64_t b0 = Fetch64(s + 96) + k0;
    const std::uint64_t c0 = result[0] = HashLen16(b0, len);
    const std::uint64_t d0 = result[1] = Fetch64(s + 120) * k0 + len;
    Word a = FromValue(Fetch64(s + 56) + k0);
    Word b = FromValue(b0);
    Word c = FromValue(c0);
    Word d = FromValue(d0);
    Word e = FromValue(Fetch64(s + 184) + seed);
    Word f = Zero();
    Word g = Zero();
    Word h = FromValue(c0 + d0);
    std::uint32_t x = seed;
    std::uint32_t y = 0;
    std::uint32_t z = 0;

    // One 40-byte step of the core; R is the rotation of e. Inlined always: as a call it would keep the
    // state in memory.
    auto chunk = [&]<int R>() __attribute__((always_inline)) {
        Permute3(x, z, y);
        b = Add(b, Load(s));
        c = Add(c, Load(s + 8));
        d = Add(d, Load(s + 16));
        e = Add(e, Load(s + 24));
        f = Add(f, Load(s + 32));
        a = Add(a, b);
        h = Add(h, f);
        b = Add(b, c);
        f = Add(f, d);
        g = Add(g, e);
        e = Add(e, FromDword(z));
        g = Add(g, FromDword(x));
        z = Crc32c64(z, Add(b, g));
        y = Crc32c64(y, Add(e, h));
        x = Crc32c64(x, Add(f, a));
        e = RotateWord<R>(e);
        c = Add(c, e);
        s += 40;
    };

    // 240 bytes per iteration.
    std::uint32_t iters = len / 240;
    len -= iters * 240;
    do {
        chunk.template operator()<0>();
        Permute3(a, h, c);
        chunk.template operator()<33>();
        Permute3(a, h, f);
        chunk.template operator()<0>();
        Permute3(b, h, f);
        chunk.template operator()<42>();
        Permute3(b, h, d);
        chunk.template operator()<0>();
        Permute3(b, h, e);
        chunk.template operator()<33>();
        Permute3(a, h, e);
    } while (--iters > 0);

    while (len >= 40) {
        chunk.template operator()<29>();
        e = Xor(e, RotateWord<20>(a));
        h = Add(h, RotateWord<30>(b));
        g = Xor(g, RotateWord<40>(c));
        f = Add(f, RotateWord<34>(d));
        Permute3(c, h, g);
        len -= 40;
    }
    if (len > 0) {
        // The last partial step re-reads the final 40 bytes.
        s = s + len - 40;
        chunk.template operator()<33>();
        e = Xor(e, RotateWord<43>(a));
        h = Add(h, RotateWord<42>(b));
        g = Xor(g, RotateWord<41>(c));
        f = Add(f, RotateWord<40>(d));
    }

    // The finish multiplies, which only the general registers do in 64 bits.
    std::uint64_t A = ValueOf(a);
    std::uint64_t B = ValueOf(b);
    std::uint64_t C = ValueOf(c);
    std::uint64_t D = ValueOf(d);
    std::uint64_t E = ValueOf(e);
    std::uint64_t F = ValueOf(f);
    std::uint64_t G = ValueOf(g);
    std::uint64_t H = ValueOf(h);
    std::uint64_t X = x;
    std::uint64_t Y = y;
    std::uint64_t Z = z;
    result[0] ^= H;
    result[1] ^= G;
    G += H;
    A = HashLen16(A, G + Z);
    X += Y << 32;
    B += X;
    C = HashLen16(C, Z) + H;
    D = HashLen16(D, E + result[0]);
    G += E;
    H += HashLen16(X, F);
    E = HashLen16(A, D) + G;
    Z = HashLen16(B, C) + A;
    Y = HashLen16(G, H) + C;
    result[0] = E + Z + Y + X;
    A = ShiftMix((A + Y) * k0) * k0 + B;
    result[1] += A + result[0];
    A = ShiftMix(A * k0) * k0 + C;
    result[2] = A + result[1];
    A = ShiftMix((A + E) * k0) * k0;
    result[3] = A + result[2];
}

}  // namespace CityHashInternal

void CityHashCrc256(const void* data, std::uint32_t length, std::uint64_t* result)
{
    const auto* s = static_cast<const std::uint8_t*>(data);
    if (length >= 240) {
        CityHashInternal::CityHashCrc256Long(s, length, 0, result);
        return;
    }
    // Short inputs run the core on a zero-padded 240-byte copy, seeded with the complement of the length.
    // The buffer is zeroed whole by inline stores: cheaper than a second call to pad it.
    alignas(16) std::uint8_t buf[240] = {};
    if (length > 0) {
        std::memcpy(buf, s, length);
    }
    CityHashInternal::CityHashCrc256Long(buf, 240, ~length, result);
}

#include "shadercache/CityHash.h"

#include "shadercache/CityHashInternal.h"

#include <nmmintrin.h>

namespace CityHashInternal {
namespace {

// The 64-bit CRC-32C step as two 32-bit steps (low half first): the same value on this 32-bit target.
// Only the low 32 bits of the running CRC take part; the upper half of the result is 0.
inline std::uint64_t Crc32c64(std::uint64_t crc, std::uint64_t v)
{
    std::uint32_t c = _mm_crc32_u32(static_cast<std::uint32_t>(crc), static_cast<std::uint32_t>(v));
    return _mm_crc32_u32(c, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace

void CityHashCrc256Long(const std::uint8_t* s, std::uint32_t len, std::uint32_t seed, std::uint64_t* result)
{
    std::uint64_t a = Fetch64(s + 56) + k0;
    std::uint64_t b = Fetch64(s + 96) + k0;
    std::uint64_t c = result[0] = HashLen16(b, len);
    std::uint64_t d = result[1] = Fetch64(s + 120) * k0 + len;
    std::uint64_t e = Fetch64(s + 184) + seed;
    std::uint64_t f = 0;
    std::uint64_t g = 0;
    std::uint64_t h = c + d;
    std::uint64_t x = seed;
    std::uint64_t y = 0;
    std::uint64_t z = 0;

    // One 40-byte step of the core; r is the rotation of e.
    auto chunk = [&](int r) {
        Permute3(x, z, y);
        b += Fetch64(s);
        c += Fetch64(s + 8);
        d += Fetch64(s + 16);
        e += Fetch64(s + 24);
        f += Fetch64(s + 32);
        a += b;
        h += f;
        b += c;
        f += d;
        g += e;
        e += z;
        g += x;
        z = Crc32c64(z, b + g);
        y = Crc32c64(y, e + h);
        x = Crc32c64(x, f + a);
        e = Rotate(e, r);
        c += e;
        s += 40;
    };

    // 240 bytes per iteration.
    std::uint32_t iters = len / 240;
    len -= iters * 240;
    do {
        chunk(0);
        Permute3(a, h, c);
        chunk(33);
        Permute3(a, h, f);
        chunk(0);
        Permute3(b, h, f);
        chunk(42);
        Permute3(b, h, d);
        chunk(0);
        Permute3(b, h, e);
        chunk(33);
        Permute3(a, h, e);
    } while (--iters > 0);

    while (len >= 40) {
        chunk(29);
        e ^= Rotate(a, 20);
        h += Rotate(b, 30);
        g ^= Rotate(c, 40);
        f += Rotate(d, 34);
        Permute3(c, h, g);
        len -= 40;
    }
    if (len > 0) {
        // The last partial step re-reads the final 40 bytes.
        s = s + len - 40;
        chunk(33);
        e ^= Rotate(a, 43);
        h += Rotate(b, 42);
        g ^= Rotate(c, 41);
        f += Rotate(d, 40);
    }
    result[0] ^= h;
    result[1] ^= g;
    g += h;
    a = HashLen16(a, g + z);
    x += y << 32;
    b += x;
    c = HashLen16(c, z) + h;
    d = HashLen16(d, e + result[0]);
    g += e;
    h += HashLen16(x, f);
    e = HashLen16(a, d) + g;
    z = HashLen16(b, c) + a;
    y = HashLen16(g, h) + c;
    result[0] = e + z + y + x;
    a = ShiftMix((a + y) * k0) * k0 + b;
    result[1] += a + result[0];
    a = ShiftMix(a * k0) * k0 + c;
    result[2] = a + result[1];
    a = ShiftMix((a + e) * k0) * k0;
    result[3] = a + result[2];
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
    std::uint8_t buf[240];
    if (length > 0) {
        std::memcpy(buf, s, length);
    }
    std::memset(buf + length, 0, sizeof(buf) - length);
    CityHashInternal::CityHashCrc256Long(buf, 240, ~length, result);
}

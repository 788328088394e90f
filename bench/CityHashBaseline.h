// The baseline of the hash benchmark: CityHash 1.1 as its authors describe it, written plainly in the
// style of their reference (pairs for 128-bit values, rotations that test for a zero shift, the 240-byte
// step of the CRC hash as a macro). On this 32-bit target each 64-bit CRC-32C step is two 32-bit steps.
// The three entry points are out of line and opaque to the benchmark's own code, as the project's are
// (they live in another translation unit): the callers know nothing of the registers they use.
#pragma once

#include <nmmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace baseline {

typedef std::uint8_t uint8;
typedef std::uint32_t uint32;
typedef std::uint64_t uint64;
// The low half is first and the high half second. The order matters to every caller, because
// Hash128to64 uses the high half twice, so swapping the halves gives a different hash.
typedef std::pair<uint64, uint64> uint128;

inline uint64 Uint128Low64(const uint128& x) { return x.first; }
inline uint64 Uint128High64(const uint128& x) { return x.second; }

inline uint64 Hash128to64(const uint128& x)
{
    const uint64 kMul = 0x9ddfea08eb382d69ULL;
    uint64 a = (Uint128Low64(x) ^ Uint128High64(x)) * kMul;
    a ^= (a >> 47);
    uint64 b = (Uint128High64(x) ^ a) * kMul;
    b ^= (b >> 47);
    b *= kMul;
    return b;
}

// The input may start at any address, so the load goes through memcpy, where a cast pointer would
// break alignment and aliasing rules. On x86 the first byte becomes the lowest.
static uint64 UnalignedLoad64(const char* p)
{
    uint64 result;
    std::memcpy(&result, p, sizeof(result));
    return result;
}

static uint32 UnalignedLoad32(const char* p)
{
    uint32 result;
    std::memcpy(&result, p, sizeof(result));
    return result;
}

static uint64 Fetch64(const char* p) { return UnalignedLoad64(p); }
static uint32 Fetch32(const char* p) { return UnalignedLoad32(p); }

static const uint64 k0 = 0xc3a5c85c97cb3127ULL;
static const uint64 k1 = 0xb492b66fbe98f273ULL;
static const uint64 k2 = 0x9ae16a3b2f90404fULL;
static const uint32 c1 = 0xcc9e2d51;
static const uint32 c2 = 0x1b873593;

// Xor-shifts and odd multipliers can each be undone, so two different inputs never meet in one
// output; zero stays zero.
static uint32 fmix(uint32 h)
{
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}

// Rotates right. The zero test is needed because val << 32 is undefined for a 32-bit value.
static uint32 Rotate32(uint32 val, int shift)
{
    return shift == 0 ? val : ((val >> shift) | (val << (32 - shift)));
}

// Rotates three variables by one place: a takes c, b takes a, c takes b, so (1, 2, 3) becomes (2,
// 1, 3) and then (3, 1, 2). The arguments must be variables, and their order decides the
// direction.
#define BASELINE_PERMUTE3(a, b, c) \
    do {                           \
        std::swap(a, b);           \
        std::swap(a, c);           \
    } while (0)

// Folds one word into the running hash h. The word is scrambled first and h is rotated after the
// xor, so feeding the same words in another order changes the result.
static uint32 Mur(uint32 a, uint32 h)
{
    a *= c1;
    a = Rotate32(a, 17);
    a *= c2;
    h ^= a;
    h = Rotate32(h, 19);
    return h * 5 + 0xe6546b64;
}

// Six four-byte loads cover the whole string without a loop. With len 24 they start at 8, 4, 16,
// 12, 0 and 20 and touch each byte once; with len 13 they start at 2, 4, 5, 6, 0 and 9 and
// overlap.
static uint32 Hash32Len13to24(const char* s, size_t len)
{
    uint32 a = Fetch32(s - 4 + (len >> 1));
    uint32 b = Fetch32(s + 4);
    uint32 c = Fetch32(s + len - 8);
    uint32 d = Fetch32(s + (len >> 1));
    uint32 e = Fetch32(s);
    uint32 f = Fetch32(s + len - 4);
    uint32 h = len;
    return fmix(Mur(f, Mur(e, Mur(d, Mur(c, Mur(b, Mur(a, h)))))));
}

static uint32 Hash32Len0to4(const char* s, size_t len)
{
    uint32 b = 0;
    uint32 c = 9;
    for (size_t i = 0; i < len; i++) {
        // Bytes are taken as signed whatever the compiler's plain char is: 0xFF adds -1, not 255.
        // An unsigned read would change the hash of strings with bytes from 0x80 up.
        signed char v = s[i];
        b = b * c1 + v;
        c ^= b;
    }
    return fmix(Mur(b, Mur(len, c)));
}

static uint32 Hash32Len5to12(const char* s, size_t len)
{
    uint32 a = len, b = len * 5, c = 9, d = b;
    a += Fetch32(s);
    b += Fetch32(s + len - 4);
    // The offset is 0 for lengths 5 to 7 and 4 for 8 to 12. With len 12 the three loads start at
    // 0, 8 and 4, so the middle bytes are not missed.
    c += Fetch32(s + ((len >> 1) & 4));
    return fmix(Mur(c, Mur(b, Mur(a, d))));
}

[[gnu::noipa]] inline uint32 CityHash32(const char* s, size_t len)
{
    if (len <= 24) {
        return len <= 12 ? (len <= 4 ? Hash32Len0to4(s, len) : Hash32Len5to12(s, len)) : Hash32Len13to24(s, len);
    }

    // The last 20 bytes go into h, g and f before the loop, so the loop can take whole blocks from
    // the front and needs no code for a remainder.
    uint32 h = len, g = c1 * len, f = g;
    uint32 a0 = Rotate32(Fetch32(s + len - 4) * c1, 17) * c2;
    uint32 a1 = Rotate32(Fetch32(s + len - 8) * c1, 17) * c2;
    uint32 a2 = Rotate32(Fetch32(s + len - 16) * c1, 17) * c2;
    uint32 a3 = Rotate32(Fetch32(s + len - 12) * c1, 17) * c2;
    uint32 a4 = Rotate32(Fetch32(s + len - 20) * c1, 17) * c2;
    h ^= a0;
    h = Rotate32(h, 19);
    h = h * 5 + 0xe6546b64;
    h ^= a2;
    h = Rotate32(h, 19);
    h = h * 5 + 0xe6546b64;
    g ^= a1;
    g = Rotate32(g, 19);
    g = g * 5 + 0xe6546b64;
    g ^= a3;
    g = Rotate32(g, 19);
    g = g * 5 + 0xe6546b64;
    f += a4;
    f = Rotate32(f, 19);
    f = f * 5 + 0xe6546b64;
    // Subtracting 1 leaves a final full block to the tail loads above: len 40 gives one round, len
    // 41 gives two. Since len is above 24 here, the count is at least 1, as the do-while needs.
    size_t iters = (len - 1) / 20;
    do {
        uint32 b0 = Rotate32(Fetch32(s) * c1, 17) * c2;
        uint32 b1 = Fetch32(s + 4);
        uint32 b2 = Rotate32(Fetch32(s + 8) * c1, 17) * c2;
        uint32 b3 = Rotate32(Fetch32(s + 12) * c1, 17) * c2;
        uint32 b4 = Fetch32(s + 16);
        h ^= b0;
        h = Rotate32(h, 18);
        h = h * 5 + 0xe6546b64;
        f += b1;
        f = Rotate32(f, 19);
        f = f * c1;
        g += b2;
        g = Rotate32(g, 18);
        g = g * 5 + 0xe6546b64;
        h ^= b3 + b1;
        h = Rotate32(h, 19);
        h = h * 5 + 0xe6546b64;
        g ^= b4;
        g = __builtin_bswap32(g) * 5;
        h += b4 * 5;
        h = __builtin_bswap32(h);
        f += b0;
        BASELINE_PERMUTE3(f, h, g);
        s += 20;
    } while (--iters != 0);
    g = Rotate32(g, 11) * c1;
    g = Rotate32(g, 17) * c1;
    f = Rotate32(f, 11) * c1;
    f = Rotate32(f, 17) * c1;
    h = Rotate32(h + g, 19);
    h = h * 5 + 0xe6546b64;
    h = Rotate32(h, 17) * c1;
    h = Rotate32(h + f, 19);
    h = h * 5 + 0xe6546b64;
    h = Rotate32(h, 17) * c1;
    return h;
}

// Rotates right like Rotate32. The zero test is used in practice: BASELINE_CHUNK(0) asks for a
// rotation by 0, and a shift by 64 would be undefined.
static uint64 Rotate(uint64 val, int shift)
{
    return shift == 0 ? val : ((val >> shift) | (val << (64 - shift)));
}

static uint64 ShiftMix(uint64 val) { return val ^ (val >> 47); }

static uint64 HashLen16(uint64 u, uint64 v) { return Hash128to64(uint128(u, v)); }

static uint64 HashLen16(uint64 u, uint64 v, uint64 mul)
{
    uint64 a = (u ^ v) * mul;
    a ^= (a >> 47);
    uint64 b = (v ^ a) * mul;
    b ^= (b >> 47);
    b *= mul;
    return b;
}

static uint64 HashLen0to16(const char* s, size_t len)
{
    if (len >= 8) {
        // k2 is odd and twice the length is even, so the multiplier stays odd and the
        // multiplication loses no information, while each length gets its own multiplier.
        uint64 mul = k2 + len * 2;
        uint64 a = Fetch64(s) + k2;
        // This load ends at the last byte and overlaps the first below 16 bytes; with len 8 both
        // read the same bytes.
        uint64 b = Fetch64(s + len - 8);
        uint64 c = Rotate(b, 37) * mul + a;
        uint64 d = (Rotate(a, 25) + b) * mul;
        return HashLen16(c, d, mul);
    }
    if (len >= 4) {
        uint64 mul = k2 + len * 2;
        uint64 a = Fetch32(s);
        // The length is mixed in beside the first word, which was widened to 64 bits before the
        // shift by 3, so its top bits are kept.
        return HashLen16(len + (a << 3), Fetch32(s + len - 4), mul);
    }
    if (len > 0) {
        uint8 a = s[0];
        // First, middle and last byte cover one to three bytes: len 1 reads the same byte three
        // times, and len 2 reads s[0], s[1], s[1].
        uint8 b = s[len >> 1];
        uint8 c = s[len - 1];
        uint32 y = static_cast<uint32>(a) + (static_cast<uint32>(b) << 8);
        uint32 z = len + (static_cast<uint32>(c) << 2);
        return ShiftMix(y * k2 ^ z * k0) * k2;
    }
    // The empty string has a fixed hash, and s is not read.
    return k2;
}

// Two words from the front and two from the end cover 17 to 32 bytes; with len 17 they start at 0,
// 8, 1 and 9.
static uint64 HashLen17to32(const char* s, size_t len)
{
    uint64 mul = k2 + len * 2;
    uint64 a = Fetch64(s) * k1;
    uint64 b = Fetch64(s + 8);
    uint64 c = Fetch64(s + len - 8) * mul;
    uint64 d = Fetch64(s + len - 16) * k2;
    return HashLen16(Rotate(a + b, 43) + Rotate(c, 30) + d, a + Rotate(b + k2, 18) + c, mul);
}

static std::pair<uint64, uint64> WeakHashLen32WithSeeds(uint64 w, uint64 x, uint64 y, uint64 z, uint64 a, uint64 b)
{
    a += w;
    b = Rotate(b + a + z, 21);
    // Keeps a as it was with only w added; the second result needs this value, not the later sum
    // with x and y.
    uint64 c = a;
    a += x;
    a += y;
    b += Rotate(a, 44);
    return std::make_pair(a + z, b + c);
}

static std::pair<uint64, uint64> WeakHashLen32WithSeeds(const char* s, uint64 a, uint64 b)
{
    return WeakHashLen32WithSeeds(Fetch64(s), Fetch64(s + 8), Fetch64(s + 16), Fetch64(s + 24), a, b);
}

// Four words from the front and four from the end overlap below 64 bytes. The byte swaps bring the
// high bits of a product, which depend on the most input bits, down to the low end.
static uint64 HashLen33to64(const char* s, size_t len)
{
    uint64 mul = k2 + len * 2;
    uint64 a = Fetch64(s) * k2;
    uint64 b = Fetch64(s + 8);
    uint64 c = Fetch64(s + len - 24);
    uint64 d = Fetch64(s + len - 32);
    uint64 e = Fetch64(s + 16) * k2;
    uint64 f = Fetch64(s + 24) * 9;
    uint64 g = Fetch64(s + len - 8);
    uint64 h = Fetch64(s + len - 16) * mul;
    uint64 u = Rotate(a + g, 43) + (Rotate(b, 30) + c) * 9;
    uint64 v = ((a + g) ^ d) + f + 1;
    uint64 w = __builtin_bswap64((u + v) * mul) + h;
    uint64 x = Rotate(e + f, 42) + c;
    uint64 y = (__builtin_bswap64((v + w) * mul) + g) * mul;
    uint64 z = e + f + c;
    a = __builtin_bswap64((x + z) * mul + y) + b;
    b = ShiftMix((z + a) * mul + d + h) * mul;
    return b + x;
}

[[gnu::noipa]] inline uint64 CityHash64(const char* s, size_t len)
{
    if (len <= 32) {
        if (len <= 16) {
            return HashLen0to16(s, len);
        } else {
            return HashLen17to32(s, len);
        }
    } else if (len <= 64) {
        return HashLen33to64(s, len);
    }

    // Longer strings hash their end first, then walk 64-byte chunks with 56 bytes of state.
    uint64 x = Fetch64(s + len - 40);
    uint64 y = Fetch64(s + len - 16) + Fetch64(s + len - 56);
    uint64 z = HashLen16(Fetch64(s + len - 48) + len, Fetch64(s + len - 24));
    std::pair<uint64, uint64> v = WeakHashLen32WithSeeds(s + len - 64, len, z);
    std::pair<uint64, uint64> w = WeakHashLen32WithSeeds(s + len - 32, y + k1, x);
    x = x * k1 + Fetch64(s);

    // Rounds down to whole chunks, leaving a final full chunk to the seeding above: len 128
    // becomes 64 and runs once, len 129 becomes 128 and runs twice. The seeds must use len before
    // this line changes it.
    len = (len - 1) & ~static_cast<size_t>(63);
    do {
        x = Rotate(x + y + v.first + Fetch64(s + 8), 37) * k1;
        y = Rotate(y + v.second + Fetch64(s + 48), 42) * k1;
        x ^= w.second;
        y += v.first + Fetch64(s + 40);
        z = Rotate(z + w.first, 33) * k1;
        // v is renewed before w because it needs the old w.first.
        v = WeakHashLen32WithSeeds(s, v.second * k1, x + w.first);
        w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Fetch64(s + 16));
        std::swap(z, x);
        s += 64;
        len -= 64;
    } while (len != 0);
    return HashLen16(HashLen16(v.first, w.first) + ShiftMix(y) * k1 + z, HashLen16(v.second, w.second) + x);
}

// The 64-bit CRC-32C instruction of a 64-bit build, as two 32-bit steps.
static uint64 Crc32u64(uint64 crc, uint64 v)
{
    // The low half of v goes first, matching the byte order of the 64-bit instruction. The upper
    // half of crc is ignored and the result fits in 32 bits.
    uint32 c = _mm_crc32_u32(static_cast<uint32>(crc), static_cast<uint32>(v));
    return _mm_crc32_u32(c, static_cast<uint32>(v >> 32));
}

// Requires len >= 240.
static void CityHashCrc256Long(const char* s, size_t len, uint32 seed, uint64* result)
{
    uint64 a = Fetch64(s + 56) + k0;
    uint64 b = Fetch64(s + 96) + k0;
    // The first two result words hold intermediate values that are read again after the loops, so
    // result must not overlap the input, and it needs room for four words.
    uint64 c = result[0] = HashLen16(b, len);
    uint64 d = result[1] = Fetch64(s + 120) * k0 + len;
    uint64 e = Fetch64(s + 184) + seed;
    uint64 f = 0;
    uint64 g = 0;
    uint64 h = c + d;
    uint64 x = seed;
    uint64 y = 0;
    uint64 z = 0;

    // 240 bytes of input per iteration.
    size_t iters = len / 240;
    len -= iters * 240;
    do {
// Takes five words, 40 bytes, and advances s itself. It expands to several statements and ends
// without a semicolon, so it cannot be the body of an if without braces.
#define BASELINE_CHUNK(r)          \
    BASELINE_PERMUTE3(x, z, y);    \
    b += Fetch64(s);               \
    c += Fetch64(s + 8);           \
    d += Fetch64(s + 16);          \
    e += Fetch64(s + 24);          \
    f += Fetch64(s + 32);          \
    a += b;                        \
    h += f;                        \
    b += c;                        \
    f += d;                        \
    g += e;                        \
    e += z;                        \
    g += x;                        \
    z = Crc32u64(z, b + g);        \
    y = Crc32u64(y, e + h);        \
    x = Crc32u64(x, f + a);        \
    e = Rotate(e, r);              \
    c += e;                        \
    s += 40

        // Six chunks make up the 240 bytes; the swaps between them change which variable plays
        // which part in the next chunk.
        BASELINE_CHUNK(0);
        BASELINE_PERMUTE3(a, h, c);
        BASELINE_CHUNK(33);
        BASELINE_PERMUTE3(a, h, f);
        BASELINE_CHUNK(0);
        BASELINE_PERMUTE3(b, h, f);
        BASELINE_CHUNK(42);
        BASELINE_PERMUTE3(b, h, d);
        BASELINE_CHUNK(0);
        BASELINE_PERMUTE3(b, h, e);
        BASELINE_CHUNK(33);
        BASELINE_PERMUTE3(a, h, e);
    } while (--iters > 0);

    while (len >= 40) {
        BASELINE_CHUNK(29);
        e ^= Rotate(a, 20);
        h += Rotate(b, 30);
        g ^= Rotate(c, 40);
        f += Rotate(d, 34);
        BASELINE_PERMUTE3(c, h, g);
        len -= 40;
    }
    if (len > 0) {
        // Steps back so the last chunk ends at the end of the input, reading some bytes a second
        // time. With 20 bytes left it starts 20 bytes before s, which exists because the input has
        // at least 240.
        s = s + len - 40;
        BASELINE_CHUNK(33);
        e ^= Rotate(a, 43);
        h += Rotate(b, 42);
        g ^= Rotate(c, 41);
        f += Rotate(d, 40);
    }
#undef BASELINE_CHUNK
    result[0] ^= h;
    result[1] ^= g;
    g += h;
    a = HashLen16(a, g + z);
    // x and y are CRC results below 2^32 here, so the sum simply puts y above x with no carry.
    x += y << 32;
    b += x;
    c = HashLen16(c, z) + h;
    d = HashLen16(d, e + result[0]);
    g += e;
    h += HashLen16(x, f);
    e = HashLen16(a, d) + g;
    z = HashLen16(b, c) + a;
    y = HashLen16(g, h) + c;
    // Each later result word adds the one before it, so the four must be written in this order.
    result[0] = e + z + y + x;
    a = ShiftMix((a + y) * k0) * k0 + b;
    result[1] += a + result[0];
    a = ShiftMix(a * k0) * k0 + c;
    result[2] = a + result[1];
    a = ShiftMix((a + e) * k0) * k0;
    result[3] = a + result[2];
}

// Requires len < 240.
static void CityHashCrc256Short(const char* s, size_t len, uint64* result)
{
    char buf[240];
    std::memcpy(buf, s, len);
    std::memset(buf + len, 0, 240 - len);
    // The inverted length as seed tells apart inputs that look alike once padded with zeros, and
    // it is never the 0 used for long inputs: len 3 gives 0xFFFFFFFC.
    CityHashCrc256Long(buf, 240, ~static_cast<uint32>(len), result);
}

[[gnu::noipa]] inline void CityHashCrc256(const char* s, size_t len, uint64* result)
{
    if (__builtin_expect(len >= 240, 1)) {
        CityHashCrc256Long(s, len, 0, result);
    } else {
        CityHashCrc256Short(s, len, result);
    }
}

#undef BASELINE_PERMUTE3

}  // namespace baseline

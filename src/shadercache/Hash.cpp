/*
 * Computes, compares, stores and prints the cache's two hash values. Constructors and Compute run
 * the CityHash functions over a byte range, while DeserializeFrom and FromString take over a
 * finished value without hashing anything. Both classes share the hexadecimal helpers, but Hash64
 * treats its value as a number with the most significant byte printed first, and Hash256 treats
 * its value as a plain byte array from byte 0.
 */
#include "shadercache/Hash.h"

#include "shadercache/ByteOrder.h"
#include "shadercache/CityHash.h"

#include <algorithm>
#include <cstring>

namespace ShaderCache {
namespace {

int HexDigitValue(char ch)
{
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch >= 'a' && ch <= 'f') {
        return ch - 'a' + 10;
    }
    if (ch >= 'A' && ch <= 'F') {
        return ch - 'A' + 10;
    }
    return -1;
}

bool IsSpace(char ch)
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// The text in groups of two characters (a last single one is a group of its own), each read as a
// hexadecimal number after leading white space, up to its first non-digit; no digits read as 0.
// Groups beyond the array are ignored; bytes no group reaches stay 0.
template <std::size_t N>
std::array<std::uint8_t, N> ParseHexGroups(const std::string& text)
{
    std::array<std::uint8_t, N> groups{};
    for (std::size_t i = 0; i < N && 2 * i < text.size(); ++i) {
        std::size_t pos = 2 * i;
        const std::size_t end = std::min(pos + 2, text.size());
        while (pos < end && IsSpace(text[pos])) {
            ++pos;
        }
        unsigned value = 0;
        // "abc" gives the groups 0xab and 0x0c; "7g" gives 7, because reading stops at the g, and
        // "g7" gives 0. Two digits at most keep the value within 255, so the cast below loses
        // nothing.
        for (; pos < end && HexDigitValue(text[pos]) >= 0; ++pos) {
            value = value * 16 + static_cast<unsigned>(HexDigitValue(text[pos]));
        }
        groups[i] = static_cast<std::uint8_t>(value);
    }
    return groups;
}

void AppendHexByte(std::string& out, std::uint8_t byte)
{
    constexpr char kDigits[] = "0123456789abcdef";
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 15]);
}

uint256_t Crc256Bytes(const void* data, std::uint32_t size)
{
    std::uint64_t words[4];
    CityHashCrc256(data, size, words);
    uint256_t bytes;
    std::memcpy(bytes.data(), words, bytes.size());  // each word little-endian, word 0 first
    return bytes;
}

}  // namespace

Hash64::Hash64(const void* data, std::uint32_t size)
    : ISerializableStructure(SerializableTypeTag::Hash64), value_(CityHash64(data, size))
{
}

Hash64::Hash64(const std::string& bytes)
    : Hash64(bytes.data(), static_cast<std::uint32_t>(bytes.size()))
{
}

bool Hash64::Equals(const IHash& other) const
{
    // IHash carries no type tag to test, so the cast relies on other being a Hash64.
    return value_ == static_cast<const Hash64&>(other).value_;
}

bool Hash64::Equals(const ISerializableStructure& other) const
{
    // The tag is compared first, since the cast is only valid once both objects are known to be of
    // the same class.
    return other.GetTypeTag() == GetTypeTag() && value_ == static_cast<const Hash64&>(other).value_;
}

bool Hash64::Less(const IHash& other) const
{
    return value_ < static_cast<const Hash64&>(other).value_;
}

void Hash64::Compute(const void* data, std::uint32_t size)
{
    value_ = CityHash64(data, size);
}

void Hash64::SerializeTo(std::uint8_t* dest) const
{
    RequireDestination(dest);
    Bytes::Store(dest, value_);
}

void Hash64::DeserializeFrom(const std::uint8_t* data, std::uint32_t size)
{
    // Runs before value_ is touched, so if it throws, the old value stays.
    RequireSource(data, size, 8);
    value_ = Bytes::Load<std::uint64_t>(data);
}

std::string Hash64::ToString() const
{
    std::string text;
    for (int shift = 56; shift >= 0; shift -= 8) {
        // Every byte gives two digits, leading zeros included: 0x1F prints as 000000000000001f.
        AppendHexByte(text, static_cast<std::uint8_t>(value_ >> shift));
    }
    return text;
}

void Hash64::FromString(const std::string& text)
{
    // The first group is the most significant byte.
    const auto groups = ParseHexGroups<8>(text);
    // Short text fills from the top, not from the bottom: "1f" becomes 0x1F00000000000000, because
    // the seven missing groups are shifted in as zeros. Only the full 16 digits of ToString give
    // the same value back.
    std::uint64_t value = 0;
    for (std::uint8_t g : groups) {
        value = value << 8 | g;
    }
    value_ = value;
}

Hash256::Hash256(const void* data, std::uint32_t size)
    : ISerializableStructure(SerializableTypeTag::Hash256), value_(Crc256Bytes(data, size))
{
}

Hash256::Hash256(const std::string& bytes) : Hash256(bytes.data(), static_cast<std::uint32_t>(bytes.size())) {}

Hash256::Hash256(const std::u16string& text)
    : Hash256(text.data(), static_cast<std::uint32_t>(text.size() * sizeof(char16_t)))
{
}

Hash256::Hash256(const Hash64& hash) : ISerializableStructure(SerializableTypeTag::Hash256)
{
    // The value is hashed again through its stored bytes, so this is a hash of a hash and not a
    // widened copy.
    std::uint8_t bytes[8];
    Bytes::Store(bytes, hash.GetValue());
    value_ = Crc256Bytes(bytes, sizeof(bytes));
}

bool Hash256::Equals(const IHash& other) const
{
    return value_ == static_cast<const Hash256&>(other).value_;
}

bool Hash256::Equals(const ISerializableStructure& other) const
{
    return other.GetTypeTag() == GetTypeTag() && value_ == static_cast<const Hash256&>(other).value_;
}

bool Hash256::EqualsSerializable(const Hash256& other) const
{
    // The cast picks the overload that compares type tags; without it the plain Hash256 overload
    // would be chosen.
    return Equals(static_cast<const ISerializableStructure&>(other));
}

bool Hash256::Less(const IHash& other) const
{
    // This is not numeric order by word. Bytes 00 01 sort before 01 00, although as little-endian
    // numbers they are 256 and 1.
    return std::memcmp(value_.data(), static_cast<const Hash256&>(other).value_.data(), value_.size()) < 0;
}

void Hash256::Compute(const void* data, std::uint32_t size)
{
    value_ = Crc256Bytes(data, size);
}

void Hash256::SerializeTo(std::uint8_t* dest) const
{
    RequireDestination(dest);
    std::memcpy(dest, value_.data(), value_.size());
}

void Hash256::DeserializeFrom(const std::uint8_t* data, std::uint32_t size)
{
    RequireSource(data, size, 32);
    std::memcpy(value_.data(), data, value_.size());
}

std::string Hash256::ToString() const
{
    std::string text;
    text.reserve(64);
    for (std::uint8_t b : value_) {
        AppendHexByte(text, b);
    }
    return text;
}

void Hash256::FromString(const std::string& text)
{
    // Text of fewer than 64 digits sets the first bytes and leaves the rest 0: "1f" sets byte 0 to
    // 0x1f.
    value_ = ParseHexGroups<32>(text);
}

}  // namespace ShaderCache

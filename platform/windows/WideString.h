// Windows wide strings are UTF-16 (char16_t), never wchar_t; the platform converts at its edge.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

// Windows compares registry, module and environment names without regard to ASCII case.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::u16string ToLowerAscii(std::u16string_view s);
std::string ToLowerAscii(std::string_view s);

constexpr std::uint32_t CP_ACP = 0;
constexpr std::uint32_t CP_UTF8 = 65001;
// WideCharToMultiByte: length units of wide (-1: up to and with its terminator) in UTF-8, which stands
// for the ANSI code page too. outSize 0: the result is the bytes needed and nothing is written.
// Otherwise the result is the bytes written, or 0 with nothing written when they do not fit. Only
// flags 0 are served (no default character).
int WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* wide, int length, char* out,
                        int outSize);

}  // namespace platform

// Windows wide strings are UTF-16 (char16_t), never wchar_t; the platform converts at its edge.
#pragma once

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

}  // namespace platform

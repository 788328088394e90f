#include "platform/windows/WideString.h"

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

template <typename Ch>
Ch LowerAscii(Ch c) { return (c >= 'A' && c <= 'Z') ? static_cast<Ch>(c - 'A' + 'a') : c; }

template <typename View>
bool EqualsNoCaseImpl(View a, View b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // A malformed sequence (bad continuation byte, overlong form, surrogate, past U+10FFFF) gives one
        // U+FFFD for its first byte: an overlong "\xC0\xAE" must not turn into '.'.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
        bool valid = len != 0 && i + len <= s.size();
        for (std::size_t k = 1; valid && k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            valid = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && cp >= kMinimum[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (!valid) {
            cp = kReplacement;
            len = 1;
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) { return EqualsNoCaseImpl(a, b); }
bool EqualsNoCase(std::string_view a, std::string_view b) { return EqualsNoCaseImpl(a, b); }

std::u16string ToLowerAscii(std::u16string_view s)
{
    std::u16string out(s);
    for (auto& c : out) {
        c = LowerAscii(c);
    }
    return out;
}

std::string ToLowerAscii(std::string_view s)
{
    std::string out(s);
    for (auto& c : out) {
        c = LowerAscii(c);
    }
    return out;
}

int WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* wide, int length, char* out,
                        int outSize)
{
    if ((codePage != CP_ACP && codePage != CP_UTF8) || flags != 0 || wide == nullptr || length == 0 || length < -1 ||
        outSize < 0 || (outSize > 0 && out == nullptr)) {
        return 0;
    }
    const std::u16string_view units =
        length == -1 ? std::u16string_view(wide, std::char_traits<char16_t>::length(wide) + 1)
                     : std::u16string_view(wide, static_cast<std::size_t>(length));
    const std::string text = Utf16ToUtf8(units);
    if (outSize == 0) {
        return static_cast<int>(text.size());
    }
    if (text.size() > static_cast<std::size_t>(outSize)) {
        return 0;
    }
    text.copy(out, text.size());
    return static_cast<int>(text.size());
}

}  // namespace platform

#include "profiles/FormatWideString.h"

#include "platform/windows/WideString.h"

#include <optional>
#include <string>

namespace VANTO {

namespace {

struct Conversion {
    bool leftAlign = false;
    bool zeroPad = false;
    std::size_t width = 0;
    bool narrow = false;   // 'h' before 's'
    char16_t type = 0;
};

// Every number is printed as an int argument would be: %d and %i signed, the others its 32-bit pattern.
std::u16string Number(std::int64_t value, char16_t type)
{
    const bool hex = type == u'x' || type == u'X';
    const char16_t* digits = type == u'X' ? u"0123456789ABCDEF" : u"0123456789abcdef";
    const auto pattern = static_cast<std::uint32_t>(value);
    const bool negative = (type == u'd' || type == u'i') && static_cast<std::int32_t>(pattern) < 0;
    std::uint32_t magnitude = negative ? 0u - pattern : pattern;
    std::u16string out;
    do {
        out.insert(out.begin(), digits[magnitude % (hex ? 16 : 10)]);
        magnitude /= hex ? 16 : 10;
    } while (magnitude != 0);
    return negative ? u"-" + out : out;
}

// The text of one conversion, or nullopt when the value does not fit it.
std::optional<std::u16string> Convert(const Conversion& c, const WideFormatArgument& value)
{
    std::u16string text;
    switch (c.type) {
    case u'd':
    case u'i':
    case u'u':
    case u'x':
    case u'X':
        if (value.GetKind() != WideFormatArgument::Kind::Number) {
            return std::nullopt;
        }
        text = Number(value.Number(), c.type);
        break;
    case u's':
        if (c.narrow && value.GetKind() == WideFormatArgument::Kind::Narrow && value.Narrow() != nullptr) {
            text = platform::Utf8ToUtf16(value.Narrow());
        } else if (!c.narrow && value.GetKind() == WideFormatArgument::Kind::Wide && value.Wide() != nullptr) {
            text = value.Wide();
        } else {
            return std::nullopt;
        }
        break;
    default:
        return std::nullopt;
    }
    if (text.size() < c.width) {
        const std::size_t pad = c.width - text.size();
        if (c.leftAlign) {
            text.append(pad, u' ');
        } else {
            const bool zeros = c.zeroPad && c.type != u's';
            const std::size_t at = zeros && !text.empty() && text[0] == u'-' ? 1 : 0;
            text.insert(at, pad, zeros ? u'0' : u' ');
        }
    }
    return text;
}

// The whole text, or nullopt when the format and the values disagree.
std::optional<std::u16string> Format(std::u16string_view format, std::initializer_list<WideFormatArgument> values)
{
    std::u16string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') {
            out += format[i];
            continue;
        }
        if (++i < format.size() && format[i] == u'%') {
            out += u'%';
            continue;
        }
        Conversion c;
        for (; i < format.size() && (format[i] == u'-' || format[i] == u'0'); ++i) {
            (format[i] == u'-' ? c.leftAlign : c.zeroPad) = true;
        }
        for (; i < format.size() && format[i] >= u'0' && format[i] <= u'9'; ++i) {
            c.width = c.width * 10 + (format[i] - u'0');
            if (c.width > 1024) {
                return std::nullopt;
            }
        }
        if (i < format.size() && (format[i] == u'h' || format[i] == u'l')) {
            c.narrow = format[i] == u'h';
            ++i;
        }
        if (i >= format.size() || next == values.end()) {
            return std::nullopt;
        }
        c.type = format[i];
        if (c.narrow && c.type != u's') {
            return std::nullopt;
        }
        auto text = Convert(c, *next++);
        if (!text) {
            return std::nullopt;
        }
        out += *text;
    }
    return out;
}

}  // namespace

HRESULT FormatWideString(char16_t* buffer, std::size_t sizeBytes, std::u16string_view format,
                         std::initializer_list<WideFormatArgument> values)
{
    if (buffer == nullptr || sizeBytes < 2) {
        return E_INVALIDARG;
    }
    const std::size_t room = sizeBytes / 2 - 1;
    const auto text = Format(format, values);
    if (!text) {
        buffer[0] = u'\0';
        return E_INVALIDARG;
    }
    const std::size_t n = std::min(text->size(), room);
    text->copy(buffer, n);
    buffer[n] = u'\0';
    return n < text->size() ? E_NOT_SUFFICIENT_BUFFER : S_OK;
}

}  // namespace VANTO

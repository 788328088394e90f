// Formatting into a wide-character buffer of fixed size, as the safe string functions do it: the text
// is cut to what fits, always terminated, and the result says whether it was cut.
//
// Conversions: %d %i %u %x %X (numbers), %hs (a narrow text, UTF-8), %s and %ls (a wide text) and %%,
// each with the flags '-' and '0' and a width. Each value is checked against its conversion.
#pragma once

#include "core/Core.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace VANTO {

constexpr HRESULT E_NOT_SUFFICIENT_BUFFER = MakeHr(0x8007007Au);

// One value a format names.
class WideFormatArgument {
public:
    enum class Kind { Number, Narrow, Wide };

    template <std::integral T>
    WideFormatArgument(T value) : kind_(Kind::Number), number_(static_cast<std::int64_t>(value))
    {
    }
    WideFormatArgument(const char* text) : kind_(Kind::Narrow), narrow_(text) {}
    WideFormatArgument(const char16_t* text) : kind_(Kind::Wide), wide_(text) {}

    Kind GetKind() const { return kind_; }
    std::int64_t Number() const { return number_; }
    const char* Narrow() const { return narrow_; }
    const char16_t* Wide() const { return wide_; }

private:
    Kind kind_;
    std::int64_t number_ = 0;
    const char* narrow_ = nullptr;
    const char16_t* wide_ = nullptr;
};

// Writes at most sizeBytes / 2 - 1 characters and a terminator. S_OK; E_INVALIDARG when sizeBytes is
// below 2 (nothing written) or the format and the values disagree (an empty text written);
// E_NOT_SUFFICIENT_BUFFER when the text was cut.
HRESULT FormatWideString(char16_t* buffer, std::size_t sizeBytes, std::u16string_view format,
                         std::initializer_list<WideFormatArgument> values);

}  // namespace VANTO

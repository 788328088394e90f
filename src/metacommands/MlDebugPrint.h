// The diagnostic hook that every metacommand rule and kernel choice hands its fixed text to, with the
// 32-bit argument words its placeholders name (a 64-bit value takes two, low word first). The driver
// prints none of them: each variant only releases the text, unless a test installed a sink.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace VANTO {

using MlDebugPrintSink = void (*)(const std::string& text, std::span<const std::uint32_t> words);

// For tests: every text from now on goes to the sink as well; null removes it.
void SetMlDebugPrintSink(MlDebugPrintSink sink) noexcept;

void MlDebugPrintWords(std::string text, std::span<const std::uint32_t> words) noexcept;
inline void MlDebugPrintWords(std::string text, std::initializer_list<std::uint32_t> words) noexcept
{
    MlDebugPrintWords(std::move(text), std::span<const std::uint32_t>(words.begin(), words.size()));
}

inline void MlDebugPrintArgs0(std::string text)
{
    MlDebugPrintWords(std::move(text), {});
}

inline void MlDebugPrintArgs1(std::string text, std::uint32_t a)
{
    MlDebugPrintWords(std::move(text), {a});
}

inline void MlDebugPrintArgs2(std::string text, std::uint32_t a, std::uint32_t b)
{
    MlDebugPrintWords(std::move(text), {a, b});
}

inline void MlDebugPrintArgs3(std::string text, std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    MlDebugPrintWords(std::move(text), {a, b, c});
}

inline void MlDebugPrintArgs4(std::string text, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    MlDebugPrintWords(std::move(text), {a, b, c, d});
}

inline void MlDebugPrintArgs5(std::string text, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t e)
{
    MlDebugPrintWords(std::move(text), {a, b, c, d, e});
}

inline void MlDebugPrintArgs6(std::string text, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t e, std::uint32_t f)
{
    MlDebugPrintWords(std::move(text), {a, b, c, d, e, f});
}

inline void MlDebugPrintArgs8(std::string text, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t e, std::uint32_t f, std::uint32_t g, std::uint32_t h)
{
    MlDebugPrintWords(std::move(text), {a, b, c, d, e, f, g, h});
}

inline void MlDebugPrintArgs10(std::string text, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t e, std::uint32_t f, std::uint32_t g, std::uint32_t h, std::uint32_t i, std::uint32_t j)
{
    MlDebugPrintWords(std::move(text), {a, b, c, d, e, f, g, h, i, j});
}

namespace detail {

// The argument words of one placeholder value, as a variadic call would pass them: a 64-bit value and a
// floating-point value (promoted to double) take two words, low first; a text ("%s") its pointer; a
// truth value or 32-bit value one word.
template <typename T>
inline constexpr unsigned kMlDebugWords =
    std::is_same_v<T, std::uint64_t> || std::is_floating_point_v<T> ? 2 : 1;

template <typename T>
void PutMlDebugWords(std::uint32_t*& at, const T& value)
{
    if constexpr (std::is_same_v<T, std::string>) {
        *at++ = std::uint32_t(reinterpret_cast<std::uintptr_t>(value.c_str()));
    } else if constexpr (std::is_pointer_v<T>) {
        *at++ = std::uint32_t(reinterpret_cast<std::uintptr_t>(value));
    } else if constexpr (std::is_floating_point_v<T> || std::is_same_v<T, std::uint64_t>) {
        std::conditional_t<std::is_floating_point_v<T>, double, std::uint64_t> wide = value;
        std::memcpy(at, &wide, sizeof wide);
        at += 2;
    } else {
        *at++ = std::uint32_t(value);
    }
}

}  // namespace detail

// A rule's text with the values its placeholders name, through the variant of its word count. The
// longest texts (the LSTM rules name eleven tensors) have no variant of their own and go whole.
template <typename... V>
void MlDebugPrint(std::string text, const V&... values)
{
    constexpr unsigned n = (0u + ... + detail::kMlDebugWords<V>);
    std::array<std::uint32_t, n> words{};
    [[maybe_unused]] std::uint32_t* at = words.data();
    (detail::PutMlDebugWords(at, values), ...);
    const auto print = [&](auto variant) {
        std::apply([&](auto... w) { variant(std::move(text), w...); }, words);
    };
    if constexpr (n == 0) {
        MlDebugPrintArgs0(std::move(text));
    } else if constexpr (n == 1) {
        print(MlDebugPrintArgs1);
    } else if constexpr (n == 2) {
        print(MlDebugPrintArgs2);
    } else if constexpr (n == 3) {
        print(MlDebugPrintArgs3);
    } else if constexpr (n == 4) {
        print(MlDebugPrintArgs4);
    } else if constexpr (n == 5) {
        print(MlDebugPrintArgs5);
    } else if constexpr (n == 6) {
        print(MlDebugPrintArgs6);
    } else if constexpr (n == 8) {
        print(MlDebugPrintArgs8);
    } else if constexpr (n == 10) {
        print(MlDebugPrintArgs10);
    } else {
        MlDebugPrintWords(std::move(text), std::span<const std::uint32_t>(words));
    }
}

}  // namespace VANTO

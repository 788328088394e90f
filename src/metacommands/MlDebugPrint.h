// The diagnostic hook that every metacommand rule and kernel choice hands its fixed text to, with the
// 32-bit argument words its placeholders name (a 64-bit value takes two, low word first). The driver
// prints none of them: each variant only releases the text, unless a test installed a sink.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>

namespace VANTO {

using MlDebugPrintSink = void (*)(const std::string& text, std::span<const std::uint32_t> words);

// For tests: every text from now on goes to the sink as well; null removes it.
void SetMlDebugPrintSink(MlDebugPrintSink sink) noexcept;

void MlDebugPrintWords(std::string text, std::initializer_list<std::uint32_t> words) noexcept;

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

}  // namespace VANTO

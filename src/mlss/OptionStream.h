// Writes a shader's build options into one string stream: integers in decimal, floats in the stream's
// default form. Float parameter words are kept as their bit patterns.
#pragma once

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

namespace MLSS {

inline std::uint32_t FloatWord(float f) { return std::bit_cast<std::uint32_t>(f); }
inline float WordFloat(std::uint32_t w) { return std::bit_cast<float>(w); }

class OptionStream {
public:
    // " -D<name>=<value>", the value as the stream writes it.
    template <typename T>
    OptionStream& Define(std::string_view name, const T& value)
    {
        text << " -D" << name << '=' << value;
        return *this;
    }
    OptionStream& DefineFloat(const char* name, float value)
    {
        text << " -D" << name << '=' << value;
        return *this;
    }
    OptionStream& Text(const char* t)
    {
        text << t;
        return *this;
    }
    OptionStream& Text(const std::string& t)
    {
        text << t;
        return *this;
    }
    std::string Str() const { return text.str(); }

private:
    std::ostringstream text;
};

// A run of parameter words, each written as " -D<name>=<word>".
struct NamedWord {
    const char* name;
    std::uint32_t word;
};

template <std::size_t N>
void DefineWords(OptionStream& s, const NamedWord (&names)[N], const std::uint32_t* words)
{
    for (const NamedWord& n : names) s.Define(n.name, words[n.word]);
}

}  // namespace MLSS

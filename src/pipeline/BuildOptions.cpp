#include "pipeline/BuildOptions.h"

#include "core/Exception.h"

#include <charconv>

namespace VANTO {

namespace {

constexpr bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::int32_t GetBuildOptionInt(std::string_view options, std::string_view name)
{
    const std::size_t at = options.find(name);
    if (at == std::string_view::npos) {
        return 0;
    }
    std::string_view rest = options.substr(at + name.size());
    std::size_t begin = 0;
    while (begin < rest.size() && IsSpace(rest[begin])) {
        ++begin;
    }
    std::size_t end = begin;
    while (end < rest.size() && !IsSpace(rest[end])) {
        ++end;
    }
    std::string_view word = rest.substr(begin, end - begin);
    if (word.size() > 1 && word.front() == '+' && word[1] != '-') {
        word.remove_prefix(1);
    }
    std::int32_t value = 0;
    const auto [last, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    RequireArgument(!word.empty() && error == std::errc{} && last == word.data() + word.size());
    return value;
}

}  // namespace VANTO

// Integer options in a kernel's build-option string, as "-DNAME=value" words. The strings come with
// an application's or an internal request, so a value that is no 32-bit decimal number is refused.
#pragma once

#include <cstdint>
#include <string_view>

namespace VANTO {

// The value after the first occurrence of `name` (which ends in "="), read as the first
// whitespace-delimited word behind it; 0 when the name is absent. A word that is no signed decimal
// number, or does not fit in 32 bits, is E_INVALIDARG.
std::int32_t GetBuildOptionInt(std::string_view options, std::string_view name);

}  // namespace VANTO

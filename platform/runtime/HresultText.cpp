/*
 * Formats a result code as hexadecimal and appends its name when a small fixed table lists it;
 * other codes come out as the number alone.
 */
#include "platform/runtime/HresultText.h"

#include "core/Core.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <string_view>

namespace platform::runtime {

namespace {

struct Named {
    ddi::HRESULT result;
    std::string_view name;
};

constexpr std::array kNames{
    Named{VANTO::S_OK, "S_OK"},
    Named{VANTO::S_FALSE, "S_FALSE"},
    Named{VANTO::E_NOTIMPL, "E_NOTIMPL"},
    Named{VANTO::E_FAIL, "E_FAIL"},
    Named{VANTO::E_INVALIDARG, "E_INVALIDARG"},
    Named{VANTO::E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    Named{VANTO::E_PENDING, "E_PENDING"},
};

}  // namespace

std::string HresultText(ddi::HRESULT result)
{
    char text[16];
    // The text takes ten characters and a terminator, which fits the buffer; the unsigned cast
    // matches the PRIx32 format.
    std::snprintf(text, sizeof text, "0x%08" PRIx32, static_cast<std::uint32_t>(result));
    std::string out = text;
    for (const Named& n : kNames) {
        if (n.result == result) {
            out += ' ';
            out += n.name;
        }
    }
    return out;
}

}  // namespace platform::runtime

// The user's locale as the driver asks for it: GetUserDefaultLangID. A Linux process has no Windows
// language id: the stand-in reports 0x0409 (English, United States) unless a test sets another.
#pragma once

#include <cstdint>

namespace platform {

using LangId = std::uint16_t;
constexpr LangId kDefaultUserLangId = 0x0409;

LangId GetUserDefaultLangID();

// ---- Test hook ----
void SetUserDefaultLangId(LangId id);

}  // namespace platform

// The environment as the driver reads it (GetEnvironmentVariable): names compare without regard to
// ASCII case. "LocalAppData" answers C:\Users\<user>\AppData\Local unless the real environment sets
// it (a Linux path there is shown in its Z: form); the platform creates that folder and its sibling
// LocalLow when it answers with them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// nullopt when the variable is not set.
std::optional<std::u16string> GetEnvironmentVariable(std::u16string_view name);
std::optional<std::string> GetEnvironmentVariable(std::string_view name);

// ---- Test hooks ----
// The variable reads as value (nullopt: as not set) in place of the real environment.
void SetEnvironmentOverride(std::u16string_view name, std::optional<std::u16string> value);
void ClearEnvironmentOverrides();
// The names looked up so far, as asked (UTF-8).
std::vector<std::string> EnvironmentLookups();
void ClearEnvironmentLookups();

}  // namespace platform

// The process token's user (OpenProcessToken + GetTokenInformation(TokenUser)), as a SID string.
// It reports an ordinary user by default, also when the process runs as root, so that nothing the
// driver does depends on the account the tests run under; tests can make it report LocalSystem.
#pragma once

#include "platform/windows/ErrorCodes.h"

#include <string>
#include <string_view>

namespace platform {

constexpr std::string_view kLocalSystemSid = "S-1-5-18";
constexpr std::string_view kOrdinaryUserSid = "S-1-5-21-0-0-0-1000";

// The token user's SID; fails only when a test made the token unreadable.
Win32Error QueryProcessUserSid(std::string& sid);

// The name of the Linux account the process runs as ("user" when it has none); the user's folders
// on drive C: are named after it.
std::string ProcessUserName();

// ---- Test hooks ----
enum class ProcessAccount { OrdinaryUser, LocalSystem };
void SetProcessAccount(ProcessAccount account);
// Later token queries fail with error (ERROR_SUCCESS: they succeed again).
void SetTokenQueryFailure(Win32Error error);
// Token queries made so far.
int TokenQueryCount();

}  // namespace platform

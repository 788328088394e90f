#include "platform/security/ProcessIdentity.h"

#include <atomic>
#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<ProcessAccount> account{ProcessAccount::OrdinaryUser};
std::atomic<Win32Error> queryFailure{ERROR_SUCCESS};
std::atomic<int> queries{0};

}  // namespace

Win32Error QueryProcessUserSid(std::string& sid)
{
    ++queries;
    if (Win32Error e = queryFailure.load()) {
        return e;
    }
    sid = account.load() == ProcessAccount::LocalSystem ? kLocalSystemSid : kOrdinaryUserSid;
    return ERROR_SUCCESS;
}

std::string ProcessUserName()
{
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[1024];
    std::string name;
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof(buf), &found) == 0 && found != nullptr) {
        name = found->pw_name;
    } else if (const char* user = std::getenv("USER")) {
        name = user;
    }
    // It becomes one folder name: nothing that could name another folder.
    bool usable = !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
    return usable ? name : "user";
}

void SetProcessAccount(ProcessAccount a) { account = a; }

void SetTokenQueryFailure(Win32Error error) { queryFailure = error; }

int TokenQueryCount() { return queries.load(); }

}  // namespace platform

/*
 * Answers a variable lookup from the test overrides first, then the process's real environment,
 * then, for LocalAppData alone, a built-in default. The narrow form converts its name and goes
 * through the wide one, so a lookup is recorded once whichever form is called. The mutex guards
 * the overrides; the lookup log is kept by the recorder and is used without that mutex.
 */
#include "platform/windows/Environment.h"

#include "platform/kernel/CallRecorder.h"
#include "platform/security/ProcessIdentity.h"
#include "platform/windows/Paths.h"
#include "platform/windows/WideString.h"

#include <filesystem>
#include <mutex>

#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

constexpr std::u16string_view kLocalAppData = u"LocalAppData";

enum class EnvironmentOp { Lookup };

struct EnvironmentState {
    std::mutex mutex;
    // The setter replaces an entry whose name matches but for case, so a name appears at most
    // once. A nullopt value hides the real variable.
    std::vector<std::pair<std::u16string, std::optional<std::u16string>>> overrides;
    CallRecorder<EnvironmentOp> lookups;
};

EnvironmentState& State()
{
    static auto* state = new EnvironmentState;
    return *state;
}

// The real environment: an exact match first, else the first name equal but for ASCII case.
std::optional<std::string> RealVariable(std::string_view name)
{
    // Holds the first match that differs in case until the scan ends. With "Foo=1" before "FOO=2",
    // asking for "FOO" gives 2 and asking for "foo" gives 1.
    std::optional<std::string> loose;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry = *e;
        auto eq = entry.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        if (entry.substr(0, eq) == name) {
            return std::string(entry.substr(eq + 1));
        }
        if (!loose && EqualsNoCase(entry.substr(0, eq), name)) {
            loose = std::string(entry.substr(eq + 1));
        }
    }
    return loose;
}

std::u16string DefaultLocalAppData()
{
    std::u16string local = u"C:\\Users\\" + Utf8ToUtf16(ProcessUserName()) + u"\\AppData\\Local";
    if (auto linux = ToLinuxPath(local)) {
        // Errors in creating the folders are dropped: the path is returned whether or not they
        // exist.
        std::error_code ec;
        std::filesystem::create_directories(*linux, ec);
        std::filesystem::create_directories(std::filesystem::path(*linux).parent_path() / "LocalLow", ec);
    }
    return local;
}

}  // namespace

std::optional<std::u16string> GetEnvironmentVariable(std::u16string_view name)
{
    auto& s = State();
    s.lookups.Record(Utf16ToUtf8(name));
    {
        std::lock_guard lock(s.mutex);
        for (const auto& [n, value] : s.overrides) {
            if (EqualsNoCase(n, name)) {
                // An override of nullopt ends the lookup here too, so LocalAppData then reads as
                // not set and gets no default.
                return value;
            }
        }
    }
    auto real = RealVariable(Utf16ToUtf8(name));
    bool isLocalAppData = EqualsNoCase(name, kLocalAppData);
    if (!real) {
        return isLocalAppData ? std::optional(DefaultLocalAppData()) : std::nullopt;
    }
    // Only LocalAppData is translated, and only when it looks like a Linux path; other variables
    // keep their text even if they start with a slash. A variable set to nothing still counts as
    // set and returns an empty string.
    if (isLocalAppData && !real->empty() && real->front() == '/') {
        return ToWindowsPath(*real);
    }
    return Utf8ToUtf16(*real);
}

std::optional<std::string> GetEnvironmentVariable(std::string_view name)
{
    auto value = GetEnvironmentVariable(Utf8ToUtf16(name));
    return value ? std::optional(Utf16ToUtf8(*value)) : std::nullopt;
}

void SetEnvironmentOverride(std::u16string_view name, std::optional<std::u16string> value)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    for (auto& [n, v] : s.overrides) {
        if (EqualsNoCase(n, name)) {
            v = std::move(value);
            return;
        }
    }
    s.overrides.emplace_back(std::u16string(name), std::move(value));
}

void ClearEnvironmentOverrides()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.overrides.clear();
}

std::vector<std::string> EnvironmentLookups() { return State().lookups.Log(); }

void ClearEnvironmentLookups() { State().lookups.ClearLog(); }

}  // namespace platform

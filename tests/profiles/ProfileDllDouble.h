// A profile DLL in the test's hands: its two entries run the scripts the test sets and record every
// request as it arrived. Registered as a module double under "ztprax32.dll", or handed to an
// AppProfileDll directly.
#pragma once

#include "platform/kernel/Module.h"
#include "platform/kernel/StructuredException.h"
#include "profiles/AppProfileDll.h"

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace profiletest {

using VANTO::ProfileParamEntry;
using VANTO::ProfileParamEntryWide;
using VANTO::ProfileParamKind;
using VANTO::ProfileParamsQuery;
using VANTO::ProfileParamsRequest;

inline constexpr char16_t kDllName[] = u"ztprax32.dll";

// A request as the DLL saw it on entry.
struct SeenCall {
    std::uint32_t version;
    std::string application;
    ProfileParamsQuery query;   // the parameter entry's; zero for the availability entry
};

struct ProfileDllScript {
    std::function<std::int32_t(ProfileParamsRequest&)> availability;
    std::function<std::int32_t(ProfileParamsQuery&)> params;
    std::vector<SeenCall> offers;
    std::vector<SeenCall> queries;
    std::mutex mutex;
};

inline ProfileDllScript& Script()
{
    static ProfileDllScript script;
    return script;
}

inline SeenCall Seen(const ProfileParamsRequest& request, const ProfileParamsQuery* query)
{
    return {request.interfaceVersion, request.applicationName != nullptr ? request.applicationName : "<null>",
            query != nullptr ? *query : ProfileParamsQuery{}};
}

inline std::int32_t VANTO_STDCALL AvailabilityEntry(ProfileParamsRequest* request)
{
    auto& s = Script();
    std::lock_guard lock(s.mutex);
    s.offers.push_back(Seen(*request, nullptr));
    return s.availability(*request);
}

inline std::int32_t VANTO_STDCALL ParamsEntry(ProfileParamsRequest* request)
{
    auto& s = Script();
    std::lock_guard lock(s.mutex);
    auto* query = static_cast<ProfileParamsQuery*>(request->data);
    s.queries.push_back(Seen(*request, query));
    return s.params(*query);
}

// Offered 2: writes 1 back and asks again; offered 1: serves.
inline std::int32_t AskForVersionOne(ProfileParamsRequest& request)
{
    if (request.interfaceVersion == 2) {
        request.interfaceVersion = 1;
        return VANTO::kProfileAskAgain;
    }
    return VANTO::kProfileAvailable;
}

inline ProfileParamEntry SettingEntry(std::uint64_t i) { return {0x1000 + i, i}; }

inline ProfileParamEntryWide WideEntry(std::uint8_t keyByte, std::uint32_t value)
{
    ProfileParamEntryWide entry{};
    std::memset(entry.key, keyByte, sizeof(entry.key));
    entry.value = value;
    entry.unused = 0xDEADBEEF;
    return entry;
}

// Serves each kind's entries from the start index on, three at a time; unknown kinds get 0 entries.
struct ServedProfile {
    std::map<std::uint32_t, std::vector<ProfileParamEntry>> settings;
    std::map<std::uint32_t, std::vector<ProfileParamEntryWide>> wide;

    std::int32_t operator()(ProfileParamsQuery& query) const
    {
        auto serve = [&](const auto& entries, auto* out) {
            std::int32_t n = 0;
            for (std::size_t i = query.startIndex; i < entries.size() && n < 3; ++i) {
                out[n++] = entries[i];
            }
            return n;
        };
        if (auto it = settings.find(query.kind); it != settings.end()) {
            return serve(it->second, static_cast<ProfileParamEntry*>(query.buffer));
        }
        if (auto it = wide.find(query.kind); it != wide.end()) {
            return serve(it->second, static_cast<ProfileParamEntryWide*>(query.buffer));
        }
        return 0;
    }
};

// A fresh script: the DLL asks for version 1, then serves nothing.
inline void ResetScript()
{
    auto& s = Script();
    std::lock_guard lock(s.mutex);
    s.availability = AskForVersionOne;
    s.params = ServedProfile{};
    s.offers.clear();
    s.queries.clear();
}

inline std::vector<SeenCall> Offers()
{
    std::lock_guard lock(Script().mutex);
    return Script().offers;
}

inline std::vector<SeenCall> Queries()
{
    std::lock_guard lock(Script().mutex);
    return Script().queries;
}

inline void SetAvailability(std::function<std::int32_t(ProfileParamsRequest&)> fn)
{
    std::lock_guard lock(Script().mutex);
    Script().availability = std::move(fn);
}

inline void SetParams(std::function<std::int32_t(ProfileParamsQuery&)> fn)
{
    std::lock_guard lock(Script().mutex);
    Script().params = std::move(fn);
}

// The double as a module, with the entries asked for.
inline void RegisterProfileDll(bool availability = true, bool params = true)
{
    std::map<std::string, void*> entries;
    if (availability) {
        entries[VANTO::kProfileAvailabilityEntry] = reinterpret_cast<void*>(&AvailabilityEntry);
    }
    if (params) {
        entries[VANTO::kProfileParamsEntry] = reinterpret_cast<void*>(&ParamsEntry);
    }
    platform::RegisterModuleDouble(kDllName, std::move(entries));
}

// The double's entries in an AppProfileDll of their own, at an agreed version.
inline VANTO::AppProfileDll DirectDll(std::uint32_t version, std::string application = "Game")
{
    VANTO::AppProfileDll dll;
    dll.applicationName = std::move(application);
    dll.getAvailableProfile = &AvailabilityEntry;
    dll.getParams = &ParamsEntry;
    dll.interfaceVersion = version;
    return dll;
}

}  // namespace profiletest

// The application-profile DLL stand-in: the rules are in ProfileStandIn.h.
#include "platform/siblings/ztprax32/ProfileStandIn.h"

#include "profiles/ProfileDllInterface.h"

#include <atomic>
#include <cstring>
#include <string_view>

#define PRAX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace platform::siblings::prax;
using VANTO::ProfileParamEntry;
using VANTO::ProfileParamEntryWide;
using VANTO::ProfileParamKind;
using VANTO::ProfileParamsQuery;
using VANTO::ProfileParamsRequest;

constexpr std::int32_t kNotServed = 1;
constexpr std::int32_t kRefused = -1;

std::atomic<std::uint32_t> availabilityCalls{0};
std::atomic<std::uint32_t> paramsCalls{0};

// The replacement shader lives in the library, so its address stays valid while the library is loaded.
const std::array<std::uint32_t, 2> replacementShader = kReplacementShader;

bool ForTheDemo(const ProfileParamsRequest& request)
{
    return request.applicationName != nullptr && std::string_view(request.applicationName) == kApplication;
}

ProfileParamEntry Setting(const SettingEntry& e) { return {e.nameHash, e.value}; }

ProfileParamEntryWide Wide(const char* key, std::uint32_t value)
{
    ProfileParamEntryWide entry{};
    std::memcpy(entry.key, key, sizeof(entry.key));
    entry.value = value;
    return entry;
}

// Copies the entries from the start index on, at most three.
template <typename Entry, typename Source, std::size_t N, typename Make>
std::int32_t Serve(const ProfileParamsQuery& query, const std::array<Source, N>& source, Make make)
{
    if (query.bufferSize != 3 * sizeof(Entry)) {
        return kRefused;
    }
    auto* out = static_cast<Entry*>(query.buffer);
    std::int32_t written = 0;
    for (std::size_t i = query.startIndex; i < source.size() && written < 3; ++i) {
        out[written++] = make(source[i]);
    }
    return written;
}

}  // namespace

PRAX_EXPORT __attribute__((stdcall)) std::int32_t DynPRAX12DLLGetAvailableProfile(ProfileParamsRequest* request)
{
    ++availabilityCalls;
    if (request == nullptr) {
        return kRefused;
    }
    if (!ForTheDemo(*request)) {
        return kNotServed;
    }
    if (request->interfaceVersion == 2) {
        request->interfaceVersion = 1;
        return VANTO::kProfileAskAgain;
    }
    if (request->interfaceVersion != 1) {
        return kNotServed;
    }
    if (request->data != nullptr) {
        *static_cast<std::uint32_t*>(request->data) = 1;
    }
    return VANTO::kProfileAvailable;
}

PRAX_EXPORT __attribute__((stdcall)) std::int32_t DynPrax12DLLGetParams(ProfileParamsRequest* request)
{
    ++paramsCalls;
    if (request == nullptr || request->interfaceVersion != 1 || request->data == nullptr || !ForTheDemo(*request)) {
        return kRefused;
    }
    const auto& query = *static_cast<const ProfileParamsQuery*>(request->data);
    if (query.capacity != 3 || query.buffer == nullptr) {
        return kRefused;
    }
    switch (static_cast<ProfileParamKind>(query.kind)) {
    case ProfileParamKind::SettingBit:
        return Serve<ProfileParamEntry>(query, kSettingBits, Setting);
    case ProfileParamKind::SettingsTailBit:
        return Serve<ProfileParamEntry>(query, kSettingsTailBits, Setting);
    case ProfileParamKind::ProfileFlag:
        return Serve<ProfileParamEntry>(query, kProfileFlags, Setting);
    case ProfileParamKind::SimdOverride:
        return Serve<ProfileParamEntryWide>(query, kSimdOverrides,
                                            [](const WideEntry& e) { return Wide(e.key, e.value); });
    case ProfileParamKind::ShaderReplacement: {
        const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(replacementShader.data()));
        const std::array<ProfileParamEntryWide, 1> replacements = {Wide(kReplacementKey, address)};
        return Serve<ProfileParamEntryWide>(query, replacements, [](const ProfileParamEntryWide& e) { return e; });
    }
    }
    return kRefused;
}

PRAX_EXPORT CallCounts ProfileStandInCalls() { return {availabilityCalls.load(), paramsCalls.load()}; }

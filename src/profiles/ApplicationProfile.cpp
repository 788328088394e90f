#include "profiles/ApplicationProfile.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/ddi/HandleLookup.h"
#include "profiles/DynamicProfiles.h"
#include "profiles/FileBaseName.h"
#include "profiles/ProfileDllTrust.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace VANTO {

namespace {

constexpr unsigned kDiscreteGraphicsBit = 6;   // of the adapter flag word: the DZFX registry root
constexpr const char* kStatusValue = "PraxDllStatus";
constexpr const char* kPathValue = "PraxDllFullPath";
// The three statuses that let the DLL load all mean the same.
constexpr std::array<std::string_view, 3> kLoadingStatuses = {"1", "2", "3"};
constexpr std::string_view kPathPrefix = "C:\\";

const Adapter& AdapterOf(const AdapterEntry* adapterHandle)
{
    const Adapter* adapter =
        GetObjectFromHandle(platform::ddi::D3D12DDI_HADAPTER{const_cast<AdapterEntry*>(adapterHandle)});
    if (adapter == nullptr) {
        Throw(E_INVALIDARG);
    }
    return *adapter;
}

// The maker's signature, each check only once the one before passed.
bool TrustedProfileDll(const std::string& path)
{
    if (IsCertPaddingCheckDisabled() || !VerifyFileTrust(path)) {
        return false;
    }
    return std::any_of(kAcceptedSignerSubjects.begin(), kAcceptedSignerSubjects.end(),
                       [&](std::string_view subject) { return CheckFileSignerSubject(path, std::string(subject)); });
}

}  // namespace

ApplicationProfile::ApplicationProfile(const AdapterEntry* adapterHandle)
{
    IdentifyApplication(identity);
    ApplyBuiltInWorkarounds(adapterHandle);
    LoadProfileDll(adapterHandle);
    QueryProfileParameters();
}

void ApplicationProfile::ApplyBuiltInWorkarounds(const AdapterEntry*)
{
    // No built-in adjustments yet: every record keeps its constructed state.
}

void ApplicationProfile::LoadProfileDll(const AdapterEntry* adapterHandle)
{
    profileDll.applicationName = FileBaseName(ExecutablePathA(), kProfileApplicationName);
    const bool discrete = AdapterOf(adapterHandle).Record().Bit(RecordField::AdapterFlags, kDiscreteGraphicsBit);
    const std::string status = ReadDynamicProfiles(discrete, profileDll.applicationName, kStatusValue);
    if (std::find(kLoadingStatuses.begin(), kLoadingStatuses.end(), status) == kLoadingStatuses.end()) {
        return;
    }
    const std::string path = ReadDynamicProfiles(discrete, profileDll.applicationName, kPathValue);
    // A NUL inside would let the checks and the load see two different files.
    if (!path.starts_with(kPathPrefix) || path.find('\0') != std::string::npos || !TrustedProfileDll(path)) {
        return;
    }
    profileDll.module = platform::LoadModule(path, 0);
    if (profileDll.module == nullptr) {
        return;
    }
    profileDll.getAvailableProfile =
        reinterpret_cast<ProfileDllEntry>(platform::GetProcAddress(profileDll.module, kProfileAvailabilityEntry));
    profileDll.getParams =
        reinterpret_cast<ProfileDllEntry>(platform::GetProcAddress(profileDll.module, kProfileParamsEntry));
    if (profileDll.getAvailableProfile == nullptr || profileDll.getParams == nullptr ||
        !NegotiateInterfaceVersion(profileDll)) {
        UnloadProfileDll(profileDll);
    }
    // A DLL that negotiated stays loaded for the rest of the process: nothing frees it.
}

void ApplicationProfile::QueryProfileParameters()
{
    // Each kind is asked on its own; one failing stops none of the others. The settings bits, the flag
    // word and the shader replacements have no appliers yet: their entries are dropped.
    for (ProfileParamKind kind :
         {ProfileParamKind::SettingBit, ProfileParamKind::SettingsTailBit, ProfileParamKind::ProfileFlag}) {
        std::vector<ProfileParamEntry> entries;
        QueryProfileParams(profileDll, entries, kind);
    }
    ApplyForcedSimdOverrides();
    std::vector<ProfileParamEntryWide> replacements;
    QueryProfileParamsWide(profileDll, replacements, ProfileParamKind::ShaderReplacement);
}

void ApplicationProfile::ApplyForcedSimdOverrides()
{
    std::vector<ProfileParamEntryWide> entries;
    if (QueryProfileParamsWide(profileDll, entries, ProfileParamKind::SimdOverride) != 0) {
        return;   // the table stays as the built-in adjustments left it
    }
    for (const ProfileParamEntryWide& entry : entries) {
        shaderSimdOverrides.Insert(ShaderHash128::From(entry.key), entry.value);
    }
    shaderSimdOverrides.enabled = true;
}

}  // namespace VANTO

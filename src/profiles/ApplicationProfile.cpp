#include "profiles/ApplicationProfile.h"

#include "profiles/BuiltInWorkarounds.h"
#include "profiles/DynamicProfiles.h"
#include "profiles/FileBaseName.h"
#include "profiles/ProfileAdapter.h"
#include "profiles/ProfileDllTrust.h"
#include "profiles/ProfileSettingAppliers.h"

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
    ApplyBuiltInWorkarounds(*this, adapterHandle);
    LoadProfileDll(adapterHandle);
    ApplyProfileSettings(adapterHandle);
    ApplyForcedSimdOverrides();
    dynamicReplacements.LoadShaderReplacements(*this, adapterHandle);
}

void ApplicationProfile::LoadProfileDll(const AdapterEntry* adapterHandle)
{
    profileDll.applicationName = FileBaseName(ExecutablePathA(), kProfileApplicationName);
    const bool discrete = AdapterOfHandle(adapterHandle).Record().Bit(RecordField::AdapterFlags, kDiscreteGraphicsBit);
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

void ApplicationProfile::ApplyProfileSettings(const AdapterEntry* adapterHandle)
{
    // Each kind is asked into a list of its own and applied only when its query succeeded, so an entry
    // never reaches another kind's bits; one failing kind stops none of the others.
    std::vector<ProfileParamEntry> entries;
    if (QueryProfileParams(profileDll, entries, ProfileParamKind::SettingBit) == 0) {
        ApplyProfileSettingBits(entries, AdapterOfHandle(adapterHandle));
    }
    entries.clear();
    if (QueryProfileParams(profileDll, entries, ProfileParamKind::SettingsTailBit) == 0) {
        ApplyProfileSettingsTail(entries, adapterHandle);
    }
    entries.clear();
    if (QueryProfileParams(profileDll, entries, ProfileParamKind::ProfileFlag) == 0) {
        ApplyProfileFlagWord(entries, profileFlags);
    }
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

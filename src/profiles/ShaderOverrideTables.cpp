#include "profiles/ShaderOverrideTables.h"

#include "core/Exception.h"
#include "profiles/ApplicationProfile.h"
#include "shadercache/CityHash.h"

#include <vector>

namespace VANTO {

std::size_t ShaderHash128Hasher::operator()(const ShaderHash128& key) const
{
    return Hash32Len13to24(key.bytes.data(), static_cast<std::uint32_t>(key.bytes.size()));
}

void ShaderReplacementTable::LoadShaderReplacements(const ApplicationProfile& profile,
                                                    const AdapterEntry* adapterHandle)
{
    if (adapterHandle == nullptr) {
        Throw(E_INVALIDARG);
    }
    std::vector<ProfileParamEntryWide> entries;
    if (QueryProfileParamsWide(profile.profileDll, entries, ProfileParamKind::ShaderReplacement) != 0) {
        enabled = false;   // what came before the failure is dropped with the list
        return;
    }
    for (const ProfileParamEntryWide& entry : entries) {
        ShaderReplacementRecord& record =
            replacements.try_emplace(ShaderHash128::From(entry.key), ShaderReplacementRecord{kDynamicReplacementName, 0})
                .first->second;
        record.replacementCode = entry.value;
    }
    enabled = true;
}

}  // namespace VANTO

// The appliers of the profile DLL's setting entries, run once while the adapter opens: kind 3 writes
// settings words 0 to 76, kind 4 words 77 to 79, kind 5 the profile flag word. Each walks its kind's
// settings in declaration order and takes the first entry carrying the setting's name hash; the entry's
// bit 0 becomes the setting's bit. Unknown hashes, repeats and never-applied settings are passed over.
#pragma once

#include "profiles/ProfileDllInterface.h"
#include "profiles/ProfileSettingTables.h"

#include <cstdint>
#include <span>

namespace VANTO {

class Adapter;
struct AdapterEntry;

void ApplyProfileSettingBits(std::span<const ProfileParamEntry> entries, Adapter& adapter);
// Throws VANTO::Exception E_INVALIDARG for a null handle or one holding no adapter, before any bit changes.
void ApplyProfileSettingsTail(std::span<const ProfileParamEntry> entries, const AdapterEntry* adapterHandle);
void ApplyProfileFlagWord(std::span<const ProfileParamEntry> entries, std::uint32_t& profileFlags);

// The one loop behind the three: set(destination, on) for each applied setting an entry names.
template <typename SetBit>
void ApplySettingList(std::span<const ProfileSetting> settings, std::span<const ProfileParamEntry> entries,
                      SetBit set)
{
    for (const ProfileSetting& setting : settings) {
        if (!setting.applied) {
            continue;
        }
        for (const ProfileParamEntry& entry : entries) {
            if (entry.nameHash == setting.nameHash) {
                set(setting.destination, (entry.value & 1) != 0);
                break;
            }
        }
    }
}

}  // namespace VANTO

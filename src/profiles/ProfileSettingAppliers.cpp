#include "profiles/ProfileSettingAppliers.h"

#include "profiles/AdapterSettingsBlock.h"
#include "profiles/ProfileAdapter.h"

namespace VANTO {

namespace {

void ApplyToSettingsBlock(std::span<const ProfileSetting> settings, std::span<const ProfileParamEntry> entries,
                          Adapter& adapter)
{
    AdapterSettingsBlock block(adapter.Record());
    ApplySettingList(settings, entries, [&](unsigned bit, bool on) { block.SetBit(bit / 32, bit % 32, on); });
}

}  // namespace

void ApplyProfileSettingBits(std::span<const ProfileParamEntry> entries, Adapter& adapter)
{
    ApplyToSettingsBlock(KindThreeSettings(), entries, adapter);
}

void ApplyProfileSettingsTail(std::span<const ProfileParamEntry> entries, const AdapterEntry* adapterHandle)
{
    ApplyToSettingsBlock(KindFourSettings(), entries, AdapterOfHandle(adapterHandle));
}

void ApplyProfileFlagWord(std::span<const ProfileParamEntry> entries, std::uint32_t& profileFlags)
{
    ApplySettingList(KindFiveSettings(), entries, [&](unsigned bit, bool on) {
        profileFlags = on ? profileFlags | (1u << bit) : profileFlags & ~(1u << bit);
    });
}

}  // namespace VANTO

#include "profiles/ApplicationNameTable.h"

#include "platform/windows/WideString.h"

#include <regex>
#include <string>

namespace VANTO {

namespace {

constexpr NameTableRow kRows[] = {
    {1, "EldenRing"},
    {2, "ROTTR"},
    {3, "SniperElite4_DX12"},
    {4, "starwarsbattlefrontii|starwarsbattlefrontii_trial"},
    {6, "vermintide2_dx12"},
    {5, ""},
    {7, "F1_2018_dx12"},
    {8, "FIFA19|FIFA19_demo"},
    {9, "FIFA20|FIFA20_Trail"},
    {10, "FIFA21|FIFA21_Trail"},
    {11, "FIFA22|FIFA22_Trail"},
    {12, "bfv"},
    {13, "BF2042|BattlefieldGame.Main_Win64_final"},
    {17, "WinPixEngineHost"},
    {14, "Crackdown3"},
    {15, "DevilMayCry5"},
    {16, "F1_2019_dx12"},
    {18, "SOTTR"},
    {19, "ForzaHorizon4|ForzaHorizon4Demo"},
    {20, "Gears5|GearGame|GearGame-WinStore-Test|GearGame-WinStore-Shipping|GearGame-Steam-Test|"
         "GearGame-Steam-Shipping|GearGame-Win64-Test|GearGame-Win64-Shipping"},
    {21, "grid_dx12|grid_dx12_win64_r"},
    {22, "CODMW|Call of Duty Modern Warfare|Call_of_Duty_Modern_Warfare|CallofDutyModernWarfare|"
         "Modern Warfare Launcher|ModernWarfare"},
    {23, "BlackOpsColdWar|Black Ops Cold War Launcher"},
    {25, "Europa_Client"},
    {26, "WuXia_Client_dx12"},
    {27, "F1_2020_dx12"},
    {62, "F1_2021_dx12"},
    {28, "Sam4"},
    {29, "StrangeBrigade|StrangeBrigade_DX12"},
    {30, "DIRT5"},
    {31, "ds|ds.ReleaseSym|ds.releasesym.steam|ds.rtdbg|ds.rtdbg.steam|ds.submission.steam"},
    {32, "Cyberpunk2077"},
    {33, "MetroExodus"},
    {34, "ACValhalla|ACValhalla_Plus"},
    {35, "Hood"},
    {36, "WatchDogsLegion|WatchDogs_clang_64_dx12|WatchDogs_clang_r64_dx12|WatchDogs_clang_rt64_dx12"},
    {37, "Game_rmdwin7_f|Game_rmdutggamepass_f|Control_DX12"},
    {38, "HITMAN2"},
    {39, "HITMAN3"},
    {40, "GacRunnerNG"},
    {43, "bf1"},
    {44, "CivilizationVI_DX12"},
    {45, "GearsTactics"},
    {46, "Praest-Win64-Shipping"},
    {42, "RE8|re8demo"},
    {47, "NarakaBladepoint"},
    {48, "RelicCardinal"},
    {50, "Deathloop|Deathloop_Profile"},
    {56, "Psychonauts2-Win64-Shipping|Psychonauts2-WinGDK-Shipping"},
    {55, "HaloInfinite"},
    {57, "D2R"},
    {58, "ForzaHorizon5|ForzaHorizon5Demo|forza_gaming.desktop.x64_release|forza_gaming.desktop.x64_release_final|"
         "forza_gaming.desktop.x64_profile"},
    {59, "FarCry6|fclaunch_p64d3d12"},
    {60, "csgo"},
    {61, "CFHD-The10thZone"},
    {64, "HorizonZeroDawn"},
    {65, "riftbreaker_win_release"},
    {66, "DummyPageValidation"},
    {67, "JTTSP"},
    {70, "Valley"},
    {71, "Heaven"},
    {72, "arma2"},
    {73, "Vanguard"},
    {74, "Anno1800"},
    {75, "FarmingSimulator2022Game"},
    {76, "OUTRIDERS-Win64-Shipping"},
    {77, "CitySample"},
    {78, "portal2"},
    {79, "payday2_win32_release"},
    {81, "gotg"},
    {82, "SC2_x64"},
    {83, "hoi4"},
    {84, "xgame_WinAppDX12Final"},
    {80, "u4|tll"},
    {85, "YouCam9"},
    {86, "chrome"},
    {87, "msedge"},
    {88, "brave"},
    {89, "opera"},
    {90, "vivaldi"},
};
static_assert(std::size(kRows) == 80);

bool RowNamesMatch(std::string_view names, std::string_view baseName)
{
    while (true) {
        const std::size_t bar = names.find('|');
        if (platform::EqualsNoCase(names.substr(0, bar), baseName)) {
            return true;
        }
        if (bar == std::string_view::npos) {
            return false;
        }
        names.remove_prefix(bar + 1);
    }
}

bool ExpressionMatches(std::string_view baseName)
{
    const std::regex expression(kNameTableExpression, std::regex::ECMAScript | std::regex::icase);
    return std::regex_match(baseName.begin(), baseName.end(), expression);
}

}  // namespace

std::span<const NameTableRow> ApplicationNameTable() { return kRows; }

std::uint32_t MatchNameTable(std::string_view baseName)
{
    for (const NameTableRow& row : kRows) {
        if (row.names.empty() ? ExpressionMatches(baseName) : RowNamesMatch(row.names, baseName)) {
            return row.applicationId;
        }
    }
    return 0;
}

}  // namespace VANTO

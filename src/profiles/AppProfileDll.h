// The application-profile DLL as the profile object holds it, and the driver's three operations on it:
// the interface-version offer of the availability negotiation and the two parameter queries. Every
// call into the DLL runs under the fault guard: a fault is a refusal or a failed query, never a crash
// of the adapter open.
#pragma once

#include "platform/kernel/Module.h"
#include "profiles/ProfileDllInterface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VANTO {

struct AppProfileDll {
    std::string applicationName;   // the executable's file name without folder and extension
    platform::ModuleHandle module = nullptr;
    ProfileDllEntry getAvailableProfile = nullptr;
    ProfileDllEntry getParams = nullptr;
    std::uint32_t interfaceVersion = 2;   // offered first; the DLL may ask for another
};

// A DLL still asking for another version after this many offers is refused.
inline constexpr unsigned kMaxAvailabilityCalls = 16;
// A query that would deliver more entries than this fails: a DLL answering 3 forever cannot hang the
// open or exhaust memory.
inline constexpr std::uint32_t kMaxEntriesPerQuery = 65536;

// One call of the availability entry offering version: 0 served, kProfileAskAgain with the version the
// DLL wrote back stored in interfaceVersion, kProfileNoEntry without the entry, E_FAIL for a fault,
// any other answer as given.
std::int32_t OfferInterfaceVersion(AppProfileDll& dll, std::uint32_t version);

// Offers interfaceVersion (1 or 2) until the DLL serves it or refuses; true when it served one.
bool NegotiateInterfaceVersion(AppProfileDll& dll);

// All entries of a kind, appended to entries in delivery order: 0, or kProfileNoEntry, or
// kProfileWrongVersion unless the agreed version is 1, or the DLL's negative answer, or E_FAIL for a
// fault, an answer above three entries, or one past kMaxEntriesPerQuery. After a failure entries may
// hold what came before it; callers drop them.
std::int32_t QueryProfileParams(const AppProfileDll& dll, std::vector<ProfileParamEntry>& entries,
                                ProfileParamKind kind);
std::int32_t QueryProfileParamsWide(const AppProfileDll& dll, std::vector<ProfileParamEntryWide>& entries,
                                    ProfileParamKind kind);

// Forgets both entries and frees the module.
void UnloadProfileDll(AppProfileDll& dll);

}  // namespace VANTO

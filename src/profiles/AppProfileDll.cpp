/*
 * Talks to a profile DLL through two entry points: one to agree on an interface version, one to
 * fetch parameters in batches. NegotiateInterfaceVersion has to settle dll.interfaceVersion first,
 * because a query is refused unless it equals kProfileQueryVersion. Each call into the DLL runs
 * under RunGuarded, and a call that fails there becomes E_FAIL. After unloading, both entry points
 * are null and further offers or queries answer kProfileNoEntry.
 */
#include "profiles/AppProfileDll.h"

#include "platform/kernel/StructuredException.h"

#include <array>

namespace VANTO {

namespace {

template <typename Entry>
std::int32_t QueryEntries(const AppProfileDll& dll, std::vector<Entry>& entries, ProfileParamKind kind)
{
    if (dll.getParams == nullptr) {
        return kProfileNoEntry;
    }
    if (dll.interfaceVersion != kProfileQueryVersion) {
        return kProfileWrongVersion;
    }
    // One buffer for the whole query. The request and its query block are written afresh for every
    // call: what the DLL changed in them never tells the next call where to write.
    std::array<Entry, kProfileEntriesPerCall> buffer{};
    std::uint32_t delivered = 0;
    std::int32_t answer = 0;
    // A full batch means there may be more, so a total that is an exact multiple of the batch size
    // costs one extra call that answers 0.
    do {
        ProfileParamsQuery query{static_cast<std::uint32_t>(kind), 0, delivered, kProfileEntriesPerCall,
                                 buffer.data(), static_cast<std::uint32_t>(sizeof(buffer))};
        ProfileParamsRequest request{kProfileQueryVersion, dll.applicationName.c_str(), &query};
        if (!platform::RunGuarded(platform::FaultMode::Fail, [&] { answer = dll.getParams(&request); })) {
            return E_FAIL;
        }
        // Entries from earlier batches stay in the caller's vector when a later call fails.
        if (answer < 0) {
            return answer;
        }
        const auto count = static_cast<std::uint32_t>(answer);
        // The first test keeps the copy inside the buffer. The second subtracts instead of adding,
        // and cannot wrap because delivered never passes the limit.
        if (count > kProfileEntriesPerCall || count > kMaxEntriesPerQuery - delivered) {
            return E_FAIL;
        }
        entries.insert(entries.end(), buffer.begin(), buffer.begin() + count);
        delivered += count;
    } while (static_cast<std::uint32_t>(answer) == kProfileEntriesPerCall);
    return 0;
}

}  // namespace

std::int32_t OfferInterfaceVersion(AppProfileDll& dll, std::uint32_t version)
{
    if (dll.getAvailableProfile == nullptr) {
        return kProfileNoEntry;
    }
    std::uint32_t resultArea = 0;   // the DLL may write it; nothing reads it
    ProfileParamsRequest request{version, dll.applicationName.c_str(), &resultArea};
    std::int32_t answer = E_FAIL;
    if (!platform::RunGuarded(platform::FaultMode::Fail, [&] { answer = dll.getAvailableProfile(&request); })) {
        return E_FAIL;
    }
    // The DLL's counter-offer is stored unchecked here; the negotiation loop tests it before
    // offering it back.
    if (answer == kProfileAskAgain) {
        dll.interfaceVersion = request.interfaceVersion;
    }
    return answer;
}

bool NegotiateInterfaceVersion(AppProfileDll& dll)
{
    // The bound stops a DLL that keeps asking again from holding the caller forever.
    for (unsigned call = 0; call < kMaxAvailabilityCalls; ++call) {
        if (dll.interfaceVersion != 1 && dll.interfaceVersion != 2) {
            return false;
        }
        const std::int32_t answer = OfferInterfaceVersion(dll, dll.interfaceVersion);
        if (answer != kProfileAskAgain) {
            return answer == kProfileAvailable;
        }
    }
    return false;
}

std::int32_t QueryProfileParams(const AppProfileDll& dll, std::vector<ProfileParamEntry>& entries,
                                ProfileParamKind kind)
{
    return QueryEntries(dll, entries, kind);
}

std::int32_t QueryProfileParamsWide(const AppProfileDll& dll, std::vector<ProfileParamEntryWide>& entries,
                                    ProfileParamKind kind)
{
    return QueryEntries(dll, entries, kind);
}

void UnloadProfileDll(AppProfileDll& dll)
{
    // Cleared before the module goes, so no pointer into unmapped code is left behind.
    dll.getAvailableProfile = nullptr;
    dll.getParams = nullptr;
    platform::FreeModule(dll.module);
    dll.module = nullptr;
}

}  // namespace VANTO

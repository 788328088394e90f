// The profile step of adapter open: from the registry values through the checks, the load and the
// negotiation to the queries, with a scripted DLL.
#include "ProfileLoaderFixture.h"

#include "pipeline/ShaderOverrides.h"
#include "shadercache/CityHash.h"

#include <thread>

namespace profiletest {
namespace {

using namespace platform;
using VANTO::ApplicationProfile;

const std::string kRootOpen = "open HKEY_CURRENT_USER\\" + kIntegratedRoot + " 0x20119";

std::vector<std::uint32_t> OfferedVersions()
{
    std::vector<std::uint32_t> versions;
    for (const SeenCall& call : Offers()) {
        versions.push_back(call.version);
    }
    return versions;
}

std::vector<std::uint32_t> QueriedKinds()
{
    std::vector<std::uint32_t> kinds;
    for (const SeenCall& call : Queries()) {
        kinds.push_back(call.query.kind);
    }
    return kinds;
}

TEST_F(ProfileLoader, OnlyStatusOneTwoOrThreeAsksForThePath)
{
    TrustFile(kDllPath);
    RegisterProfileDll();
    const struct {
        std::optional<std::string> status;
        bool loads;
    } cases[] = {{"4", false}, {"01", false}, {" 1", false}, {"", false}, {std::nullopt, false},
                 {"1", true},  {"2", true},   {"3", true}};
    for (const auto& c : cases) {
        const std::string name = c.status ? "\"" + *c.status + "\"" : "no value";
        ResetRegistry();
        SetKeySetting(key);
        Values("Game", c.status);
        ClearRegistryCallLog();
        ResetScript();
        auto runtime = OpenAdapter();
        EXPECT_EQ(Count(RegistryCallLog(), kRootOpen), c.loads ? 2 : 1) << name;
        EXPECT_EQ(ProfileOf(*runtime).profileDll.module != nullptr, c.loads) << name;
        EXPECT_EQ(Offers().empty(), !c.loads) << name;
    }
}

TEST_F(ProfileLoader, APathOutsideDriveCapitalCOrHoldingANulMakesNoTrustCall)
{
    using namespace std::string_literals;
    RegisterProfileDll();
    for (const std::string& path : {"c:\\x.dll"s, "D:\\x.dll"s, "C:"s, "C:\\x.dll\0y.dll"s, ""s}) {
        ResetRegistry();
        ResetTrust();
        SetKeySetting(key);
        Values("Game", "1", path);
        TrustFile(path);
        TrustFile("C:\\x.dll");   // what the part before a NUL names
        ClearModuleCallLog();
        auto runtime = OpenAdapter();
        EXPECT_TRUE(TrustCallLog().empty()) << path;
        EXPECT_EQ(Count(ModuleCallLog(), "load wintrust.dll 0x800"), 0) << path;
        EXPECT_EQ(ProfileOf(*runtime).profileDll.module, nullptr) << path;
    }
}

TEST_F(ProfileLoader, PaddingCheckSwitchedOffRefusesBeforeAnyTrustCall)
{
    TrustedDll();
    for (const char* value : {"0", "1"}) {
        ResetTrust();
        TrustFile(kDllPath);
        {
            CreatedKey config(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Cryptography\\Wintrust\\Config");
            config.Set("EnableCertPaddingCheck", REG_SZ, value);
        }
        auto runtime = OpenAdapter();
        const bool refused = std::string(value) == "0";
        EXPECT_EQ(TrustCallLog().empty(), refused) << value;
        EXPECT_EQ(ProfileOf(*runtime).profileDll.module == nullptr, refused) << value;
    }
}

TEST_F(ProfileLoader, EachTrustCheckRunsOnlyAfterTheOneBeforePassed)
{
    TrustedDll();
    const std::string first(VANTO::kAcceptedSignerSubjects[0]);
    const std::string second(VANTO::kAcceptedSignerSubjects[1]);
    const struct {
        const char* name;
        FileTrust trust;
        int signerQueries;
        bool loads;
    } cases[] = {
        {"untrusted", {false, first}, 0, false},
        {"first subject", {true, first + ", US"}, 1, true},
        {"second subject", {true, second + ", US"}, 2, true},
        {"neither", {true, "Other Corporation"}, 2, false},
        {"no signer", {true, std::nullopt}, 2, false},
    };
    for (const auto& c : cases) {
        ResetTrust();
        SetFileTrust(VANTO::WidenBytes(kDllPath), c.trust);
        auto runtime = OpenAdapter();
        const auto log = TrustCallLog();
        const int queries = static_cast<int>(std::count_if(log.begin(), log.end(), [](const std::string& l) {
            return l.rfind("CryptQueryObject", 0) == 0;
        }));
        EXPECT_EQ(queries, c.signerQueries) << c.name;
        EXPECT_EQ(ProfileOf(*runtime).profileDll.module != nullptr, c.loads) << c.name;
    }
}

TEST_F(ProfileLoader, NegotiationDecidesWhetherTheDllStaysAndWhatTheQueriesAnswer)
{
    const struct {
        const char* name;
        bool withParams;
        std::function<std::int32_t(ProfileParamsRequest&)> availability;
        std::vector<std::uint32_t> offers;
        bool stays;
        std::int32_t query;   // what a query answers afterwards
    } cases[] = {
        {"asks for 1, then serves", true, AskForVersionOne, {2, 1}, true, 0},
        {"serves 2", true, [](ProfileParamsRequest&) { return VANTO::kProfileAvailable; }, {2}, true,
         VANTO::kProfileWrongVersion},
        {"no parameter entry", false, AskForVersionOne, {}, false, VANTO::kProfileNoEntry},
        {"writes 3 back",
         true,
         [](ProfileParamsRequest& r) {
             r.interfaceVersion = 3;
             return VANTO::kProfileAskAgain;
         },
         {2}, false, VANTO::kProfileNoEntry},
        {"always asks again", true, [](ProfileParamsRequest&) { return VANTO::kProfileAskAgain; },
         std::vector<std::uint32_t>(16, 2), false, VANTO::kProfileNoEntry},
        {"faults", true, [](ProfileParamsRequest&) -> std::int32_t { RaiseFault(); }, {2}, false,
         VANTO::kProfileNoEntry},
    };
    Values("Game", "1");
    TrustFile(kDllPath);
    for (const auto& c : cases) {
        ResetScript();
        SetAvailability(c.availability);
        RegisterProfileDll(true, c.withParams);
        ClearModuleCallLog();
        auto runtime = OpenAdapter();
        const ApplicationProfile& profile = ProfileOf(*runtime);
        EXPECT_EQ(OfferedVersions(), c.offers) << c.name;
        EXPECT_EQ(profile.profileDll.module != nullptr, c.stays) << c.name;
        EXPECT_EQ(profile.profileDll.getParams != nullptr, c.stays) << c.name;
        EXPECT_EQ(Count(ModuleCallLog(), "free ztprax32.dll"), c.stays ? 0 : 1) << c.name;
        if (c.query == 0) {
            // All five kinds, in the loader's order, each answered empty in one call.
            EXPECT_EQ(QueriedKinds(), (std::vector<std::uint32_t>{3, 4, 5, 1, 6})) << c.name;
            for (const SeenCall& call : Queries()) {
                EXPECT_EQ(call.version, 1u);
                EXPECT_EQ(call.query.capacity, 3u);
                EXPECT_EQ(call.query.bufferSize, call.query.kind == 1 || call.query.kind == 6 ? 72u : 48u);
            }
        } else {
            EXPECT_TRUE(Queries().empty()) << c.name;
        }
        ResetScript();
        std::vector<ProfileParamEntry> entries;
        EXPECT_EQ(VANTO::QueryProfileParams(profile.profileDll, entries, ProfileParamKind::SettingBit), c.query)
            << c.name;
    }
}

TEST_F(ProfileLoader, KindOneFillsTheForcedSimdTableInOrderFirstKeyWinningAndSwitchesItOn)
{
    TrustedDll();
    const VANTO::ShaderHash128 a = VANTO::ShaderHash128::From(WideEntry(0xA1, 0).key);
    const VANTO::ShaderHash128 b = VANTO::ShaderHash128::From(WideEntry(0xB2, 0).key);
    const VANTO::ShaderHash128 c = VANTO::ShaderHash128::From(WideEntry(0xC3, 0).key);
    const struct {
        const char* name;
        std::vector<ProfileParamEntryWide> entries;
        bool fails;
        bool enabled;
        std::vector<std::pair<VANTO::ShaderHash128, std::uint32_t>> overrides;
    } cases[] = {
        {"four, one key twice",
         {WideEntry(0xA1, 16), WideEntry(0xB2, 8), WideEntry(0xC3, 32), WideEntry(0xA1, 8)},
         false,
         true,
         {{a, 16}, {b, 8}, {c, 32}}},
        {"none", {}, false, true, {}},
        {"a failure after three", {WideEntry(0xA1, 16), WideEntry(0xB2, 8), WideEntry(0xC3, 32)}, true, false, {}},
    };
    for (const auto& cs : cases) {
        ResetScript();
        ServedProfile served;
        served.wide[1] = cs.entries;
        const bool fails = cs.fails;
        SetParams([served, fails](ProfileParamsQuery& q) { return fails && q.startIndex != 0 ? -2 : served(q); });
        auto runtime = OpenAdapter();
        const VANTO::ShaderSimdOverrideTable& table = ProfileOf(*runtime).shaderSimdOverrides;
        EXPECT_EQ(table.enabled, cs.enabled) << cs.name;
        EXPECT_EQ(table.overrides.size(), cs.overrides.size()) << cs.name;
        for (const auto& [key, value] : cs.overrides) {
            std::uint32_t width = 0;
            EXPECT_TRUE(VANTO::FindForcedSimd(table, key, width)) << cs.name;
            EXPECT_EQ(width, value) << cs.name;
        }
        EXPECT_TRUE(ProfileOf(*runtime).dynamicReplacements.enabled) << "kind 6 answered, with none";
    }
    // Keys are placed by the 32-bit hash of their 16 bytes, as every reader places them.
    EXPECT_EQ(VANTO::ShaderHash128Hasher{}(a), Hash32Len13to24(a.bytes.data(), 16));
}

TEST_F(ProfileLoader, TheApplicationNameIsTheExecutablesNameWithoutItsLastExtension)
{
    SetExecutablePath(u"C:\\Games\\My.Game.exe");
    Values("My.Game", "2");
    TrustFile(kDllPath);
    RegisterProfileDll();
    auto runtime = OpenAdapter();
    const ApplicationProfile& profile = ProfileOf(*runtime);
    EXPECT_EQ(profile.profileDll.applicationName, "My.Game");
    ASSERT_NE(profile.profileDll.module, nullptr) << "found below my.gamedx1232bit";
    std::vector<SeenCall> calls = Offers();
    const std::vector<SeenCall> queries = Queries();
    calls.insert(calls.end(), queries.begin(), queries.end());
    EXPECT_EQ(calls.size(), 7u);
    for (const SeenCall& call : calls) {
        EXPECT_EQ(call.application, "My.Game");
    }
}

TEST_F(ProfileLoader, ADiscreteAdapterReadsTheDzfxRootOnly)
{
    TrustFile(kDllPath);
    RegisterProfileDll();
    Values("Game", "1", kDllPath, kDiscreteRoot);
    EXPECT_EQ(ProfileOf(*OpenAdapter(false)).profileDll.module, nullptr);
    EXPECT_NE(ProfileOf(*OpenAdapter(true)).profileDll.module, nullptr);
}

TEST_F(ProfileLoader, ANegotiatedDllOutlivesItsAdapterAndEveryOpenLoadsItAgain)
{
    TrustedDll();
    {
        auto first = OpenAdapter();
        ASSERT_NE(ProfileOf(*first).profileDll.module, nullptr);
        EXPECT_EQ(first->Close(), VANTO::S_OK);
    }
    EXPECT_TRUE(ProfileDllLoaded());
    auto second = OpenAdapter();
    EXPECT_EQ(ProfileOf(*second).profileDll.module, GetModuleHandle(kDllName));
    const auto log = ModuleCallLog();
    EXPECT_EQ(Count(log, std::string("load ") + kDllPath), 2);
    EXPECT_EQ(Count(log, "free ztprax32.dll"), 0);
}

TEST_F(ProfileLoader, AHandleWithoutAnAdapterIsInvalid)
{
    const VANTO::AdapterEntry empty{};
    for (const VANTO::AdapterEntry* handle : {static_cast<const VANTO::AdapterEntry*>(nullptr), &empty}) {
        try {
            const ApplicationProfile profile(handle);
            ADD_FAILURE() << "built without an adapter";
        } catch (const VANTO::Exception& e) {
            EXPECT_EQ(e.Result(), VANTO::E_INVALIDARG);
        }
    }
}

TEST_F(ProfileLoader, ProfilesBuiltOnSeveralThreadsAtOnceEachGetTheirEntries)
{
    TrustedDll();
    ServedProfile served;
    for (std::uint32_t i = 0; i < 7; ++i) {
        served.settings[3].push_back(SettingEntry(i));
    }
    SetParams(served);
    auto runtime = OpenAdapter();
    const VANTO::AdapterEntry* handle = static_cast<VANTO::AdapterEntry*>(runtime->Handle().pDrvPrivate);
    ResetScript();
    SetParams(served);
    constexpr int kThreads = 4;
    std::vector<std::unique_ptr<ApplicationProfile>> profiles(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] { profiles[t] = std::make_unique<ApplicationProfile>(handle); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& profile : profiles) {
        EXPECT_NE(profile->profileDll.module, nullptr);
        EXPECT_EQ(profile->profileDll.interfaceVersion, 1u);
    }
    EXPECT_EQ(Offers().size(), 2u * kThreads);
    // Kind 3 took three calls on each thread, the other kinds one each.
    EXPECT_EQ(Queries().size(), (3u + 4u) * kThreads);
}

}  // namespace
}  // namespace profiletest

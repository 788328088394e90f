// The driver's side of the profile DLL protocol: the availability offers and the paged parameter
// queries, against a scripted DLL.
#include "ProfileDllDouble.h"

#include <gtest/gtest.h>

namespace profiletest {
namespace {

using VANTO::AppProfileDll;
using VANTO::kProfileAskAgain;
using VANTO::kProfileAvailable;
using VANTO::kProfileNoEntry;
using VANTO::kProfileWrongVersion;

class ProfileProtocol : public testing::Test {
protected:
    // The tests count calls from zero and index them from the front, so each must start with an
    // empty record and no script left from the test before.
    void SetUp() override { ResetScript(); }
};

// Makes single offers through OfferInterfaceVersion, without the negotiation loop, so that one
// answer's effect on the stored version can be seen alone.
TEST_F(ProfileProtocol, AnOfferSendsTheVersionAndNameAndKeepsTheVersionWrittenBackOnlyWithAskAgain)
{
    AppProfileDll dll = DirectDll(2, "My.Game");
    const char* sentName = nullptr;
    SetAvailability([&](ProfileParamsRequest& r) {
        sentName = r.applicationName;
        EXPECT_NE(r.data, nullptr);
        // Written back together with an answer that is not ask-again, this 7 must be dropped: the
        // stored version stays 2 while the 5 is returned unchanged.
        r.interfaceVersion = 7;
        return 5;
    });
    EXPECT_EQ(VANTO::OfferInterfaceVersion(dll, 2), 5);
    EXPECT_EQ(dll.interfaceVersion, 2u) << "only an ask-again answer takes the version back";
    EXPECT_EQ(Offers().at(0).version, 2u);
    EXPECT_EQ(Offers().at(0).application, "My.Game");
    // Compares addresses, so equal text in another buffer would fail.
    EXPECT_EQ(sentName, dll.applicationName.c_str()) << "the name itself, not a copy";

    SetAvailability([](ProfileParamsRequest& r) {
        r.interfaceVersion = 9;
        return kProfileAskAgain;
    });
    EXPECT_EQ(VANTO::OfferInterfaceVersion(dll, 1), kProfileAskAgain);
    EXPECT_EQ(dll.interfaceVersion, 9u);

    // With a null entry point the offer must end before any call, so the record below still holds
    // only the two earlier offers.
    dll.getAvailableProfile = nullptr;
    EXPECT_EQ(VANTO::OfferInterfaceVersion(dll, 2), kProfileNoEntry);
    EXPECT_EQ(Offers().size(), 2u);
}

// Each case scripts one answer and checks the versions offered in order, the outcome and the
// version left in the dll object. Only ask-again leads to another offer, made with the version
// written back. An answer of 1 ends the negotiation unaccepted, and so does a fault, which must
// not escape to the caller.
TEST_F(ProfileProtocol, NegotiationOffersUntilTheDllServesOrRefuses)
{
    const struct {
        const char* name;
        std::function<std::int32_t(ProfileParamsRequest&)> answer;
        std::vector<std::uint32_t> offers;
        bool accepted;
        std::uint32_t finalVersion;
    } cases[] = {
        {"asks for 1, then serves", AskForVersionOne, {2, 1}, true, 1},
        {"serves 2 at once", [](ProfileParamsRequest&) { return kProfileAvailable; }, {2}, true, 2},
        {"refuses", [](ProfileParamsRequest&) { return 1; }, {2}, false, 2},
        {"writes 3 back",
         [](ProfileParamsRequest& r) {
             // Version 3 is stored, as with any ask-again answer, but it is never offered:
             // negotiation fails after the single offer of 2. The stored version alone therefore
             // does not tell whether negotiation succeeded.
             r.interfaceVersion = 3;
             return kProfileAskAgain;
         },
         {2}, false, 3},
        {"always asks again", [](ProfileParamsRequest&) { return kProfileAskAgain; },
         std::vector<std::uint32_t>(16, 2), false, 2},
        {"faults", [](ProfileParamsRequest&) -> std::int32_t { platform::RaiseFault(); }, {2}, false, 2},
    };
    for (const auto& c : cases) {
        // Clears the offers of the previous case, since the list compared below must hold this
        // case's alone.
        ResetScript();
        SetAvailability(c.answer);
        AppProfileDll dll = DirectDll(2);
        EXPECT_EQ(VANTO::NegotiateInterfaceVersion(dll), c.accepted) << c.name;
        std::vector<std::uint32_t> offered;
        for (const SeenCall& call : Offers()) {
            offered.push_back(call.version);
        }
        EXPECT_EQ(offered, c.offers) << c.name;
        EXPECT_EQ(dll.interfaceVersion, c.finalVersion) << c.name;
    }
}

// Settings entries 0..n-1 for kind 3.
ServedProfile Settings(std::uint32_t count)
{
    ServedProfile profile;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Index 3 is the number SettingBit queries carry in their kind field, and each entry's
        // value equals its index, which lets the paging test check order.
        profile.settings[3].push_back(SettingEntry(i));
    }
    return profile;
}

// The answer is the number of entries delivered, and the next start index grows by it. Fewer than
// three ends the query. Seven entries come as 3, 3 and 1; six need a third call at index 6 that
// delivers none, because a full page cannot show that it was the last.
TEST_F(ProfileProtocol, QueriesPageThreeEntriesAtATimeUntilAShortAnswer)
{
    const struct {
        std::uint32_t entries;
        std::vector<std::uint32_t> startIndexes;
    } cases[] = {{7, {0, 3, 6}}, {6, {0, 3, 6}}, {0, {0}}, {2, {0}}};
    for (const auto& c : cases) {
        ResetScript();
        SetParams(Settings(c.entries));
        const AppProfileDll dll = DirectDll(1, "Paged");
        std::vector<ProfileParamEntry> entries;
        ASSERT_EQ(VANTO::QueryProfileParams(dll, entries, ProfileParamKind::SettingBit), 0) << c.entries;
        ASSERT_EQ(entries.size(), c.entries);
        for (std::uint32_t i = 0; i < c.entries; ++i) {
            EXPECT_EQ(entries[i].nameHash, SettingEntry(i).nameHash);
            EXPECT_EQ(entries[i].value, i);
        }
        const std::vector<SeenCall> calls = Queries();
        std::vector<std::uint32_t> starts;
        for (const SeenCall& call : calls) {
            starts.push_back(call.query.startIndex);
            EXPECT_EQ(call.version, 1u);
            EXPECT_EQ(call.application, "Paged");
            EXPECT_EQ(call.query.kind, 3u);
            EXPECT_EQ(call.query.reserved, 0u);
            EXPECT_EQ(call.query.capacity, 3u);
            // Three entries of 16 bytes each.
            EXPECT_EQ(call.query.bufferSize, 48u);
            EXPECT_EQ(call.query.buffer, calls[0].query.buffer) << "one buffer for the whole query";
        }
        EXPECT_EQ(starts, c.startIndexes) << c.entries;
    }
}

// A DLL that rewrites its query block: the next call gets the block as the driver means it, not a
// larger buffer or another place to write.
TEST_F(ProfileProtocol, EveryCallGetsItsQueryBlockAfresh)
{
    const auto serve = Settings(5);
    SetParams([&](ProfileParamsQuery& q) {
        // Serving comes first because it reads the start index and buffer as the driver sent them;
        // the fields are spoiled only afterwards.
        const std::int32_t answer = serve(q);
        q.kind = 6;
        q.startIndex = 99;
        q.capacity = 100;
        q.buffer = nullptr;
        q.bufferSize = 1u << 20;
        return answer;
    });
    std::vector<ProfileParamEntry> entries;
    ASSERT_EQ(VANTO::QueryProfileParams(DirectDll(1), entries, ProfileParamKind::SettingBit), 0);
    EXPECT_EQ(entries.size(), 5u);
    const std::vector<SeenCall> calls = Queries();
    ASSERT_EQ(calls.size(), 2u);
    // The first page delivered three of the five entries, so the second call must start at 3,
    // whatever the DLL left in the block.
    const ProfileParamsQuery& second = calls[1].query;
    EXPECT_EQ(second.kind, 3u);
    EXPECT_EQ(second.startIndex, 3u);
    EXPECT_EQ(second.capacity, 3u);
    EXPECT_EQ(second.buffer, calls[0].query.buffer);
    EXPECT_EQ(second.bufferSize, 48u);
}

// Four entries force a second page, so both a full page and a short one are read with the 24-byte
// stride.
TEST_F(ProfileProtocol, WideQueriesTakeTwentyFourByteEntriesWholeIntoSeventyTwoBytes)
{
    ServedProfile profile;
    for (std::uint8_t i = 0; i < 4; ++i) {
        profile.wide[6].push_back(WideEntry(i, 100 + i));
    }
    SetParams(profile);
    std::vector<ProfileParamEntryWide> entries;
    ASSERT_EQ(VANTO::QueryProfileParamsWide(DirectDll(1), entries, ProfileParamKind::ShaderReplacement), 0);
    ASSERT_EQ(entries.size(), 4u);
    for (std::uint8_t i = 0; i < 4; ++i) {
        // Comparing all the bytes catches a truncated entry or a wrong stride, which checking one
        // field could miss.
        EXPECT_EQ(std::memcmp(&entries[i], &profile.wide[6][i], sizeof(ProfileParamEntryWide)), 0);
    }
    for (const SeenCall& call : Queries()) {
        EXPECT_EQ(call.query.kind, 6u);
        EXPECT_EQ(call.query.bufferSize, 72u);
    }
}

// A negative answer is handed back as it came, while a count above the capacity or a fault becomes
// E_FAIL. The number of calls shows that the query stops at the failing answer and does not retry.
TEST_F(ProfileProtocol, FailedQueriesNameTheirCauseAndReadNothingPastTheBuffer)
{
    constexpr std::int32_t kDllFailure = -5;
    const struct {
        const char* name;
        std::function<std::int32_t(ProfileParamsQuery&)> answer;
        std::int32_t result;
        int calls;
    } cases[] = {
        {"negative after 3", [](ProfileParamsQuery& q) { return q.startIndex == 0 ? Settings(9)(q) : kDllFailure; },
         kDllFailure, 2},
        {"more than three", [](ProfileParamsQuery&) { return 4; }, VANTO::E_FAIL, 1},
        {"a fault after 3",
         [](ProfileParamsQuery& q) -> std::int32_t {
             if (q.startIndex != 0) {
                 platform::RaiseFault();
             }
             // Claims a full page, so the driver asks again at index 3 and meets the fault in the
             // middle of a query.
             return 3;
         },
         VANTO::E_FAIL, 2},
        // 21,845 full answers deliver 65,535 entries; the next would pass 65,536.
        {"three forever", [](ProfileParamsQuery&) { return 3; }, VANTO::E_FAIL,
         21846},
    };
    for (const auto& c : cases) {
        ResetScript();
        SetParams(c.answer);
        std::vector<ProfileParamEntry> entries;
        EXPECT_EQ(VANTO::QueryProfileParams(DirectDll(1), entries, ProfileParamKind::SettingBit), c.result) << c.name;
        EXPECT_EQ(static_cast<int>(Queries().size()), c.calls) << c.name;
        // Entries from earlier pages may remain after a failure, so only the upper limit is
        // checked, not emptiness.
        EXPECT_LE(entries.size(), VANTO::kMaxEntriesPerQuery) << c.name;
    }
}

// Both query forms are tried under each condition, and neither may reach the DLL or add an entry.
TEST_F(ProfileProtocol, WithoutTheEntryOrAtVersionTwoQueriesAnswerWithoutACall)
{
    AppProfileDll dll = DirectDll(2);
    std::vector<ProfileParamEntry> entries;
    std::vector<ProfileParamEntryWide> wide;
    EXPECT_EQ(VANTO::QueryProfileParams(dll, entries, ProfileParamKind::ProfileFlag), kProfileWrongVersion);
    EXPECT_EQ(VANTO::QueryProfileParamsWide(dll, wide, ProfileParamKind::SimdOverride), kProfileWrongVersion);
    dll.getParams = nullptr;
    // Version 1 is one the queries accept, so the missing entry point is the only reason left for
    // the refusal.
    dll.interfaceVersion = 1;
    EXPECT_EQ(VANTO::QueryProfileParams(dll, entries, ProfileParamKind::ProfileFlag), kProfileNoEntry);
    EXPECT_EQ(VANTO::QueryProfileParamsWide(dll, wide, ProfileParamKind::ShaderReplacement), kProfileNoEntry);
    EXPECT_TRUE(Queries().empty());
    EXPECT_TRUE(entries.empty() && wide.empty());
}

}  // namespace
}  // namespace profiletest

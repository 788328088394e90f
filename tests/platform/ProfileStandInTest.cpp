// The profile DLL stand-in's own rules: whom it serves, at which version, and the fixed profile.
#include "platform/kernel/Module.h"
#include "platform/siblings/ztprax32/ProfileStandIn.h"
#include "profiles/ProfileDllInterface.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform {
namespace {

namespace prax = siblings::prax;
using VANTO::ProfileParamEntry;
using VANTO::ProfileParamEntryWide;
using VANTO::ProfileParamsQuery;
using VANTO::ProfileParamsRequest;

class ProfileStandIn : public testing::Test {
protected:
    void SetUp() override
    {
        module = LoadModule("ztprax32.dll");
        ASSERT_NE(module, nullptr);
        availability = reinterpret_cast<VANTO::ProfileDllEntry>(GetProcAddress(module, VANTO::kProfileAvailabilityEntry));
        params = reinterpret_cast<VANTO::ProfileDllEntry>(GetProcAddress(module, VANTO::kProfileParamsEntry));
        ASSERT_NE(availability, nullptr);
        ASSERT_NE(params, nullptr);
    }
    void TearDown() override { FreeModule(module); }

    std::int32_t Offer(std::uint32_t& version, const char* application, std::uint32_t* area = nullptr)
    {
        ProfileParamsRequest request{version, application, area};
        const std::int32_t answer = availability(&request);
        version = request.interfaceVersion;
        return answer;
    }
    std::int32_t Ask(std::uint32_t kind, std::uint32_t start, void* buffer, std::uint32_t bufferSize,
                     std::uint32_t capacity = 3, std::uint32_t version = 1, const char* application = prax::kApplication)
    {
        ProfileParamsQuery query{kind, 0, start, capacity, buffer, bufferSize};
        ProfileParamsRequest request{version, application, &query};
        return params(&request);
    }

    ModuleHandle module = nullptr;
    VANTO::ProfileDllEntry availability = nullptr;
    VANTO::ProfileDllEntry params = nullptr;
};

TEST_F(ProfileStandIn, TheDemoAsksForVersionOneAndOthersAreNotServed)
{
    std::uint32_t version = 2;
    std::uint32_t area = 0;
    EXPECT_EQ(Offer(version, prax::kApplication, &area), VANTO::kProfileAskAgain);
    EXPECT_EQ(version, 1u);
    EXPECT_EQ(Offer(version, prax::kApplication, &area), VANTO::kProfileAvailable);
    EXPECT_EQ(area, 1u);
    version = 3;
    EXPECT_EQ(Offer(version, prax::kApplication), 1);
    version = 1;
    EXPECT_EQ(Offer(version, "Other"), 1);
    EXPECT_EQ(Offer(version, nullptr), 1);
    EXPECT_EQ(availability(nullptr), -1);
    const auto calls = reinterpret_cast<prax::CallsFn>(GetProcAddress(module, prax::kCallsEntry))();
    EXPECT_EQ(calls.availability, 6u);
}

TEST_F(ProfileStandIn, ParametersComeThreeAtATimeFromTheStartIndex)
{
    ProfileParamEntryWide wide[3] = {};
    EXPECT_EQ(Ask(1, 0, wide, sizeof(wide)), 3);
    EXPECT_EQ(std::memcmp(wide[0].key, prax::kSimdOverrides[0].key, 16), 0);
    EXPECT_EQ(wide[2].value, prax::kSimdOverrides[2].value);
    EXPECT_EQ(Ask(1, 3, wide, sizeof(wide)), 1);
    EXPECT_EQ(wide[0].value, prax::kSimdOverrides[3].value);
    EXPECT_EQ(Ask(1, 4, wide, sizeof(wide)), 0);

    EXPECT_EQ(Ask(6, 0, wide, sizeof(wide)), 1);
    EXPECT_EQ(std::memcmp(wide[0].key, prax::kReplacementKey, 16), 0);
    const auto* shader = reinterpret_cast<const std::uint32_t*>(static_cast<std::uintptr_t>(wide[0].value));
    EXPECT_EQ(shader[0], prax::kReplacementShader[0]);
    EXPECT_EQ(shader[1], 2u);

    ProfileParamEntry settings[3] = {};
    EXPECT_EQ(Ask(3, 0, settings, sizeof(settings)), 3);
    EXPECT_EQ(settings[1].nameHash, prax::kSettingBits[1].nameHash);
    EXPECT_EQ(settings[2].nameHash, VANTO::PlaceholderSettingHash(112));
    EXPECT_EQ(Ask(3, 3, settings, sizeof(settings)), 0);
    EXPECT_EQ(Ask(4, 0, settings, sizeof(settings)), 1);
    EXPECT_EQ(Ask(5, 0, settings, sizeof(settings)), 1);
    EXPECT_EQ(settings[0].nameHash, prax::kProfileFlags[0].nameHash);
}

TEST_F(ProfileStandIn, MalformedQueriesAreRefused)
{
    ProfileParamEntryWide wide[3] = {};
    ProfileParamEntry settings[3] = {};
    EXPECT_EQ(Ask(1, 0, wide, sizeof(wide), 3, 2), -1) << "version";
    EXPECT_EQ(Ask(1, 0, wide, sizeof(wide), 4), -1) << "capacity";
    EXPECT_EQ(Ask(1, 0, wide, sizeof(settings)), -1) << "buffer size";
    EXPECT_EQ(Ask(3, 0, settings, sizeof(wide)), -1) << "buffer size";
    EXPECT_EQ(Ask(2, 0, settings, sizeof(settings)), -1) << "kind";
    EXPECT_EQ(Ask(7, 0, wide, sizeof(wide)), -1) << "kind";
    EXPECT_EQ(Ask(1, 0, wide, sizeof(wide), 3, 1, "Other"), -1) << "application";
    EXPECT_EQ(Ask(1, 0, nullptr, sizeof(wide)), -1) << "buffer";
    EXPECT_EQ(params(nullptr), -1);
}

}  // namespace
}  // namespace platform

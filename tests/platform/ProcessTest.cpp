#include "platform/kernel/PerformanceCounter.h"
#include "platform/kernel/Process.h"
#include "platform/security/ProcessIdentity.h"

#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

namespace platform {
namespace {

TEST(PerformanceCounter, CountsTenMillionPerSecondAndCanBeHeld)
{
    EXPECT_EQ(PerformanceCounterFrequency(), 10000000u);
    std::uint64_t a = ReadPerformanceCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::uint64_t b = ReadPerformanceCounter();
    EXPECT_GE(b - a, 150000u);  // at least 15 ms in 100-ns counts
    EXPECT_LT(b - a, 20000000u);
    SetPerformanceCounterValue(1234);
    EXPECT_EQ(ReadPerformanceCounter(), 1234u);
    SetPerformanceCounterValue(std::nullopt);
    EXPECT_GE(ReadPerformanceCounter(), b);
}

TEST(Process, IdIsTheSystemsOwn) { EXPECT_EQ(CurrentProcessId(), static_cast<std::uint32_t>(::getpid())); }

TEST(ProcessIdentity, OrdinaryUserByDefaultEvenAsRoot)
{
    std::string sid;
    ASSERT_EQ(QueryProcessUserSid(sid), ERROR_SUCCESS);
    EXPECT_EQ(sid, kOrdinaryUserSid);
    EXPECT_NE(sid, kLocalSystemSid);

    SetProcessAccount(ProcessAccount::LocalSystem);
    ASSERT_EQ(QueryProcessUserSid(sid), ERROR_SUCCESS);
    EXPECT_EQ(sid, kLocalSystemSid);

    SetTokenQueryFailure(ERROR_ACCESS_DENIED);
    sid.clear();
    EXPECT_EQ(QueryProcessUserSid(sid), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(sid.empty());
    SetTokenQueryFailure(ERROR_SUCCESS);
    SetProcessAccount(ProcessAccount::OrdinaryUser);
    ASSERT_EQ(QueryProcessUserSid(sid), ERROR_SUCCESS);
    EXPECT_EQ(sid, kOrdinaryUserSid);
    EXPECT_EQ(TokenQueryCount(), 4);
}

TEST(ProcessIdentity, UserNameIsOneFolderName)
{
    std::string name = ProcessUserName();
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find_first_of("/\\:"), std::string::npos);
}

}  // namespace
}  // namespace platform

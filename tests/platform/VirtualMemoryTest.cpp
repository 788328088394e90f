#include "platform/kernel/VirtualMemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform {
namespace {

TEST(VirtualMemory, ReserveCommitDecommitRelease)
{
    constexpr std::uint32_t kSize = 0x8000000;
    void* base = nullptr;
    ASSERT_EQ(ReserveMemory(kSize, base), ERROR_SUCCESS);
    auto* bytes = static_cast<std::uint8_t*>(base);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(base) % kPageSize, 0u);
    EXPECT_EQ(QueryMemoryState(bytes), MemoryState::Reserved);
    EXPECT_EQ(QueryMemoryState(bytes + kSize - 1), MemoryState::Reserved);

    std::uint8_t* page = bytes + 0x5000;
    ASSERT_EQ(CommitMemory(page + 10, 100), ERROR_SUCCESS);  // widened to the page
    EXPECT_EQ(QueryMemoryState(page), MemoryState::Committed);
    EXPECT_EQ(QueryMemoryState(page + kPageSize), MemoryState::Reserved);
    EXPECT_EQ(page[0], 0);
    std::memset(page, 0xAB, kPageSize);
    ASSERT_EQ(CommitMemory(page, kPageSize), ERROR_SUCCESS);  // committed again: contents stay
    EXPECT_EQ(page[kPageSize - 1], 0xAB);

    ASSERT_EQ(DecommitMemory(page, kPageSize), ERROR_SUCCESS);
    EXPECT_EQ(QueryMemoryState(page), MemoryState::Reserved);
    ASSERT_EQ(CommitMemory(page, kPageSize), ERROR_SUCCESS);
    EXPECT_EQ(page[0], 0);  // decommitted contents are gone

    EXPECT_EQ(ReleaseMemory(page), ERROR_INVALID_PARAMETER);  // only by base
    ASSERT_EQ(ReleaseMemory(base), ERROR_SUCCESS);
    EXPECT_EQ(QueryMemoryState(bytes), MemoryState::Free);
    EXPECT_EQ(LiveReservations(), 0);
}

TEST(VirtualMemory, RangesOutsideAReservationAreRefused)
{
    void* base = nullptr;
    ASSERT_EQ(ReserveMemory(3 * kPageSize, base), ERROR_SUCCESS);
    auto* bytes = static_cast<std::uint8_t*>(base);
    EXPECT_EQ(CommitMemory(bytes + 2 * kPageSize, 2 * kPageSize), ERROR_INVALID_ADDRESS);  // runs past the end
    EXPECT_EQ(CommitMemory(bytes - kPageSize, kPageSize), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(CommitMemory(bytes, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ProtectMemory(bytes, kPageSize, PageAccess::ReadOnly), ERROR_INVALID_ADDRESS);  // not committed
    EXPECT_EQ(ReserveMemory(0, base), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ReleaseMemory(bytes + 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ReleaseMemory(bytes), ERROR_SUCCESS);
    EXPECT_EQ(ReleaseMemory(bytes), ERROR_INVALID_PARAMETER);
}

TEST(VirtualMemory, ProtectReportsThePreviousAccess)
{
    void* base = nullptr;
    ASSERT_EQ(AllocateMemory(2 * kPageSize, base), ERROR_SUCCESS);
    static_cast<std::uint8_t*>(base)[0] = 7;
    PageAccess previous{};
    ASSERT_EQ(ProtectMemory(base, kPageSize, PageAccess::ReadOnly, &previous), ERROR_SUCCESS);
    EXPECT_EQ(previous, PageAccess::ReadWrite);
    EXPECT_EQ(static_cast<const std::uint8_t*>(base)[0], 7);
    ASSERT_EQ(ProtectMemory(base, 2 * kPageSize, PageAccess::ReadWrite, &previous), ERROR_SUCCESS);
    EXPECT_EQ(previous, PageAccess::ReadOnly);
    ASSERT_EQ(DecommitMemory(base, 0), ERROR_SUCCESS);  // size 0 at the base: all of it
    EXPECT_EQ(QueryMemoryState(static_cast<std::uint8_t*>(base) + kPageSize), MemoryState::Reserved);
    EXPECT_EQ(ReleaseMemory(base), ERROR_SUCCESS);
}

TEST(VirtualMemory, HooksInjectFailuresAndLogCalls)
{
    InjectMemoryFailure(MemoryOp::Reserve, ERROR_NOT_ENOUGH_MEMORY);
    void* base = nullptr;
    EXPECT_EQ(ReserveMemory(0x10000, base), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(base, nullptr);
    ClearMemoryFailures();
    ASSERT_EQ(ReserveMemory(0x10000, base), ERROR_SUCCESS);
    InjectMemoryFailure(MemoryOp::Commit, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(CommitMemory(base, kPageSize), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(QueryMemoryState(base), MemoryState::Reserved);
    ClearMemoryFailures();
    ASSERT_EQ(CommitMemory(static_cast<std::uint8_t*>(base) + 0x2000, 0x1800), ERROR_SUCCESS);
    ASSERT_EQ(ReleaseMemory(base), ERROR_SUCCESS);
    const std::vector<std::string> expected = {"reserve -> 8", "reserve 0x10000", "commit -> 8",
                                               "commit +0x2000 0x2000", "release"};
    EXPECT_EQ(MemoryCallLog(), expected);
}

}  // namespace
}  // namespace platform

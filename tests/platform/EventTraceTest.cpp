/*
 * Drives the trace provider calls through a registration's life and reads back what was recorded.
 * Registering yields a handle that writes and the unregister call need; notifications instead find
 * their callback by the provider's Guid. Calls that fail are recorded with their result, so the
 * log shows the order of attempts and not only of successes.
 */
#include "platform/tracing/EventTrace.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

constexpr Guid kProvider{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// Reaches OnEnable as the untyped context pointer given at registration, so it must outlive that
// registration.
struct EnableState {
    int calls = 0;
    std::uint32_t enabled = 0;
    std::uint8_t level = 0;
    std::uint64_t keywords = 0;
};

// Copies the notification into the EnableState behind the context; the cast is only right if the
// registration passed that type.
void OnEnable(const Guid& provider, std::uint32_t isEnabled, std::uint8_t level, std::uint64_t any, std::uint64_t,
              void* context)
{
    auto* state = static_cast<EnableState*>(context);
    EXPECT_EQ(provider, kProvider);
    ++state->calls;
    state->enabled = isEnabled;
    state->level = level;
    state->keywords = any;
}

TEST(EventTrace, RecordsRegistrationsAndEventsInOrder)
{
    EnableState state;
    TraceRegistration reg = 0;
    ASSERT_EQ(RegisterTraceProvider(kProvider, OnEnable, &state, reg), ERROR_SUCCESS);
    EXPECT_NE(reg, 0u);
    TraceEventDescriptor event;
    event.id = 7;
    event.level = 4;
    const std::uint8_t payload[] = {0xDE, 0xAD, 0xBE, 0xEF};
    EXPECT_EQ(WriteTraceEvent(reg, event, payload, sizeof(payload)), ERROR_SUCCESS);
    EXPECT_EQ(UnregisterTraceProvider(reg), ERROR_SUCCESS);
    // The handle is dead after the first unregister, so both this repeat and the write below are
    // refused.
    EXPECT_EQ(UnregisterTraceProvider(reg), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WriteTraceEvent(reg, event, payload, sizeof(payload)), ERROR_INVALID_HANDLE);

    auto calls = RecordedTraceCalls();
    // Register, write and unregister, then the refused unregister and the refused write: five
    // entries, as failures count too.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].kind, TraceCallKind::Register);
    EXPECT_EQ(calls[0].provider, kProvider);
    EXPECT_EQ(calls[1].kind, TraceCallKind::Event);
    EXPECT_EQ(calls[1].provider, kProvider);
    EXPECT_EQ(calls[1].event.id, 7);
    EXPECT_EQ(calls[1].event.level, 4);
    EXPECT_EQ(calls[1].payload, std::vector<std::uint8_t>(payload, payload + 4));
    EXPECT_EQ(calls[2].kind, TraceCallKind::Unregister);
    EXPECT_EQ(calls[3].result, ERROR_INVALID_HANDLE);
    EXPECT_EQ(calls[4].provider, Guid{});  // no longer live
    EXPECT_EQ(LiveTraceRegistrations(), 0);
    ClearTraceCalls();
    EXPECT_TRUE(RecordedTraceCalls().empty());
}

TEST(EventTrace, EnableNotificationsReachTheCallback)
{
    EnableState state;
    TraceRegistration reg = 0;
    ASSERT_EQ(RegisterTraceProvider(kProvider, OnEnable, &state, reg), ERROR_SUCCESS);
    NotifyTraceProvider(kProvider, true, 5, 0xF0);
    // Checked straight after the notify, so the callback must have run before that call returned.
    EXPECT_EQ(state.calls, 1);
    EXPECT_EQ(state.enabled, 1u);
    EXPECT_EQ(state.level, 5);
    EXPECT_EQ(state.keywords, 0xF0u);
    NotifyTraceProvider(Guid{}, true, 5, 1);  // another provider
    EXPECT_EQ(state.calls, 1);
    NotifyTraceProvider(kProvider, false, 0, 0);
    EXPECT_EQ(state.enabled, 0u);
    UnregisterTraceProvider(reg);
    // Nobody is registered now, so the count stays at the two earlier notifications.
    NotifyTraceProvider(kProvider, true, 1, 1);
    EXPECT_EQ(state.calls, 2);
}

TEST(EventTrace, RegistrationFailureCanBeInjected)
{
    // The failure stays in force until ERROR_SUCCESS is set in its place.
    SetTraceRegistrationFailure(ERROR_NOT_ENOUGH_MEMORY);
    TraceRegistration reg = 0;
    EXPECT_EQ(RegisterTraceProvider(kProvider, nullptr, nullptr, reg), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(reg, 0u);
    EXPECT_EQ(RecordedTraceCalls().back().result, ERROR_NOT_ENOUGH_MEMORY);
    SetTraceRegistrationFailure(ERROR_SUCCESS);
    EXPECT_EQ(RegisterTraceProvider(kProvider, nullptr, nullptr, reg), ERROR_SUCCESS);
    // The refused attempt left no registration behind, so only the second one counts.
    EXPECT_EQ(LiveTraceRegistrations(), 1);
}

}  // namespace
}  // namespace platform

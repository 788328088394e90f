// Event tracing as the driver uses it (EventRegister / EventWrite / EventUnregister): providers
// register with an enable callback and write events through their registration. Nothing is written
// anywhere; the platform records each call so tests can read what was traced.
#pragma once

#include "platform/windows/ErrorCodes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};
    bool operator==(const Guid&) const = default;
};
static_assert(sizeof(Guid) == 16);

using TraceRegistration = std::uint64_t;  // REGHANDLE; 0 is none

// EVENT_DESCRIPTOR.
struct TraceEventDescriptor {
    std::uint16_t id = 0;
    std::uint8_t version = 0;
    std::uint8_t channel = 0;
    std::uint8_t level = 0;
    std::uint8_t opcode = 0;
    std::uint16_t task = 0;
    std::uint64_t keyword = 0;
};
static_assert(sizeof(TraceEventDescriptor) == 16);
static_assert(offsetof(TraceEventDescriptor, level) == 4 && offsetof(TraceEventDescriptor, keyword) == 8);

// Called when a trace session enables (isEnabled 1) or disables (0) the provider.
using TraceEnableCallback = void (*)(const Guid& provider, std::uint32_t isEnabled, std::uint8_t level,
                                     std::uint64_t matchAnyKeyword, std::uint64_t matchAllKeyword, void* context);

Win32Error RegisterTraceProvider(const Guid& provider, TraceEnableCallback callback, void* context,
                                 TraceRegistration& registration);
// ERROR_INVALID_HANDLE for a registration that is not live.
Win32Error UnregisterTraceProvider(TraceRegistration registration);
Win32Error WriteTraceEvent(TraceRegistration registration, const TraceEventDescriptor& event, const void* payload,
                           std::uint32_t size);

// ---- Test side ----
enum class TraceCallKind { Register, Unregister, Event };

struct TraceCall {
    TraceCallKind kind;
    Guid provider;  // of the registration; zero when it was not live
    TraceRegistration registration = 0;
    TraceEventDescriptor event;  // events only
    std::vector<std::uint8_t> payload;
    Win32Error result = ERROR_SUCCESS;
};

std::vector<TraceCall> RecordedTraceCalls();
void ClearTraceCalls();
// Later registrations fail with error (ERROR_SUCCESS: they succeed again).
void SetTraceRegistrationFailure(Win32Error error);
// Calls the enable callbacks of the live registrations of provider, as a session starting
// (enable) or stopping would.
void NotifyTraceProvider(const Guid& provider, bool enable, std::uint8_t level, std::uint64_t matchAnyKeyword);
int LiveTraceRegistrations();

}  // namespace platform

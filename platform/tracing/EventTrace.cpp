/*
 * Keeps an in-memory table of trace registrations and a log of the calls made on it, both in one
 * process-wide state behind a single mutex. Registering hands out a number that later writes and
 * unregistrations must present, and these calls are logged with their result, failures included.
 * Tests read back a copy of the log, force registrations to fail, and play the part of a trace
 * session by having the enable callbacks called.
 */
#include "platform/tracing/EventTrace.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

struct Provider {
    Guid guid;
    TraceEnableCallback callback = nullptr;
    void* context = nullptr;
};

struct TraceState {
    std::mutex mutex;
    std::map<TraceRegistration, Provider> registrations;
    // Counts up from 1, since 0 stands for no registration; a number is not handed out again after
    // it is unregistered.
    TraceRegistration next = 1;
    Win32Error registrationFailure = ERROR_SUCCESS;
    std::vector<TraceCall> calls;
};

TraceState& State()
{
    // Allocated once and never deleted, so calls made while static objects are being destroyed
    // still find a live mutex and log.
    static auto* state = new TraceState;
    return *state;
}

Guid ProviderOf(const TraceState& s, TraceRegistration registration)
{
    auto it = s.registrations.find(registration);
    return it != s.registrations.end() ? it->second.guid : Guid{};
}

}  // namespace

Win32Error RegisterTraceProvider(const Guid& provider, TraceEnableCallback callback, void* context,
                                 TraceRegistration& registration)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    Win32Error result = s.registrationFailure;
    // Stays 0 in the log when the registration fails; the caller's output variable is then left
    // untouched.
    TraceRegistration handle = 0;
    if (result == ERROR_SUCCESS) {
        handle = s.next++;
        s.registrations[handle] = {provider, callback, context};
        registration = handle;
    }
    s.calls.push_back({TraceCallKind::Register, provider, handle, {}, {}, result});
    return result;
}

Win32Error UnregisterTraceProvider(TraceRegistration registration)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Looked up before the erase, after which the log entry would carry a zero provider.
    Guid provider = ProviderOf(s, registration);
    Win32Error result = s.registrations.erase(registration) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    s.calls.push_back({TraceCallKind::Unregister, provider, registration, {}, {}, result});
    return result;
}

Win32Error WriteTraceEvent(TraceRegistration registration, const TraceEventDescriptor& event, const void* payload,
                           std::uint32_t size)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    Win32Error result = s.registrations.count(registration) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    // Comes after the handle check and overrides it: a null payload with size 4 reports
    // ERROR_INVALID_PARAMETER even on a dead registration. Null with size 0 is an ordinary event
    // without data.
    if (payload == nullptr && size != 0) {
        result = ERROR_INVALID_PARAMETER;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(payload);
    std::vector<std::uint8_t> data = result == ERROR_SUCCESS && size != 0
                                         ? std::vector<std::uint8_t>(bytes, bytes + size)
                                         : std::vector<std::uint8_t>{};
    s.calls.push_back(
        {TraceCallKind::Event, ProviderOf(s, registration), registration, event, std::move(data), result});
    return result;
}

std::vector<TraceCall> RecordedTraceCalls()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.calls;
}

void ClearTraceCalls()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.calls.clear();
}

void SetTraceRegistrationFailure(Win32Error error)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.registrationFailure = error;
}

void NotifyTraceProvider(const Guid& provider, bool enable, std::uint8_t level, std::uint64_t matchAnyKeyword)
{
    // Holds copies, so callbacks may change the table while the loop below runs. A guid registered
    // twice is called twice, once with each context.
    std::vector<Provider> targets;
    {
        auto& s = State();
        std::lock_guard lock(s.mutex);
        for (const auto& [handle, p] : s.registrations) {
            if (p.guid == provider && p.callback != nullptr) {
                targets.push_back(p);
            }
        }
    }
    // Outside the lock: a callback may trace or unregister.
    for (const auto& p : targets) {
        p.callback(p.guid, enable ? 1 : 0, enable ? level : 0, enable ? matchAnyKeyword : 0, 0, p.context);
    }
}

int LiveTraceRegistrations()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(s.registrations.size());
}

}  // namespace platform

// Threads the driver starts itself (the shader cache's worker), each with the system's thread id.
// Mutexes and condition variables are the standard library's (std::mutex, std::recursive_mutex,
// std::condition_variable): a wrapper would add nothing, so the driver uses them directly.
#pragma once

#include "platform/windows/ErrorCodes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

using ThreadId = std::uint32_t;

// GetCurrentThreadId.
ThreadId CurrentThreadId();

class Thread {
public:
    Thread() = default;
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;  // joins the thread this object held
    ~Thread();                                   // joins a thread not joined yet

    // CreateThread: runs fn on a new thread; ERROR_NOT_ENOUGH_MEMORY when the system cannot start
    // one (the object then holds none). Id() is valid when this returns.
    Win32Error Start(std::function<void()> fn);
    // Waits for the thread to end; nothing without a thread.
    void Join();
    bool Joinable() const { return thread_.joinable(); }
    ThreadId Id() const { return id_; }

private:
    std::thread thread_;
    ThreadId id_ = 0;
};

// ---- Test hooks ----
// Later starts fail with error (ERROR_SUCCESS: they start again).
void SetThreadStartFailure(Win32Error error);
// "start <id>", "join <id>", "start -> <code>".
std::vector<std::string> ThreadCallLog();
void ClearThreadCallLog();

}  // namespace platform

#include "platform/kernel/Thread.h"

#include "platform/kernel/CallRecorder.h"

#include <future>
#include <system_error>

#include <unistd.h>

namespace platform {

namespace {

enum class ThreadOp { Start };

CallRecorder<ThreadOp>& Recorder()
{
    static auto* recorder = new CallRecorder<ThreadOp>;
    return *recorder;
}

}  // namespace

ThreadId CurrentThreadId() { return static_cast<ThreadId>(::gettid()); }

Thread::Thread(Thread&& other) noexcept : thread_(std::move(other.thread_)), id_(other.id_) { other.id_ = 0; }

Thread& Thread::operator=(Thread&& other) noexcept
{
    if (this != &other) {
        Join();
        thread_ = std::move(other.thread_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

Thread::~Thread() { Join(); }

Win32Error Thread::Start(std::function<void()> fn)
{
    if (thread_.joinable()) {
        return ERROR_INVALID_PARAMETER;
    }
    if (auto injected = Recorder().Injected(ThreadOp::Start, {})) {
        Recorder().Record("start", *injected);
        return *injected;
    }
    std::promise<ThreadId> started;
    auto id = started.get_future();
    try {
        // The promise travels with the thread: Start may return before set_value has finished.
        thread_ = std::thread([started = std::move(started), fn = std::move(fn)]() mutable {
            started.set_value(CurrentThreadId());
            fn();
        });
    } catch (const std::system_error&) {
        Recorder().Record("start", ERROR_NOT_ENOUGH_MEMORY);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    id_ = id.get();
    Recorder().Record("start " + std::to_string(id_));
    return ERROR_SUCCESS;
}

void Thread::Join()
{
    if (thread_.joinable()) {
        thread_.join();
        Recorder().Record("join " + std::to_string(id_));
    }
    id_ = 0;
}

void SetThreadStartFailure(Win32Error error)
{
    Recorder().ClearFaults();
    if (error != ERROR_SUCCESS) {
        Recorder().Inject(ThreadOp::Start, error, {});
    }
}

std::vector<std::string> ThreadCallLog() { return Recorder().Log(); }

void ClearThreadCallLog() { Recorder().ClearLog(); }

}  // namespace platform

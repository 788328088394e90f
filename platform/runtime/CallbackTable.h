// The runtime stand-in's callback tables (adapter, core-layer device, kernel thunks), indexed by
// position. Every position holds a stdcall entry of that position's shape (platform/ddi); each call
// is recorded (position, argument words, a copy of the argument block) and answered by, in order:
// a failure a test placed at the n-th call, a queued one-time result, a standing result, the
// position's handler, else E_NOTIMPL, so a test sees every call the driver makes, expected or not.
//
// Calls on many threads at once do not wait for each other: each thread records into a log of its
// own (the logs are merged, in the order of the calls, when read), and a call reads its position's
// answers from a snapshot that setters replace; only a queued one-time result is taken under a lock.
#pragma once

#include "platform/ddi/CallbackTables.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::runtime {

using ddi::HRESULT;

struct CallbackCall {
    unsigned position = 0;
    std::vector<std::uint32_t> args;   // every argument, one 32-bit word each, in order
    std::vector<std::uint8_t> block;   // the argument block as the caller passed it (empty: no block)
    void* liveBlock = nullptr;         // the caller's block during the call; null in the recorded log

    std::uint32_t First() const { return args.empty() ? 0 : args[0]; }
    // The caller's block, for a handler that writes the callback's outputs.
    template <typename T>
    T* Block() const { return static_cast<T*>(liveBlock); }
    // The recorded copy, for a test that checks what the caller passed.
    template <typename T>
    T BlockAs() const
    {
        T v{};
        std::memcpy(&v, block.data(), block.size() < sizeof v ? block.size() : sizeof v);
        return v;
    }
};

using CallbackHandler = std::function<HRESULT(const CallbackCall&)>;

// True on a thread while it runs the runtime's side of a callback (recording it, answering it): the
// runtime's own allocations, which a test that fails the driver's allocations leaves alone.
bool ServingCallback();

template <typename Layout>
class CallbackTable {
public:
    static constexpr unsigned kCount = ddi::kCallbackCount<Layout>;

    // One table of each kind is live at a time: its entries find it without an argument of their own.
    CallbackTable();
    ~CallbackTable();
    CallbackTable(const CallbackTable&) = delete;
    CallbackTable& operator=(const CallbackTable&) = delete;

    // The table as the driver receives it.
    const Layout* Table() const { return &table_; }

    void SetHandler(unsigned position, CallbackHandler handler);
    void AnswerOnce(unsigned position, HRESULT result);
    void AnswerAlways(unsigned position, HRESULT result);
    void ClearAnswers(unsigned position);
    // The call `after` calls from now (0: the next), at whatever position, answers result without being
    // served (nothing the handler would do is done); once. Taken tells whether that call came.
    void FailCallAfter(std::size_t after, HRESULT result);
    bool FailedCallTaken() const { return failTaken_.load(); }
    void ClearFailedCall();

    std::vector<CallbackCall> Calls() const;
    std::vector<CallbackCall> Calls(unsigned position) const;
    std::size_t CallCount(unsigned position) const;
    void ClearCalls();

    // Called by the entries.
    static HRESULT Dispatch(CallbackCall call);

private:
    // What a position answers; replaced whole by the setters, never changed while calls may read it.
    struct Answers {
        CallbackHandler handler;
        std::optional<HRESULT> always;
        bool once = false;   // one-time results are queued
    };
    // One thread's calls, each with its order key (CallOrder.h) and its place among that thread's calls.
    struct Log {
        struct Entry {
            std::uint64_t time;
            std::uint64_t order;
            CallbackCall call;
        };
        std::mutex mutex;   // the thread that owns the log, or a reader
        std::vector<Entry> entries;
        std::uint64_t next = 0;
    };

    HRESULT Serve(CallbackCall call);
    void CheckPosition(unsigned position) const;
    // Publishes new answers for a position; the caller holds mutex_.
    void Publish(unsigned position, Answers answers);
    Log& ThreadLog();
    // Every logged call in the order the calls were made; the caller holds mutex_.
    std::vector<CallbackCall> MergedLog() const;

    Layout table_{};
    const std::uint64_t id_;
    mutable std::mutex mutex_;   // setters, one-time results, the list of logs
    std::vector<std::atomic<const Answers*>> answers_;
    std::vector<std::unique_ptr<const Answers>> published_;   // every snapshot, kept while calls may read it
    std::vector<std::deque<HRESULT>> once_;
    std::vector<std::unique_ptr<Log>> logs_;
    std::atomic<std::int64_t> failCountdown_{-1};   // -1: no call is to fail
    std::atomic<HRESULT> failResult_{0};
    std::atomic<bool> failTaken_{false};
};

using KernelCallbackTable = CallbackTable<ddi::D3DDDI_DEVICECALLBACKS>;
using CoreLayerCallbackTable = CallbackTable<ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS>;
using AdapterCallbackTable = CallbackTable<ddi::D3DDDI_ADAPTERCALLBACKS>;

extern template class CallbackTable<ddi::D3DDDI_DEVICECALLBACKS>;
extern template class CallbackTable<ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS>;
extern template class CallbackTable<ddi::D3DDDI_ADAPTERCALLBACKS>;

}  // namespace platform::runtime

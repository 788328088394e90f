// The runtime stand-in's callback tables (adapter, core-layer device, kernel thunks), indexed by
// position. Every position holds a stdcall entry of that position's shape (platform/ddi); each call
// is recorded (position, argument words, a copy of the argument block) and answered by, in order:
// a queued one-time result, a standing result, the position's handler, else E_NOTIMPL, so a test
// sees every call the driver makes, expected or not.
#pragma once

#include "platform/ddi/CallbackTables.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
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

    std::vector<CallbackCall> Calls() const;
    std::vector<CallbackCall> Calls(unsigned position) const;
    std::size_t CallCount(unsigned position) const;
    void ClearCalls();

    // Called by the entries.
    static HRESULT Dispatch(CallbackCall call);

private:
    struct Position {
        CallbackHandler handler;
        std::deque<HRESULT> once;
        std::optional<HRESULT> always;
    };

    HRESULT Serve(CallbackCall call);
    Position& At(unsigned position);

    Layout table_{};
    mutable std::mutex mutex_;
    std::vector<Position> positions_;
    std::vector<CallbackCall> log_;
};

using KernelCallbackTable = CallbackTable<ddi::D3DDDI_DEVICECALLBACKS>;
using CoreLayerCallbackTable = CallbackTable<ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS>;
using AdapterCallbackTable = CallbackTable<ddi::D3DDDI_ADAPTERCALLBACKS>;

extern template class CallbackTable<ddi::D3DDDI_DEVICECALLBACKS>;
extern template class CallbackTable<ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS>;
extern template class CallbackTable<ddi::D3DDDI_ADAPTERCALLBACKS>;

}  // namespace platform::runtime

#include "platform/runtime/CallbackTable.h"

#include "core/Core.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace platform::runtime {

namespace {

template <typename T>
void AppendWords(std::vector<std::uint32_t>& words, const T& value)
{
    static_assert(sizeof(T) % 4 == 0, "every callback argument is a whole number of 32-bit words");
    std::uint32_t w[sizeof(T) / 4];
    std::memcpy(w, &value, sizeof(T));
    words.insert(words.end(), std::begin(w), std::end(w));
}

// The argument block is the last argument that points to a structure.
template <typename T>
void NoteBlock(CallbackCall& call, std::size_t& size, const T& value)
{
    if constexpr (std::is_pointer_v<T>) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (std::is_class_v<Pointee>) {
            call.liveBlock = const_cast<Pointee*>(value);
            size = value ? sizeof(Pointee) : 0;
        }
    }
}

template <typename Layout, unsigned Position, typename Shape>
struct Entry;

template <typename Layout, unsigned Position, typename R, typename... A>
struct Entry<Layout, Position, R(VANTO_STDCALL*)(A...)> {
    static R VANTO_STDCALL Call(A... args)
    {
        CallbackCall call;
        call.position = Position;
        (AppendWords(call.args, args), ...);
        std::size_t size = 0;
        (NoteBlock(call, size, args), ...);
        if (size != 0) {
            const auto* p = static_cast<const std::uint8_t*>(call.liveBlock);
            call.block.assign(p, p + size);
        } else {
            call.liveBlock = nullptr;
        }
        const HRESULT result = CallbackTable<Layout>::Dispatch(std::move(call));
        if constexpr (!std::is_void_v<R>) {
            return static_cast<R>(result);
        }
    }
};

template <typename Layout, unsigned... P>
void FillEntries(Layout& table, std::integer_sequence<unsigned, P...>)
{
    ((table.Entries[P] = reinterpret_cast<ddi::DdiFunction>(
          &Entry<Layout, P, typename ddi::CallbackShape<Layout, P>::Type>::Call)),
     ...);
}

template <typename Layout>
std::atomic<CallbackTable<Layout>*>& Active()
{
    static std::atomic<CallbackTable<Layout>*> active{nullptr};
    return active;
}

}  // namespace

template <typename Layout>
CallbackTable<Layout>::CallbackTable() : positions_(kCount)
{
    CallbackTable* expected = nullptr;
    if (!Active<Layout>().compare_exchange_strong(expected, this)) {
        throw std::logic_error("a callback table of this kind is already live");
    }
    FillEntries(table_, std::make_integer_sequence<unsigned, kCount>{});
}

template <typename Layout>
CallbackTable<Layout>::~CallbackTable()
{
    Active<Layout>().store(nullptr);
}

template <typename Layout>
typename CallbackTable<Layout>::Position& CallbackTable<Layout>::At(unsigned position)
{
    if (position >= kCount) {
        throw std::out_of_range("callback position beyond the table");
    }
    return positions_[position];
}

template <typename Layout>
void CallbackTable<Layout>::SetHandler(unsigned position, CallbackHandler handler)
{
    std::lock_guard lock(mutex_);
    At(position).handler = std::move(handler);
}

template <typename Layout>
void CallbackTable<Layout>::AnswerOnce(unsigned position, HRESULT result)
{
    std::lock_guard lock(mutex_);
    At(position).once.push_back(result);
}

template <typename Layout>
void CallbackTable<Layout>::AnswerAlways(unsigned position, HRESULT result)
{
    std::lock_guard lock(mutex_);
    At(position).always = result;
}

template <typename Layout>
void CallbackTable<Layout>::ClearAnswers(unsigned position)
{
    std::lock_guard lock(mutex_);
    At(position).once.clear();
    At(position).always.reset();
}

template <typename Layout>
std::vector<CallbackCall> CallbackTable<Layout>::Calls() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

template <typename Layout>
std::vector<CallbackCall> CallbackTable<Layout>::Calls(unsigned position) const
{
    std::lock_guard lock(mutex_);
    std::vector<CallbackCall> calls;
    for (const CallbackCall& c : log_) {
        if (c.position == position) {
            calls.push_back(c);
        }
    }
    return calls;
}

template <typename Layout>
std::size_t CallbackTable<Layout>::CallCount(unsigned position) const
{
    return Calls(position).size();
}

template <typename Layout>
void CallbackTable<Layout>::ClearCalls()
{
    std::lock_guard lock(mutex_);
    log_.clear();
}

template <typename Layout>
HRESULT CallbackTable<Layout>::Dispatch(CallbackCall call)
{
    CallbackTable* table = Active<Layout>().load();
    if (table == nullptr) {
        // The driver kept a callback past the life of the runtime that gave it: a harness bug.
        std::fprintf(stderr, "runtime stand-in: callback %u called with no live table\n", call.position);
        std::abort();
    }
    return table->Serve(std::move(call));
}

template <typename Layout>
HRESULT CallbackTable<Layout>::Serve(CallbackCall call)
{
    CallbackHandler handler;
    {
        std::lock_guard lock(mutex_);
        CallbackCall& logged = log_.emplace_back(call);
        logged.liveBlock = nullptr;
        Position& p = positions_[call.position];
        if (!p.once.empty()) {
            const HRESULT result = p.once.front();
            p.once.pop_front();
            return result;
        }
        if (p.always) {
            return *p.always;
        }
        handler = p.handler;
    }
    // Handlers run unlocked: they may call back into the runtime's own tables.
    return handler ? handler(call) : VANTO::E_NOTIMPL;
}

template class CallbackTable<ddi::D3DDDI_DEVICECALLBACKS>;
template class CallbackTable<ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS>;
template class CallbackTable<ddi::D3DDDI_ADAPTERCALLBACKS>;

}  // namespace platform::runtime

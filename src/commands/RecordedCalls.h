// What a bundle records: each call as a value that, invoked with a command-list handle, calls the
// direct-table entry of the same operation with the arguments the bundle was given, and the copies of
// the argument data those calls point at. Every pointer a recorded call holds points into a copy the
// bundle owns (or is null): never into the caller's memory.
#pragma once

#include "platform/ddi/DdiHandles.h"
#include "platform/ddi/DdiTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <type_traits>
#include <vector>

namespace VANTO {

// One recorded call: the entry function and its arguments after the list handle, by value.
class RecordedCall {
public:
    // The largest argument list of a recorded operation (ExecuteIndirect's) fits.
    static constexpr std::size_t kArgumentBytes = 40;

    template <typename... A>
    static RecordedCall Bind(platform::ddi::DdiFunction entry, A... args)
    {
        static_assert((std::is_trivially_copyable_v<A> && ...), "recorded arguments are plain values");
        static_assert(Layout<A...>().bytes <= kArgumentBytes);
        RecordedCall call;
        call.entry_ = entry;
        call.invoke_ = &InvokeWith<A...>;
        [[maybe_unused]] constexpr auto layout = Layout<A...>();
        std::size_t i = 0;
        ((std::memcpy(call.arguments_ + layout.offsets[i++], &args, sizeof(A))), ...);
        return call;
    }

    void operator()(platform::ddi::D3D12DDI_HCOMMANDLIST list) const { invoke_(*this, list); }
    platform::ddi::DdiFunction Entry() const { return entry_; }

private:
    using Invoke = void (*)(const RecordedCall&, platform::ddi::D3D12DDI_HCOMMANDLIST);

    // Where each argument lies in the argument bytes: in order, each at its own alignment.
    template <std::size_t N>
    struct ArgumentLayout {
        std::size_t offsets[N == 0 ? 1 : N]{};
        std::size_t bytes = 0;
    };
    template <typename... A>
    static constexpr ArgumentLayout<sizeof...(A)> Layout()
    {
        ArgumentLayout<sizeof...(A)> layout;
        std::size_t i = 0;
        ((layout.bytes = (layout.bytes + alignof(A) - 1) / alignof(A) * alignof(A), layout.offsets[i++] = layout.bytes,
          layout.bytes += sizeof(A)),
         ...);
        return layout;
    }

    template <typename T>
    T Load(std::size_t offset) const
    {
        T value;
        std::memcpy(&value, arguments_ + offset, sizeof(T));
        return value;
    }

    template <typename... A, std::size_t... I>
    static void Call(const RecordedCall& call, platform::ddi::D3D12DDI_HCOMMANDLIST list, std::index_sequence<I...>)
    {
        [[maybe_unused]] constexpr auto layout = Layout<A...>();
        using Entry = void(VANTO_STDCALL*)(platform::ddi::D3D12DDI_HCOMMANDLIST, A...);
        reinterpret_cast<Entry>(call.entry_)(list, call.Load<A>(layout.offsets[I])...);
    }

    template <typename... A>
    static void InvokeWith(const RecordedCall& call, platform::ddi::D3D12DDI_HCOMMANDLIST list)
    {
        Call<A...>(call, list, std::index_sequence_for<A...>{});
    }

    Invoke invoke_ = nullptr;
    platform::ddi::DdiFunction entry_ = nullptr;
    alignas(8) std::byte arguments_[kArgumentBytes]{};
};

// The copies one recorded call points at: one or two blocks, freed together.
struct CopiedArguments {
    std::unique_ptr<std::byte[]> blocks[2];
};

class RecordedCalls {
public:
    RecordedCalls() = default;
    ~RecordedCalls() { Clear(); }
    RecordedCalls(const RecordedCalls&) = delete;
    RecordedCalls& operator=(const RecordedCalls&) = delete;

    void Append(const RecordedCall& call);
    // The call takes its copies with it: they live until the bundle is reset or destroyed.
    void AppendWithCleanup(const RecordedCall& call, std::unique_ptr<CopiedArguments> copies);
    // Frees every copy in recording order, then forgets the calls; the arrays keep their storage.
    void Clear() noexcept;

    const std::vector<RecordedCall>& Calls() const { return calls_; }
    std::size_t CopyCount() const { return cleanups_.size(); }
    bool Empty() const { return calls_.empty(); }

private:
    std::vector<RecordedCall> calls_;
    std::vector<std::unique_ptr<CopiedArguments>> cleanups_;
};

}  // namespace VANTO

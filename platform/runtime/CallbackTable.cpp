/*
 * Turns a call through a bare function pointer into a recorded call that a test can answer.
 * FillEntries puts a separate Entry::Call in every slot; it packs its arguments into a
 * CallbackCall and passes that to Dispatch, which finds the live table of that layout and runs
 * Serve. Serve logs the call first, then chooses the answer from an immutable snapshot. Setters
 * build a new snapshot under mutex_. Where mutex_ and a log's own mutex are held together, mutex_
 * is taken first.
 */
#include "platform/runtime/CallbackTable.h"

#include "core/Core.h"
#include "platform/runtime/CallOrder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace platform::runtime {

namespace {

// An argument adds as many words as its size needs, so an 8-byte argument adds two and shifts the
// index of the words behind it.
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
        // Pointers to anything but a class are left out, so they never replace a block found
        // earlier. A later structure pointer does replace it, even when null, and then the call
        // has no block.
        if constexpr (std::is_class_v<Pointee>) {
            call.liveBlock = const_cast<Pointee*>(value);
            size = value ? sizeof(Pointee) : 0;
        }
    }
}

template <typename Layout, unsigned Position, typename Shape>
struct Entry;

// A depth rather than a flag, because a handler may call into another table on the same thread;
// leaving that inner call must not end the outer one.
thread_local unsigned servingDepth = 0;

struct Serving {
    Serving() { ++servingDepth; }
    ~Serving() { --servingDepth; }
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;
};

// Splits the slot's function pointer type into result and arguments, so Call has exactly the
// signature the driver calls through.
template <typename Layout, unsigned Position, typename R, typename... A>
struct Entry<Layout, Position, R(VANTO_STDCALL*)(A...)> {
    static R VANTO_STDCALL Call(A... args)
    {
        // Declared before the call record, so it is destroyed after it: building and freeing the
        // record both count as the runtime's work.
        const Serving serving;
        CallbackCall call;
        call.position = Position;
        (AppendWords(call.args, args), ...);
        std::size_t size = 0;
        (NoteBlock(call, size, args), ...);
        // Copied before dispatch, so the log keeps what the caller passed even when a handler
        // writes outputs through liveBlock.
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

// The position is a template argument, so two slots of the same shape still get different
// functions, and each reports its own position.
template <typename Layout, unsigned... P>
void FillEntries(Layout& table, std::integer_sequence<unsigned, P...>)
{
    ((table.Entries[P] = reinterpret_cast<ddi::DdiFunction>(
          &Entry<Layout, P, typename ddi::CallbackShape<Layout, P>::Type>::Call)),
     ...);
}

// One pointer for each Layout, so tables of different kinds can be live together while a second
// one of the same kind is refused.
template <typename Layout>
std::atomic<CallbackTable<Layout>*>& Active()
{
    static std::atomic<CallbackTable<Layout>*> active{nullptr};
    return active;
}

// Tables come and go (one per test); a thread finds its log again by the table's number.
std::atomic<std::uint64_t> nextTableId{1};

}  // namespace

bool ServingCallback() { return servingDepth != 0; }

template <typename Layout>
CallbackTable<Layout>::CallbackTable() : id_(nextTableId.fetch_add(1)), answers_(kCount), once_(kCount)
{
    CallbackTable* expected = nullptr;
    // On a throw here the destructor does not run, so the table that is already live stays
    // registered.
    if (!Active<Layout>().compare_exchange_strong(expected, this)) {
        throw std::logic_error("a callback table of this kind is already live");
    }
    FillEntries(table_, std::make_integer_sequence<unsigned, kCount>{});
    std::lock_guard lock(mutex_);
    // Serve dereferences a position's snapshot without a null check, so each position gets an
    // empty one. The lock is held because Publish expects it.
    for (unsigned position = 0; position < kCount; ++position) {
        Publish(position, {});
    }
}

template <typename Layout>
CallbackTable<Layout>::~CallbackTable()
{
    // From here a call through an entry aborts in Dispatch. Nothing waits for calls still running,
    // so they must have ended before the table is destroyed.
    Active<Layout>().store(nullptr);
}

template <typename Layout>
void CallbackTable<Layout>::CheckPosition(unsigned position) const
{
    if (position >= kCount) {
        throw std::out_of_range("callback position beyond the table");
    }
}

template <typename Layout>
void CallbackTable<Layout>::Publish(unsigned position, Answers answers)
{
    // Derived from the queue on every publish, so a change to once_ must come before the call to
    // Publish.
    answers.once = !once_[position].empty();
    // Older snapshots stay in published_ until the table goes, since a call may still be reading
    // one; each publish therefore adds one to the list.
    const Answers* snapshot = published_.emplace_back(std::make_unique<const Answers>(std::move(answers))).get();
    // Pairs with the acquire load in Serve, so a call that sees the new pointer also sees the
    // contents.
    answers_[position].store(snapshot, std::memory_order_release);
}

template <typename Layout>
void CallbackTable<Layout>::SetHandler(unsigned position, CallbackHandler handler)
{
    CheckPosition(position);
    std::lock_guard lock(mutex_);
    // Starts from the current answers, so setting a handler leaves a standing result in place, and
    // that result still wins over the handler.
    Answers answers = *answers_[position].load();
    answers.handler = std::move(handler);
    Publish(position, std::move(answers));
}

// Results are taken in the order queued: after adding A and then B, the next call gets A and the
// one after it B, which empties the queue.
template <typename Layout>
void CallbackTable<Layout>::AnswerOnce(unsigned position, HRESULT result)
{
    CheckPosition(position);
    std::lock_guard lock(mutex_);
    once_[position].push_back(result);
    Publish(position, *answers_[position].load());
}

template <typename Layout>
void CallbackTable<Layout>::AnswerAlways(unsigned position, HRESULT result)
{
    CheckPosition(position);
    std::lock_guard lock(mutex_);
    Answers answers = *answers_[position].load();
    answers.always = result;
    Publish(position, std::move(answers));
}

// Drops the queued and standing results but keeps the handler, which answers again from the next
// call.
template <typename Layout>
void CallbackTable<Layout>::ClearAnswers(unsigned position)
{
    CheckPosition(position);
    std::lock_guard lock(mutex_);
    once_[position].clear();
    Answers answers = *answers_[position].load();
    answers.always.reset();
    Publish(position, std::move(answers));
}

template <typename Layout>
void CallbackTable<Layout>::FailCallAfter(std::size_t after, HRESULT result)
{
    failResult_ = result;
    failTaken_ = false;
    // Stored last, so a call that counts down from this value already finds the result and the
    // cleared flag.
    failCountdown_ = static_cast<std::int64_t>(after);
}

template <typename Layout>
void CallbackTable<Layout>::ClearFailedCall()
{
    failCountdown_ = -1;
    failTaken_ = false;
}

template <typename Layout>
typename CallbackTable<Layout>::Log& CallbackTable<Layout>::ThreadLog()
{
    struct Found {
        std::uint64_t table = 0;
        Log* log = nullptr;
    };
    // Table numbers start at 1, so a fresh thread never matches. Comparing numbers instead of
    // addresses keeps a new table at a reused address from picking up a dead table's log.
    static thread_local Found found;
    if (found.table != id_) {
        std::lock_guard lock(mutex_);
        found = {id_, logs_.emplace_back(std::make_unique<Log>()).get()};
    }
    return *found.log;
}

template <typename Layout>
std::vector<CallbackCall> CallbackTable<Layout>::MergedLog() const
{
    struct Place {
        std::uint64_t time;
        std::size_t log;
        std::uint64_t order;
        const CallbackCall* call;
    };
    std::vector<Place> places;
    // The locks are held until the copies are made, because places points into the entries and an
    // append could move them.
    std::vector<std::unique_lock<std::mutex>> held;
    for (std::size_t i = 0; i < logs_.size(); ++i) {
        held.emplace_back(logs_[i]->mutex);
        for (const typename Log::Entry& e : logs_[i]->entries) {
            places.push_back({e.time, i, e.order, &e.call});
        }
    }
    // One thread's calls keep their order; calls of different threads go by when they were made.
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        if (a.log == b.log) {
            return a.order < b.order;
        }
        // Equal times fall back to the log index, which keeps the sort order strict: log 0 at 5
        // and 6 and log 1 at 5 merge as 0, 1, 0.
        return a.time != b.time ? a.time < b.time : a.log < b.log;
    });
    std::vector<CallbackCall> calls;
    calls.reserve(places.size());
    for (const Place& p : places) {
        calls.push_back(*p.call);
    }
    return calls;
}

template <typename Layout>
std::vector<CallbackCall> CallbackTable<Layout>::Calls() const
{
    std::lock_guard lock(mutex_);
    return MergedLog();
}

// A position beyond the table gives an empty list instead of throwing.
template <typename Layout>
std::vector<CallbackCall> CallbackTable<Layout>::Calls(unsigned position) const
{
    std::vector<CallbackCall> calls = Calls();
    calls.erase(std::remove_if(calls.begin(), calls.end(), [position](const CallbackCall& c) {
                    return c.position != position;
                }),
                calls.end());
    return calls;
}

template <typename Layout>
std::size_t CallbackTable<Layout>::CallCount(unsigned position) const
{
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& log : logs_) {
        std::lock_guard held(log->mutex);
        for (const typename Log::Entry& e : log->entries) {
            count += e.call.position == position ? 1 : 0;
        }
    }
    return count;
}

template <typename Layout>
void CallbackTable<Layout>::ClearCalls()
{
    std::lock_guard lock(mutex_);
    for (const auto& log : logs_) {
        std::lock_guard held(log->mutex);
        // Only the entries go; the logs stay, because threads hold cached pointers to them.
        log->entries.clear();
    }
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
    {
        // Recording comes before any answer, so failed and unhandled calls are logged too.
        // ThreadLog may lock mutex_, so it must run before the log's mutex is taken.
        Log& log = ThreadLog();
        std::lock_guard held(log.mutex);
        typename Log::Entry& entry = log.entries.emplace_back(typename Log::Entry{CallOrderKey(), log.next++, call});
        entry.call.liveBlock = nullptr;
    }
    // With after = 2 the first two calls lower the count to 0, and the third gets 0 back from
    // fetch_sub and fails. When threads race at 0, one of them gets that 0; the others only push
    // the count further below zero, which still means disarmed.
    if (failCountdown_.load(std::memory_order_relaxed) >= 0 && failCountdown_.fetch_sub(1) == 0) {
        failTaken_ = true;
        return failResult_;
    }
    const Answers* answers = answers_[call.position].load(std::memory_order_acquire);
    if (answers->once) {
        std::lock_guard lock(mutex_);
        std::deque<HRESULT>& once = once_[call.position];
        // The snapshot was read without the lock, so another thread may have emptied the queue
        // since. In that case the answers are loaded again below.
        if (!once.empty()) {
            const HRESULT result = once.front();
            once.pop_front();
            if (once.empty()) {
                // Publishing with the flag now false lets later calls skip the lock.
                Publish(call.position, *answers_[call.position].load());
            }
            return result;
        }
        answers = answers_[call.position].load();
    }
    if (answers->always) {
        return *answers->always;
    }
    // Handlers run unlocked: they may call back into the runtime's own tables.
    return answers->handler ? answers->handler(call) : VANTO::E_NOTIMPL;
}

// The member definitions are in this file, so a new layout needs a line here as well as its extern
// declaration in the header.
template class CallbackTable<ddi::D3DDDI_DEVICECALLBACKS>;
template class CallbackTable<ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS>;
template class CallbackTable<ddi::D3DDDI_ADAPTERCALLBACKS>;

}  // namespace platform::runtime

// A reader-writer lock for tables that many threads read at once and few change: each thread reads
// under one of several locks of its own cache line (picked once per thread), so readers on different
// threads never write the same memory; a writer takes them all, in order. Readers must not take it
// again while they hold it (nor may a writer).
#pragma once

#include <array>
#include <atomic>
#include <shared_mutex>

namespace platform::runtime {

class SpreadSharedMutex {
public:
    void lock()
    {
        for (Slot& slot : slots_) {
            slot.mutex.lock();
        }
    }
    void unlock()
    {
        for (auto slot = slots_.rbegin(); slot != slots_.rend(); ++slot) {
            slot->mutex.unlock();
        }
    }
    void lock_shared() { slots_[ThreadSlot()].mutex.lock_shared(); }
    void unlock_shared() { slots_[ThreadSlot()].mutex.unlock_shared(); }

private:
    static constexpr unsigned kSlots = 16;
    struct alignas(64) Slot {
        std::shared_mutex mutex;
    };

    static unsigned ThreadSlot()
    {
        static std::atomic<unsigned> next{0};
        static thread_local const unsigned slot = next.fetch_add(1, std::memory_order_relaxed) % kSlots;
        return slot;
    }

    std::array<Slot, kSlots> slots_;
};

}  // namespace platform::runtime

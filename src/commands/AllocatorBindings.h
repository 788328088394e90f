// The command lists bound to one command allocator. The allocator, each of its lists and each recorder
// targeting it share the record, so a list or recorder that outlives its allocator still finds it and
// learns that the pools are gone: when the allocator goes first it takes its chunks back from every
// bound list and detaches it, a later release or reset of such a list returns nothing to a dead pool,
// and binding a list through a recorder still targeting it is refused.
#pragma once

#include "commands/CommandListFwd.h"

#include <mutex>

namespace VANTO {

class CommandAllocator;

class AllocatorBindings {
public:
    // A list's place in the record, held by the list itself, so that binding allocates nothing.
    struct Hook {
        explicit Hook(CommandListRyl9* owner) : list(owner) {}
        Hook(const Hook&) = delete;
        Hook& operator=(const Hook&) = delete;

        CommandListRyl9* list;
        Hook* prev = nullptr;
        Hook* next = nullptr;
        bool linked = false;
    };

    explicit AllocatorBindings(CommandAllocator& allocator) : allocator_(&allocator) {}

    // The allocator, or null once it went.
    CommandAllocator* Allocator();
    // Binds the list (its hook) and returns the allocator; null, binding nothing, once the allocator went.
    CommandAllocator* Add(Hook& hook);
    // The list gives its chunks back to the pools, unless the allocator already took them; either way
    // it is no longer bound.
    void Release(Hook& hook);
    // The allocator goes: every bound list gives its chunks back and is detached.
    void DetachAll();

private:
    void Unlink(Hook& hook);

    // Guards the hooks and every list's return of its chunks, so a list released on one thread and the
    // allocator destroyed on another never both return the same chunks.
    std::mutex mutex_;
    Hook* first_ = nullptr;
    CommandAllocator* allocator_;   // null once the allocator went
};

}  // namespace VANTO

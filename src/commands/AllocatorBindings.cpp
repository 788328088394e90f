/*
 * Keeps the bound hooks in a doubly linked list and pairs each unlinking with the chunk return it
 * requires, all under one mutex. Add links at the head, Release undoes one hook, and DetachAll
 * empties the list. Once DetachAll has cleared the allocator pointer, Add and Release change
 * nothing.
 */
#include "commands/AllocatorBindings.h"

#include "commands/CommandList.h"

namespace VANTO {

CommandAllocator* AllocatorBindings::Allocator()
{
    std::lock_guard lock(mutex_);
    return allocator_;
}

CommandAllocator* AllocatorBindings::Add(Hook& hook)
{
    std::lock_guard lock(mutex_);
    // Linking a hook twice would corrupt the list, so a repeated Add just returns the allocator.
    if (allocator_ == nullptr || hook.linked) {
        return allocator_;
    }
    hook.prev = nullptr;
    hook.next = first_;
    if (first_ != nullptr) {
        first_->prev = &hook;
    }
    first_ = &hook;
    hook.linked = true;
    return allocator_;
}

// The caller holds mutex_, which is not recursive, so this must not lock it.
void AllocatorBindings::Unlink(Hook& hook)
{
    (hook.prev != nullptr ? hook.prev->next : first_) = hook.next;
    if (hook.next != nullptr) {
        hook.next->prev = hook.prev;
    }
    hook.prev = hook.next = nullptr;
    hook.linked = false;
}

void AllocatorBindings::Release(Hook& hook)
{
    std::lock_guard lock(mutex_);
    if (allocator_ != nullptr && hook.linked) {
        Unlink(hook);
        hook.list->ReturnChunks(false);
    }
}

void AllocatorBindings::DetachAll()
{
    std::lock_guard lock(mutex_);
    while (first_ != nullptr) {
        Hook& hook = *first_;
        Unlink(hook);
        hook.list->ReturnChunks(true);
    }
    allocator_ = nullptr;
}

}  // namespace VANTO

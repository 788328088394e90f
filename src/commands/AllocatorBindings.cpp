#include "commands/AllocatorBindings.h"

#include "commands/CommandList.h"

namespace VANTO {

CommandAllocator* AllocatorBindings::Allocator()
{
    std::lock_guard lock(mutex_);
    return allocator_;
}

CommandAllocator* AllocatorBindings::Add(CommandListRyl9& list)
{
    std::lock_guard lock(mutex_);
    if (allocator_ != nullptr) {
        lists_.insert(&list);
    }
    return allocator_;
}

void AllocatorBindings::Release(CommandListRyl9& list)
{
    std::lock_guard lock(mutex_);
    if (allocator_ != nullptr && lists_.erase(&list) != 0) {
        list.ReturnChunks(false);
    }
}

void AllocatorBindings::DetachAll()
{
    std::lock_guard lock(mutex_);
    for (CommandListRyl9* list : lists_) {
        list->ReturnChunks(true);
    }
    lists_.clear();
    allocator_ = nullptr;
}

}  // namespace VANTO

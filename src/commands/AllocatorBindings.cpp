#include "commands/AllocatorBindings.h"

#include "commands/CommandList.h"

namespace VANTO {

void AllocatorBindings::Add(CommandListRyl9& list)
{
    std::lock_guard lock(mutex_);
    lists_.insert(&list);
}

void AllocatorBindings::Release(CommandListRyl9& list)
{
    std::lock_guard lock(mutex_);
    if (allocatorAlive_ && lists_.erase(&list) != 0) {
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
    allocatorAlive_ = false;
}

}  // namespace VANTO

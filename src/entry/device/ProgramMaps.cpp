#include "entry/device/ProgramMaps.h"

#include <mutex>
#include <shared_mutex>

namespace VANTO {

ProgramMaps::~ProgramMaps()
{
    for (unsigned i = 0; i < kCount; ++i) {
        if (i == kUnreleasedMap) {
            continue;
        }
        for (auto& [key, entry] : maps_[i].entries) {
            if (!entry.ownsBinaries && entry.program != nullptr && compiler_ != nullptr) {
                compiler_->ReleaseCompiledProgram(entry.program);
                entry.program = nullptr;
            }
        }
    }
}

void* StageRecordMap::Find(std::uint64_t key)
{
    std::shared_lock lock(lock_);
    auto it = records_.find(key);
    return it != records_.end() ? it->second : nullptr;
}

void* StageRecordMap::Insert(std::uint64_t key, void* record)
{
    std::unique_lock lock(lock_);
    return records_.try_emplace(key, record).first->second;
}

}  // namespace VANTO

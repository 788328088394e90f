/*
 * Recognises listed pixel shaders by length and hash: Match enters them in the guarded map, which
 * Find and AdmitsShader read. The lock does not cover enabled and records.
 */
#include "entry/PixelShaderMatchList.h"

#include "shadercache/HashDwords64.h"

#include <algorithm>

namespace VANTO {

void PixelShaderMatchList::Match(const std::uint32_t* tokens, void* handleMemory)
{
    if (!enabled || records.empty() || tokens == nullptr) {
        return;
    }
    const std::uint32_t length = tokens[1];
    const auto record = std::find_if(records.begin(), records.end(),
                                     [&](const PixelShaderMatchRecord& r) { return r.length == length; });
    if (record == records.end()) {
        return;
    }
    // Hashing happens only when the length is listed, and before the lock is taken, so creating
    // threads do not wait on each other's hashing.
    const std::uint64_t hash = HashDwords64(tokens, length);
    if (hash == record->hash) {
        std::lock_guard lock(mutex_);
        found_[hash] = handleMemory;
    }
}

void* PixelShaderMatchList::Find(std::uint64_t hash) const
{
    std::lock_guard lock(mutex_);
    const auto it = found_.find(hash);
    return it != found_.end() ? it->second : nullptr;
}

bool PixelShaderMatchList::AdmitsShader(const void* handleMemory) const
{
    std::lock_guard lock(mutex_);
    // The map is keyed by hash, so handle memory needs a linear search.
    return found_.empty() || std::any_of(found_.begin(), found_.end(),
                                         [&](const auto& entry) { return entry.second == handleMemory; });
}

}  // namespace VANTO

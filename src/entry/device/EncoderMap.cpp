/*
 * Keeps one encoder record per kind in an ordered map, filled at construction and extended by
 * Insert.
 */
#include "entry/device/EncoderMap.h"

namespace VANTO {

EncoderMap::EncoderMap(Device* device) : device_(device)
{
    for (std::uint32_t kind : kDeviceKinds) {
        Insert(kind);
    }
}

// A repeated kind returns the existing record. Records are held by pointer, so later inserts do
// not move them.
EncoderRecord* EncoderMap::Insert(std::uint32_t kind)
{
    auto it = records_.find(kind);
    if (it != records_.end()) {
        return it->second.get();
    }
    if (records_.size() >= records_.max_size()) {
        return nullptr;
    }
    auto record = std::make_unique<EncoderRecord>(kind, device_);
    return records_.emplace(kind, std::move(record)).first->second.get();
}

EncoderRecord* EncoderMap::Find(std::uint32_t kind) const
{
    auto it = records_.find(kind);
    return it != records_.end() ? it->second.get() : nullptr;
}

}  // namespace VANTO

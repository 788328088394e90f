// The in-memory table of a file-backed cache: one CacheEntry per key, hashed by the low 32 bits of the
// key's 64-bit hash. Keys are equal only when both their hashes are: two keys that share a 64-bit hash
// are two entries, so a find or an update through one never reaches the other's blob or record.
#pragma once

#include "shadercache/CacheEntry.h"
#include "shadercache/Key.h"

#include <cstddef>
#include <unordered_map>

namespace ShaderCache {

struct KeyHasher {
    std::size_t operator()(const Key& key) const { return key.GetHashValue(key); }
};

// Equal 64- and 256-bit hashes.
struct KeyEqual {
    bool operator()(const Key& a, const Key& b) const { return a.Equals(b); }
};

using CacheEntryMap = std::unordered_map<Key, CacheEntry, KeyHasher, KeyEqual>;

// A key and the entry whose record is to be written.
struct UpdateRequest {
    Key key;
    CacheEntry* entry = nullptr;
};

}  // namespace ShaderCache

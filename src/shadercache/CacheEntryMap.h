// The in-memory table of a file-backed cache: one CacheEntry per key. Keys with equal 64-bit hashes name
// the same entry (the 256-bit part is not compared), hashed by the low 32 bits of that hash.
#pragma once

#include "shadercache/CacheEntry.h"
#include "shadercache/Key.h"

#include <cstddef>
#include <unordered_map>

namespace ShaderCache {

struct KeyHasher {
    std::size_t operator()(const Key& key) const { return key.GetHashValue(key); }
};

struct KeyHash64Equal {
    bool operator()(const Key& a, const Key& b) const { return a.GetHash64().Equals(b.GetHash64()); }
};

using CacheEntryMap = std::unordered_map<Key, CacheEntry, KeyHasher, KeyHash64Equal>;

// A key and the entry whose record is to be written.
struct UpdateRequest {
    Key key;
    CacheEntry* entry = nullptr;
};

}  // namespace ShaderCache

// The driver's adapter handle is the address of an array of 12-byte entries, one per adapter (always
// one): word 0 holds the Adapter, words 1 and 2 are zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VANTO {

class Adapter;

struct AdapterEntry {
    Adapter* adapter;
    std::uint32_t reserved[2];
};
static_assert(sizeof(AdapterEntry) == 12 && offsetof(AdapterEntry, adapter) == 0);

}  // namespace VANTO

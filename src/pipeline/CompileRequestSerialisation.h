// A whole compile request as one persistent value, by program kind, and the key it is stored under.
//   kind 1: 11 header words, then the vertex, hull, domain, geometry and pixel records (an absent stage
//           takes the first 8 bytes of its record, an absent pixel stage nothing);
//   kinds 2, 5: the length E of the kernel record's buffer at 233, then the kernel record;
//   kind 3: the kernel record's fixed part, the program code, the argument layout, the kernel record's
//           parts but its 39-byte entries, the layout's part, then a u64 and a u32;
//   kind 4: the program set's header, its two buffers, then each entry's name, fixed part and parts.
#pragma once

#include "pipeline/SerialisedRecords.h"
#include "pipeline/StageCompileRequest.h"

#include <cstdint>

namespace VANTO {

// A 64-bit key and its size: 8, or 0 for a kind that has no request key.
struct PersistentKey {
    std::uint64_t value = 0;
    std::uint32_t size = 0;

    bool Empty() const { return size == 0; }
};

// Kind 1 the whole-pipeline key, kind 2 the kernel key, kinds 3 and 5 the primary key, kind 4 the
// second key. Other kinds have none: they are never loaded or stored as a whole request.
PersistentKey GetRequestKey(const StageCompileRequest& request);

// Throws VANTO::Exception: E_INVALIDARG for a kind outside 1-5, E_OUTOFMEMORY.
std::uint32_t CompileRequestSize(const StageCompileRequest& request);
SerialisedValue WriteCompileRequest(const StageCompileRequest& request);

// Fills the request's payload for its kind from the value. A value that is short, announces more than
// it holds or cannot be allocated for gives false, with everything the read allocated freed. Kind 1
// leaves the StageX and StageY records zero; kinds 2 and 5 clear the kernel's first output word.
bool ReadCompileRequest(StageCompileRequest& request, ValueSource& source);

// Frees exactly what ReadCompileRequest allocated into the request (only for a request it filled).
void FreeCompileRequestParts(StageCompileRequest& request);

}  // namespace VANTO

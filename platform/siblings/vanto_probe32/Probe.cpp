// A sibling library for the platform's own tests: an entry that the loader finds under a decorated
// name ("_InitializeLmx@8") and one that raises a fault through the platform, as the maker's
// libraries report theirs.
#include "platform/kernel/StructuredException.h"

#include <cstdint>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

// Two 4-byte arguments: decorated "_InitializeLmx@8".
PROBE_EXPORT __attribute__((stdcall)) std::int32_t InitializeLmx(std::uint32_t value, std::uint32_t* out)
{
    if (out == nullptr) {
        return -1;
    }
    *out = value * 2 + 1;
    return 0;
}

PROBE_EXPORT void ProbeRaiseFault(std::uint32_t code) { platform::RaiseFault(code); }

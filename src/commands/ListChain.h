// What a command queue keeps of the lists one ExecuteCommandLists chains: the tag tables the chain's
// submission reports with submission tracking on, the pending patch list, and how far the chain reaches.
// They live from one call to the next and are emptied when the next one prepares its chain.
#pragma once

#include "commands/CommandListFwd.h"
#include "commands/CommandSegment.h"

#include <cstdint>
#include <vector>

namespace VANTO {

// One list of the chain, as the kernel reads it.
struct ChainEntry {
    const void* list = nullptr;          // the list's first field
    std::uint32_t tagBase = 0;
    std::uint32_t tagCount = 0;          // entries of the record's entry list
    const std::uint32_t* tags = nullptr; // the start of that list
};
static_assert(sizeof(ChainEntry) == 16);

// The first and last list of the chain of tracked lists, and the address the last one's closing block
// continues at.
struct ListChainInfo {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint64_t target = 0;
};

struct ListChainTables {
    std::vector<std::uint32_t*> tagLocations;
    std::vector<std::uint32_t> tagValues;
    std::vector<ChainEntry> entries;
    std::vector<std::uint32_t> allocationValues;
    std::vector<CommandListRyl9*> pendingPatches;

    // Whether each list of the call starts a submission of its own (false: the list before it runs
    // into it through a link), and whether the same list comes more than once in the call.
    std::vector<std::uint8_t> startsSubmission;
    std::vector<std::uint8_t> repeated;
    // Where each list's last segment leads: the next list's first, or none (a batch end).
    std::vector<const CommandSegment*> leadsTo;
    // The call's lists and, with instrumentation, their identifiers: scratch space kept by the queue.
    std::vector<CommandListRyl9*> lists;
    std::vector<std::uint64_t> identifiers;

    void Clear()
    {
        tagLocations.clear();
        tagValues.clear();
        entries.clear();
        allocationValues.clear();
        startsSubmission.clear();
        repeated.clear();
        leadsTo.clear();
    }
};

}  // namespace VANTO

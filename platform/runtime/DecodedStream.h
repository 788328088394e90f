// What the command-stream reader makes of a batch: the packets in the order the GPU runs them and the
// dwords it read, one run per contiguous stretch. The fake kernel driver keeps one for every
// submission, taken when it was submitted.
#pragma once

#include "commands/PacketTable.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::runtime {

struct DecodedPacket {
    std::uint64_t address = 0;
    const VANTO::PacketInfo* info = nullptr;
    std::vector<std::uint32_t> dwords;  // the header first

    std::string_view Name() const { return info->name; }
};

// Dwords the GPU reads one after the other; a jump (chain, call or return) starts the next run.
struct DwordRun {
    std::uint64_t address = 0;
    std::vector<std::uint32_t> dwords;
};

struct DecodedStream {
    std::uint64_t start = 0;
    std::vector<DecodedPacket> packets;  // in the order the GPU runs them, the batch end last
    std::uint32_t noOpDwords = 0;
    // The packet that ends the batch's first stretch (a chain or the batch end, outside second-level
    // batches): a submission's length ends with it.
    std::size_t firstRunEnd = 0;
    std::vector<DwordRun> runs;          // only when the walk was asked to keep them

    std::vector<std::string_view> Names() const;
};

}  // namespace platform::runtime

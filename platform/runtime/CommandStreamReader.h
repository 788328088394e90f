// Decodes a submitted batch as the GPU would walk it: from the batch's GPU address, packet by packet
// (each packet's length from its header by the packet table), through batch-start packets into the
// chunks they chain to and into second-level batches and back, up to the batch end. Zero dwords are
// one-dword no-ops and are skipped. An unknown header, a packet that runs past the end of its
// allocation, an address outside every allocation and a chain that loops back are errors that
// name the address and the header, as is a packet shorter than its row's fixed fields. Tests of
// recorded GPU work assert on the decoded sequence.
#pragma once

#include "commands/PacketTable.h"
#include "platform/runtime/DecodedStream.h"
#include "platform/runtime/FakeKernelDriver.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::runtime {

class CommandStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CommandStreamReader {
public:
    // A walk longer than this is taken for a runaway stream.
    static constexpr std::uint32_t kMaxDwords = 1u << 26;
    // Second-level batches a batch may nest.
    static constexpr std::uint32_t kMaxCallDepth = 2;

    explicit CommandStreamReader(const FakeKernelDriver& memory) : memory_(memory) {}

    // Throws CommandStreamError.
    DecodedStream Read(std::uint64_t batchAddress) const { return Decode(batchAddress, false); }
    // The same, keeping every dword read in its runs.
    DecodedStream Walk(std::uint64_t batchAddress) const { return Decode(batchAddress, true); }

    // One line a packet: address, name, dwords in hex.
    static std::string Format(const DecodedStream& stream);
    // The runs of a walk as plain text for tests and outside tools: "@start 0xADDRESS", then a line
    // "0xADDRESS: DWORD DWORD ..." per run (addresses 16, dwords 8 hex digits).
    static std::string Dump(const DecodedStream& stream);

private:
    DecodedStream Decode(std::uint64_t batchAddress, bool keepRuns) const;

    const FakeKernelDriver& memory_;
};

}  // namespace platform::runtime

// Decodes a submitted batch as the GPU would walk it: from the batch's GPU address, packet by packet
// (each packet's length from its header by the packet table), through batch-start packets into the
// chunks they chain to and into second-level batches and back, up to the batch end. Zero dwords are
// one-dword no-ops and are skipped. An unknown header, a packet that runs past the end of its
// allocation, an address outside every allocation and a chain that loops back are errors that
// name the address and the header. Tests of recorded GPU work assert on the decoded sequence.
#pragma once

#include "commands/PacketTable.h"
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

struct DecodedPacket {
    std::uint64_t address = 0;
    const VANTO::PacketInfo* info = nullptr;
    std::vector<std::uint32_t> dwords;  // the header first

    std::string_view Name() const { return info->name; }
};

struct DecodedStream {
    std::vector<DecodedPacket> packets;  // in the order the GPU runs them, the batch end last
    std::uint32_t noOpDwords = 0;

    std::vector<std::string_view> Names() const;
};

class CommandStreamReader {
public:
    // A walk longer than this is taken for a runaway stream.
    static constexpr std::uint32_t kMaxDwords = 1u << 26;
    // Second-level batches a batch may nest.
    static constexpr std::uint32_t kMaxCallDepth = 2;

    explicit CommandStreamReader(const FakeKernelDriver& memory) : memory_(memory) {}

    // Throws CommandStreamError.
    DecodedStream Read(std::uint64_t batchAddress) const;

    // One line a packet: address, name, dwords in hex.
    static std::string Format(const DecodedStream& stream);

private:
    const FakeKernelDriver& memory_;
};

}  // namespace platform::runtime

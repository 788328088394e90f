// The command-stream reader over arbitrary dwords: three mapped chunks of the fake kernel driver hold
// the input, and the reader walks from the first one. It must end every walk with a decoded stream or
// its own error, whatever the chunks hold.
//
// Input: the dwords of the three chunks, one after the other (4096 bytes each; the rest stays zero).
// The mutator writes packets of the table (at their lengths), chains and calls into the chunks and
// batch ends, which byte flips would seldom make.
#include "FuzzTarget.h"
#include "Mutations.h"

#include "commands/PacketTable.h"
#include "platform/runtime/AdapterInfoBlock.h"
#include "platform/runtime/CommandStreamReader.h"

#include <array>

namespace {

using namespace platform::runtime;
using fuzz::Bytes;

constexpr std::size_t kChunkBytes = 4096;
constexpr std::size_t kChunks = 3;

struct Chunks {
    Chunks()
    {
        const auto ranges = Ryl9AddressRanges();
        // The last one in the upper half, whose addresses are sign-extended.
        const AddressRange ranged[kChunks] = {ranges[0], ranges[0], ranges[9]};
        for (std::size_t i = 0; i < kChunks; ++i) {
            address[i] = kmd.MapAllocation(kmd.CreateAllocation(kChunkBytes), ranged[i].base, ranged[i].end);
        }
    }
    FakeKernelDriver kmd;
    std::array<std::uint64_t, kChunks> address{};
};

Chunks& TheChunks()
{
    static Chunks chunks;
    return chunks;
}

}  // namespace

int FuzzOne(const std::uint8_t* data, std::size_t size)
{
    Chunks& chunks = TheChunks();
    Bytes bytes(kChunks * kChunkBytes, 0);
    if (size != 0) {
        std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
    }
    for (std::size_t i = 0; i < kChunks; ++i) {
        chunks.kmd.WriteGpu(chunks.address[i], bytes.data() + i * kChunkBytes, kChunkBytes);
    }
    const CommandStreamReader reader(chunks.kmd);
    try {
        const DecodedStream stream = reader.Walk(chunks.address[0]);
        CommandStreamReader::Format(stream);
        CommandStreamReader::Dump(stream);
    } catch (const CommandStreamError&) {
        // The reader's own report of a malformed stream.
    }
    return 0;
}

namespace {

void Put(Bytes& bytes, std::size_t dword, std::initializer_list<std::uint32_t> words)
{
    for (std::uint32_t w : words) {
        fuzz::StoreAt<std::uint32_t>(bytes, 4 * dword++, w);
    }
}

// A jump to a dword of one of the chunks, the way the writers code the address.
void PutJump(Bytes& bytes, std::size_t dword, std::uint32_t header, fuzz::Random& random)
{
    const std::uint64_t target = TheChunks().address[random.Below(kChunks)] + 4 * random.Below(kChunkBytes / 4);
    Put(bytes, dword, {header, static_cast<std::uint32_t>(target) & ~3u, static_cast<std::uint32_t>(target >> 32) & 0xFFFFu});
}

}  // namespace

// Packets of every row at their written length (or a length field at a boundary), chains and calls
// into the chunks, and batch ends.
std::size_t FuzzMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::uint32_t seed)
{
    fuzz::Random random(seed);
    Bytes bytes(data, data + size);
    bytes.resize(std::max(bytes.size(), std::min(maxSize, 256 + random.Below(kChunks * kChunkBytes))) & ~std::size_t{3});
    const std::size_t dwords = bytes.size() / 4;
    if (dwords == 0) {
        return 0;
    }
    const std::size_t at = random.Below(dwords);
    switch (random.Below(5)) {
    case 0:
        PutJump(bytes, at, VANTO::kPacketTable[static_cast<std::size_t>(VANTO::Packet::BatchStart)].header, random);
        break;
    case 1:
        PutJump(bytes, at, VANTO::kPacketTable[static_cast<std::size_t>(VANTO::Packet::SecondLevelBatchStart)].header,
                random);
        break;
    case 2:
        Put(bytes, at, {VANTO::kPacketTable[static_cast<std::size_t>(VANTO::Packet::BatchEnd)].header});
        break;
    default: {
        const VANTO::PacketInfo& row = VANTO::kPacketTable[random.Below(VANTO::kPacketTable.size())];
        std::uint32_t header = row.header;
        if (row.lengthBits != 0 && random.OneIn(3)) {
            const std::uint32_t mask = (1u << row.lengthBits) - 1;
            header = (header & ~mask) | (fuzz::BoundaryWord(random, row.dwords - 2) & mask);
        }
        Put(bytes, at, {header});
        for (std::uint32_t i = 1; i < row.dwords; ++i) {
            Put(bytes, at + i, {static_cast<std::uint32_t>(random.OneIn(2) ? 0 : random.Next())});
        }
        break;
    }
    }
    return fuzz::Emit(bytes, data, maxSize);
}

// Streams the driver's packet writers' rows make: a chain over the three chunks with a call between.
std::vector<fuzz::Seed> FuzzSeeds()
{
    using VANTO::Packet;
    auto header = [](Packet p) { return VANTO::kPacketTable[static_cast<std::size_t>(p)].header; };
    const Chunks& chunks = TheChunks();
    auto jump = [](std::uint32_t h, std::uint64_t target) {
        return std::array<std::uint32_t, 3>{h, static_cast<std::uint32_t>(target) & ~3u,
                                            static_cast<std::uint32_t>(target >> 32) & 0xFFFFu};
    };
    Bytes chain(kChunks * kChunkBytes, 0);
    std::size_t dword = 0;
    auto put = [&](std::initializer_list<std::uint32_t> words) {
        Put(chain, dword, words);
        dword += words.size();
    };
    auto putJump = [&](std::uint32_t h, std::uint64_t target) {
        const auto w = jump(h, target);
        put({w[0], w[1], w[2]});
    };
    put({header(Packet::RegisterWrite), 0x7004, 0x00100990});
    put({0, 0});
    putJump(header(Packet::SecondLevelBatchStart), chunks.address[1] + 512);
    put({header(Packet::Flush), 0x00101021, 0, 0, 0, 0});
    putJump(header(Packet::BatchStart), chunks.address[2]);
    dword = (kChunkBytes + 512) / 4;
    put({header(Packet::PredicateNotEqualZero), header(Packet::BatchEnd)});
    dword = 2 * kChunkBytes / 4;
    put({header(Packet::RegisterWrite), 0x2000, 1, header(Packet::BatchEnd)});

    Bytes rows;
    for (const VANTO::PacketInfo& row : VANTO::kPacketTable) {
        if (row.flow == VANTO::PacketFlow::Next) {
            const std::size_t from = rows.size() / 4;
            rows.resize(rows.size() + 4 * row.dwords, 0);
            Put(rows, from, {row.header});
        }
    }
    rows.resize(rows.size() + 4, 0);
    Put(rows, rows.size() / 4 - 1, {header(Packet::BatchEnd)});
    return {{"chain", chain}, {"every-row", rows}};
}

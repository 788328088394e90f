// The command-stream reader's walk over a long chain: 64 chunks of mixed packets, each chained to the
// next by a batch-start packet, as a recorded frame of many draws looks to the reader.
#include "commands/PacketTable.h"
#include "platform/runtime/CommandStreamReader.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace platform::runtime;
using VANTO::Packet;
using VANTO::PacketOf;

constexpr int kChunks = 64;
constexpr std::uint32_t kChunkBytes = 16 * 1024;

void Append(std::vector<std::uint32_t>& out, Packet packet)
{
    const VANTO::PacketInfo& info = PacketOf(packet);
    out.push_back(info.header);
    for (std::uint32_t i = 1; i < info.dwords; ++i) {
        out.push_back(0x1000u * i);
    }
}

struct Chain {
    FakeKernelDriver memory;
    std::uint64_t start = 0;
    std::size_t packets = 0;
    std::size_t bytes = 0;

    Chain()
    {
        std::vector<std::uint64_t> chunks;
        for (int i = 0; i < kChunks; ++i) {
            chunks.push_back(memory.MapAllocation(memory.CreateAllocation(kChunkBytes)));
        }
        const Packet mix[] = {Packet::Flush, Packet::RegisterWrite, Packet::RegisterLoad, Packet::MemoryWrite,
                              Packet::Math, Packet::ComputeFrontEndState, Packet::PredicateNotEqualZero};
        for (int i = 0; i < kChunks; ++i) {
            std::vector<std::uint32_t> dwords;
            // Leave room for the chain (3 dwords) and a zeroed tail the reader steps over.
            for (std::size_t n = 0; dwords.size() + 16 < kChunkBytes / 4 - 32; ++n) {
                Append(dwords, mix[n % std::size(mix)]);
                ++packets;
            }
            dwords.push_back(0);
            if (i + 1 < kChunks) {
                const std::uint64_t next = chunks[i + 1];
                dwords.insert(dwords.end(), {PacketOf(Packet::BatchStart).header, static_cast<std::uint32_t>(next),
                                             static_cast<std::uint32_t>(next >> 32) & 0xFFFFu});
            } else {
                dwords.push_back(PacketOf(Packet::BatchEnd).header);
            }
            ++packets;
            bytes += dwords.size() * 4;
            memory.WriteGpu(chunks[i], dwords.data(), dwords.size() * 4);
        }
        start = chunks[0];
    }
};

void BM_ReadLongChain(benchmark::State& state)
{
    static Chain chain;
    CommandStreamReader reader(chain.memory);
    for (auto _ : state) {
        DecodedStream stream = reader.Read(chain.start);
        benchmark::DoNotOptimize(stream.packets.data());
    }
    state.counters["packets/s"] =
        benchmark::Counter(static_cast<double>(chain.packets), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chain.bytes));
}
BENCHMARK(BM_ReadLongChain)->Unit(benchmark::kMicrosecond);

}  // namespace

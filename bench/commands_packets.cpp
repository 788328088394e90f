// Small packets (3, 5 and 7 dwords) written through reserve-then-write, each beside a memcpy of the same
// bytes timed in the same benchmark ("vs_memcpy": how many times the memcpy's time the writers take).
// A run of packets (CommandRun) keeps the write position in registers; single reservations through the
// buffer store it back after every packet. Warm: into one chunk that holds the round; growing: through
// a buffer that moves to a new chunk every few thousand packets. The chunks are host chunks: reservation
// and chaining are the same for every chunk kind.
#include "commands/Commands.h"

#include "BaselineRatio.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace VANTO;
using benchratio::Ratio;

constexpr std::uint32_t kPacketsPerRound = 4096;

// A register write of (dwords - 1) / 2 pairs.
template <std::uint32_t Dwords>
void WriteRegisters(std::uint32_t* dw, std::uint32_t value)
{
    dw[0] = PacketOf(Packet::RegisterWrite).header | (Dwords - 2);
    for (std::uint32_t i = 1; i < Dwords; i += 2) {
        dw[i] = 0x2000 + 4 * i;
        dw[i + 1] = value;
    }
}

// The same round of packets, built once and copied with one memcpy: what the writers are held to.
template <std::uint32_t Dwords>
class MemcpyOfTheRound {
public:
    MemcpyOfTheRound() : round_(kPacketsPerRound * Dwords), target_(round_.size())
    {
        for (std::uint32_t i = 0; i < kPacketsPerRound; ++i) {
            WriteRegisters<Dwords>(round_.data() + i * Dwords, i);
        }
    }
    void operator()()
    {
        std::memcpy(target_.data(), round_.data(), 4 * round_.size());
        benchmark::DoNotOptimize(target_.data());
    }

private:
    std::vector<std::uint32_t> round_;
    std::vector<std::uint32_t> target_;
};

template <std::uint32_t Dwords, typename Round>
void AgainstMemcpy(benchmark::State& state, Round&& round)
{
    MemcpyOfTheRound<Dwords> memcpyRound;
    benchratio::AgainstBaseline(state, 1, round, memcpyRound, Ratio::Cost, "vs_memcpy");
    const std::uint64_t packets = static_cast<std::uint64_t>(state.iterations()) * kPacketsPerRound;
    state.SetItemsProcessed(static_cast<std::int64_t>(packets));
    state.SetBytesProcessed(static_cast<std::int64_t>(packets * 4 * Dwords));
}

// A buffer with one chunk that holds a whole round, rewound before each.
struct WarmBuffer {
    WarmBuffer() { buffer.AttachPrealloc(ChunkSource(pool, HostFlavour::HostChunk), 1u << 20, 1); }
    ~WarmBuffer()
    {
        buffer.ReturnChunks();
        pool.ReleaseAllHostChunks();
    }
    CommandBuffer& Rewound()
    {
        buffer.SetWriteOffset(*buffer.Current(), 0);
        return buffer;
    }

    MemoryPool pool{nullptr, false, nullptr};
    CommandBuffer buffer;
};

// A buffer that grows chunk by chunk; every 64 rounds (some 3 to 7 MB) the recording starts over on the
// chunks it gave back, as a list does after its allocator's reset.
struct GrowingBuffer {
    GrowingBuffer() { buffer.Attach(source); }
    ~GrowingBuffer()
    {
        buffer.ReturnChunks();
        pool.ReleaseAllHostChunks();
    }
    CommandBuffer& Next()
    {
        if (++rounds % 64 == 0) {
            buffer.ReturnChunks();
            pool.Rewind();
            buffer.Attach(source);
        }
        return buffer;
    }

    MemoryPool pool{nullptr, false, nullptr};
    ChunkSource source{pool, HostFlavour::HostChunk};
    CommandBuffer buffer;
    std::uint64_t rounds = 0;
};

// The rounds of packets. Each is a function of its own, as a writer is, so that what the compiler makes
// of the timing harness around it (what it inlines there, how it spends the registers) does not reach
// the writers' loop; the value written goes on from round to round.
template <std::uint32_t Dwords>
[[gnu::noinline]] std::uint32_t RunOfPackets(CommandBuffer& buffer, std::uint32_t value)
{
    CommandRun run(buffer);
    for (std::uint32_t i = 0; i < kPacketsPerRound; ++i) {
        WriteRegisters<Dwords>(run.Reserve(4 * Dwords).Dwords(), ++value);
    }
    return value;
}

template <std::uint32_t Dwords>
[[gnu::noinline]] std::uint32_t SingleReservations(CommandBuffer& buffer, std::uint32_t value)
{
    for (std::uint32_t i = 0; i < kPacketsPerRound; ++i) {
        WriteRegisters<Dwords>(buffer.Reserve(4 * Dwords).Dwords(), ++value);
    }
    return value;
}

template <std::uint32_t Dwords>
[[gnu::noinline]] void CopiesOfAPacket(CommandBuffer& buffer, const std::uint32_t (&packet)[Dwords])
{
    CommandRun run(buffer);
    for (std::uint32_t i = 0; i < kPacketsPerRound; ++i) {
        run.ReserveAndCopy(packet, sizeof(packet));
    }
}

template <std::uint32_t Dwords>
void BM_PacketRunWarm(benchmark::State& state)
{
    WarmBuffer warm;
    std::uint32_t value = 0;
    AgainstMemcpy<Dwords>(state, [&] { value = RunOfPackets<Dwords>(warm.Rewound(), value); });
}

template <std::uint32_t Dwords>
void BM_PacketRunGrowing(benchmark::State& state)
{
    GrowingBuffer growing;
    std::uint32_t value = 0;
    AgainstMemcpy<Dwords>(state, [&] { value = RunOfPackets<Dwords>(growing.Next(), value); });
    state.counters["chunks"] = growing.buffer.Count();
}

// One reservation through the buffer per packet, as writers that emit a single packet do.
template <std::uint32_t Dwords>
void BM_SingleReservationsWarm(benchmark::State& state)
{
    WarmBuffer warm;
    std::uint32_t value = 0;
    AgainstMemcpy<Dwords>(state, [&] { value = SingleReservations<Dwords>(warm.Rewound(), value); });
}

// A pre-encoded packet copied into its reservation, as the writers of recorded state do.
template <std::uint32_t Dwords>
void BM_ReserveAndCopyWarm(benchmark::State& state)
{
    WarmBuffer warm;
    std::uint32_t packet[Dwords];
    WriteRegisters<Dwords>(packet, 7);
    AgainstMemcpy<Dwords>(state, [&] { CopiesOfAPacket<Dwords>(warm.Rewound(), packet); });
}

#define VANTO_PACKET_BENCHMARKS(dwords)                                          \
    BENCHMARK_TEMPLATE(BM_PacketRunWarm, dwords)->UseManualTime();              \
    BENCHMARK_TEMPLATE(BM_PacketRunGrowing, dwords)->UseManualTime();           \
    BENCHMARK_TEMPLATE(BM_SingleReservationsWarm, dwords)->UseManualTime();     \
    BENCHMARK_TEMPLATE(BM_ReserveAndCopyWarm, dwords)->UseManualTime()

VANTO_PACKET_BENCHMARKS(3);
VANTO_PACKET_BENCHMARKS(5);
VANTO_PACKET_BENCHMARKS(7);

}  // namespace

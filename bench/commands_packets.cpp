// Small packets (3, 5 and 7 dwords) written through reserve-then-write, beside a memcpy of the same
// bytes: into a warm chunk, and through a buffer that grows to a new chunk every few thousand packets.
// The chunks are host chunks: reservation and chaining are the same for every chunk kind.
#include "commands/Commands.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace VANTO;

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

void Report(benchmark::State& state, std::uint64_t packets, std::uint32_t bytesPerPacket)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(packets));
    state.SetBytesProcessed(static_cast<std::int64_t>(packets * bytesPerPacket));
    // Seconds per packet, shown with an SI prefix (n for nanoseconds).
    state.counters["per_packet"] =
        benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <std::uint32_t Dwords>
void BM_ReserveThenWriteWarm(benchmark::State& state)
{
    MemoryPool pool(nullptr, false, nullptr);
    CommandBuffer buffer;
    buffer.AttachPrealloc(ChunkSource(pool, HostFlavour::HostChunk), 1u << 20, 1);
    std::uint32_t value = 0;
    for (auto _ : state) {
        buffer.SetWriteOffset(*buffer.Current(), 0);
        for (std::uint32_t i = 0; i < kPacketsPerRound; ++i) {
            WriteRegisters<Dwords>(buffer.Reserve(4 * Dwords).Dwords(), ++value);
        }
        benchmark::ClobberMemory();
    }
    Report(state, state.iterations() * kPacketsPerRound, 4 * Dwords);
}

template <std::uint32_t Dwords>
void BM_ReserveThenWriteGrowing(benchmark::State& state)
{
    MemoryPool pool(nullptr, false, nullptr);
    const ChunkSource source(pool, HostFlavour::HostChunk);
    CommandBuffer buffer;
    buffer.Attach(source);
    std::uint32_t value = 0;
    std::uint64_t written = 0;
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < kPacketsPerRound; ++i) {
            WriteRegisters<Dwords>(buffer.Reserve(4 * Dwords).Dwords(), ++value);
        }
        benchmark::ClobberMemory();
        // Every 64 rounds (some 3 to 7 MB) the recording starts over on the chunks it gave back, as a
        // list does after its allocator's reset.
        if ((written += kPacketsPerRound) % (kPacketsPerRound * 64) == 0) {
            buffer.ReturnChunks();
            pool.Rewind();
            buffer.Attach(source);
        }
    }
    state.counters["chunks"] = buffer.Count();
    Report(state, state.iterations() * kPacketsPerRound, 4 * Dwords);
    buffer.ReturnChunks();
    pool.ReleaseAllHostChunks();
}

// A pre-encoded packet copied into its reservation, as the writers of recorded state do.
template <std::uint32_t Dwords>
void BM_ReserveAndCopyWarm(benchmark::State& state)
{
    MemoryPool pool(nullptr, false, nullptr);
    CommandBuffer buffer;
    buffer.AttachPrealloc(ChunkSource(pool, HostFlavour::HostChunk), 1u << 20, 1);
    std::uint32_t packet[Dwords];
    WriteRegisters<Dwords>(packet, 7);
    for (auto _ : state) {
        buffer.SetWriteOffset(*buffer.Current(), 0);
        for (std::uint32_t i = 0; i < kPacketsPerRound; ++i) {
            buffer.ReserveAndCopy(packet, sizeof(packet));
        }
        benchmark::ClobberMemory();
    }
    Report(state, state.iterations() * kPacketsPerRound, 4 * Dwords);
}

// The same packets stored one after the other with no buffer at all: what the reservation adds.
template <std::uint32_t Dwords>
void BM_PlainStoresOfTheSamePackets(benchmark::State& state)
{
    std::vector<std::uint32_t> target(kPacketsPerRound * Dwords);
    std::uint32_t value = 0;
    for (auto _ : state) {
        std::uint32_t* at = target.data();
        for (std::uint32_t i = 0; i < kPacketsPerRound; ++i, at += Dwords) {
            WriteRegisters<Dwords>(at, ++value);
        }
        benchmark::ClobberMemory();
    }
    Report(state, state.iterations() * kPacketsPerRound, 4 * Dwords);
}

// The same round of packets, built once, copied with one memcpy: the bandwidth the writers are held to.
template <std::uint32_t Dwords>
void BM_MemcpyOfTheSameBytes(benchmark::State& state)
{
    std::vector<std::uint32_t> round(kPacketsPerRound * Dwords);
    for (std::uint32_t i = 0; i < kPacketsPerRound; ++i) {
        WriteRegisters<Dwords>(round.data() + i * Dwords, i);
    }
    std::vector<std::uint32_t> target(round.size());
    for (auto _ : state) {
        std::memcpy(target.data(), round.data(), 4 * round.size());
        benchmark::ClobberMemory();
    }
    Report(state, state.iterations() * kPacketsPerRound, 4 * Dwords);
}

#define VANTO_PACKET_BENCHMARKS(dwords)                      \
    BENCHMARK_TEMPLATE(BM_ReserveThenWriteWarm, dwords);     \
    BENCHMARK_TEMPLATE(BM_ReserveThenWriteGrowing, dwords);  \
    BENCHMARK_TEMPLATE(BM_ReserveAndCopyWarm, dwords);       \
    BENCHMARK_TEMPLATE(BM_PlainStoresOfTheSamePackets, dwords); \
    BENCHMARK_TEMPLATE(BM_MemcpyOfTheSameBytes, dwords)

VANTO_PACKET_BENCHMARKS(3);
VANTO_PACKET_BENCHMARKS(5);
VANTO_PACKET_BENCHMARKS(7);

}  // namespace

// Copies are recorded on the applications' command lists: the size calculator plus the encoder of a
// one-piece region copy, a 64-slice region copy, a 4 KiB buffer copy and an 18-piece buffer copy,
// each beside a memcpy of the bytes that copy writes (its baseline). The heap_allocations counter
// shows that recording allocates nothing.
#include "blit/Blit.h"

#include "BlitBench.h"

#include <benchmark/benchmark.h>


namespace {

using namespace VANTO;
using blitbench::BenchLayout;

struct Copy {
    using Calculator = std::uint32_t (*)(const CopyParams&, CopySpaceBlock&);
    using Encoder = std::uint32_t (*)(const CopyParams&, const BlitMemory&, LayoutClient&);

    Copy(BenchLayout&& d, BenchLayout&& s, FormatDescriptor f, std::uint32_t flags, CopyBox b, Calculator c, Encoder e)
        : dst(std::move(d)), src(std::move(s)), format(f), box(b), calculate(c), encode(e)
    {
        op.predicate = 1;
        op.rasterModeIndex = 5;
        op.copyFlags = flags;
        op.dst = &dst;
        op.src = &src;
        op.dstFormat = &format;
        op.srcFormat = &format;
        op.dstAddress = 0x0000200000000000ull;
        op.srcAddress = 0x0000300000000000ull;
        op.srcBox = &box;
    }

    BenchLayout dst;
    BenchLayout src;
    FormatDescriptor format;
    CopyBox box;
    Calculator calculate;
    Encoder encode;
    CopyParams op;

    std::uint32_t Calculate(CopySpaceBlock& block) { return calculate(op, block); }
    std::uint32_t Encode(const BlitMemory& memory, LayoutClient& client) { return encode(op, memory, client); }
};

constexpr FormatDescriptor kR8G8B8A8{28, 32u << 5 | 1u << 18 | 1u << 22 | 1u << 26};
constexpr FormatDescriptor kR8{61, 8u << 5 | 1u << 18 | 1u << 22 | 1u << 26};

Copy OnePieceRegion()
{
    return {BenchLayout(2, 256, 256, 1, 32), BenchLayout(2, 256, 256, 1, 32), kR8G8B8A8, CopyFlag::Region,
            CopyBox{0, 0, 0, 128, 128, 1}, CalcTextureRegionCopySize, EncodeTextureRegionCopy};
}
Copy SixtyFourSliceRegion()
{
    return {BenchLayout(3, 64, 64, 64, 32), BenchLayout(3, 64, 64, 64, 32), kR8G8B8A8, CopyFlag::Region,
            CopyBox{0, 0, 0, 64, 64, 64}, CalcTextureRegionCopySize, EncodeTextureRegionCopy};
}
Copy BufferCopyOf(std::uint32_t bytes)
{
    return {BenchLayout(6, 0xFFFFFFFF, 1, 1, 8), BenchLayout(6, 0xFFFFFFFF, 1, 1, 8), kR8, CopyFlag::BufferRegion,
            CopyBox{0, 0, 0, bytes, 1, 1}, CalcBufferCopySize, EncodeBufferCopy};
}

void Record(benchmark::State& state, Copy&& copy)
{
    const CopySpaceBlock block = blitbench::RecordOperation(state, copy);
    state.counters["pieces"] = static_cast<double>(block.drawCommandBytes / 64);
}

void Memcpy(benchmark::State& state, Copy&& copy) { blitbench::MemcpyBaseline(state, copy); }

void BM_RegionCopyOnePiece(benchmark::State& state) { Record(state, OnePieceRegion()); }
void BM_RegionCopyOnePieceMemcpy(benchmark::State& state) { Memcpy(state, OnePieceRegion()); }
void BM_RegionCopy64Slices(benchmark::State& state) { Record(state, SixtyFourSliceRegion()); }
void BM_RegionCopy64SlicesMemcpy(benchmark::State& state) { Memcpy(state, SixtyFourSliceRegion()); }
void BM_BufferCopy4KiB(benchmark::State& state) { Record(state, BufferCopyOf(4096)); }
void BM_BufferCopy4KiBMemcpy(benchmark::State& state) { Memcpy(state, BufferCopyOf(4096)); }
void BM_BufferCopy18Pieces(benchmark::State& state) { Record(state, BufferCopyOf(0xFFFFFFFF)); }
void BM_BufferCopy18PiecesMemcpy(benchmark::State& state) { Memcpy(state, BufferCopyOf(0xFFFFFFFF)); }
BENCHMARK(BM_RegionCopyOnePiece);
BENCHMARK(BM_RegionCopyOnePieceMemcpy);
BENCHMARK(BM_RegionCopy64Slices);
BENCHMARK(BM_RegionCopy64SlicesMemcpy);
BENCHMARK(BM_BufferCopy4KiB);
BENCHMARK(BM_BufferCopy4KiBMemcpy);
BENCHMARK(BM_BufferCopy18Pieces);
BENCHMARK(BM_BufferCopy18PiecesMemcpy);

}  // namespace

// Resolves and tile copies on the recording hot path: the size calculator plus the encoder of a
// one-region resolve of a 4-sample source and of one 64 KB tile copied into a buffer, each beside
// a memcpy of the bytes that operation writes (its baseline). The heap_allocations counter shows
// that recording allocates nothing.
#include "blit/Blit.h"

#include "BlitBench.h"

#include <benchmark/benchmark.h>


namespace {

using namespace VANTO;
using blitbench::BenchLayout;

constexpr FormatDescriptor kR8G8B8A8{28, 32u << 5 | 1u << 18 | 1u << 22 | 1u << 26};

struct OneRegionResolve {
    OneRegionResolve()
    {
        src.SetSampleCount(4);
        region.sliceCount = 1;
        region.srcX = 10;
        region.srcY = 20;
        region.dstX = 100;
        region.dstY = 200;
        region.width = 64;
        region.height = 32;
        op.predicate = 1;
        op.postSyncAddress = 0x0000400000000000ull;
        op.rasterModeIndex = 5;
        op.dst = &dst;
        op.dstAddress = 0x0000200000000000ull;
        op.dstFormat = &kR8G8B8A8;
        op.src = &src;
        op.srcAddress = 0x0000300000000000ull;
        op.srcFormat = &kR8G8B8A8;
        op.hasRegions = 1;
        op.regionCount = 1;
        op.regions = &region;
    }
    std::uint32_t Calculate(CopySpaceBlock& block) { return CalcResolveKernelSize(op, block); }
    std::uint32_t Encode(const BlitMemory& memory, LayoutClient& client) { return EncodeResolveKernel(op, memory, client); }

    BenchLayout dst{2, 256, 256, 1, 32};
    BenchLayout src{2, 256, 256, 1, 32};
    ResolveRegion region{};
    ResolveParams op;
};

struct OneTileCopy {
    OneTileCopy()
    {
        region.tileCount = 1;
        region.tileWidth = 128;
        region.tileHeight = 128;
        region.tileDepth = 1;
        region.box = &box;
        region.linearLayout = &view;
        op.predicate = 1;
        op.rasterModeIndex = 5;
        op.tiledLayout = &tiled;
        op.tiledFormat = &kR8G8B8A8;
        op.tiledAddress = 0x0000200000000000ull;
        op.bufferLayout = &buffer;
        op.bufferAddress = 0x0000300000000000ull;
        op.region = &region;
        op.tileCopyFlags = TileCopyFlag::ResourceToBuffer;
    }
    // The caller rebuilds the tile's box before each call: both calls convert it in place.
    std::uint32_t Calculate(CopySpaceBlock& block)
    {
        box = {128, 256, 0, 256, 384, 1};
        return CalcTileCopySize(op, block);
    }
    std::uint32_t Encode(const BlitMemory& memory, LayoutClient& client) { return EncodeTileCopy(op, memory, client); }

    BenchLayout tiled{2, 512, 512, 1, 32};
    BenchLayout buffer{6, 0xFFFFFFFF, 1, 1, 8};
    BenchLayout view{2, 128, 128, 1, 32};
    TileCopyBox box;
    TileCopyRegion region;
    TileCopyParams op;
};

template <typename Operation>
void Record(benchmark::State& state)
{
    Operation operation;
    blitbench::RecordOperation(state, operation);
}

template <typename Operation>
void Memcpy(benchmark::State& state)
{
    Operation operation;
    blitbench::MemcpyBaseline(state, operation);
}

void BM_ResolveOneRegion(benchmark::State& state) { Record<OneRegionResolve>(state); }
void BM_ResolveOneRegionMemcpy(benchmark::State& state) { Memcpy<OneRegionResolve>(state); }
void BM_TileCopyOneTile(benchmark::State& state) { Record<OneTileCopy>(state); }
void BM_TileCopyOneTileMemcpy(benchmark::State& state) { Memcpy<OneTileCopy>(state); }
BENCHMARK(BM_ResolveOneRegion);
BENCHMARK(BM_ResolveOneRegionMemcpy);
BENCHMARK(BM_TileCopyOneTile);
BENCHMARK(BM_TileCopyOneTileMemcpy);

}  // namespace

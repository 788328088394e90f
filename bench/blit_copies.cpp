// Copies are recorded on the applications' command lists: the size calculator plus the encoder of a
// one-piece region copy, a 64-slice region copy, a 4 KiB buffer copy and an 18-piece buffer copy,
// each beside a memcpy of the bytes that copy writes (its baseline). The heap_allocations counter
// shows that recording allocates nothing.
#include "blit/Blit.h"
#include "resources/LayoutClient.h"
#include "resources/ResourceInfo.h"

#include "AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace VANTO;

// A layout as the library hands it over, with no library context: its accessors answer defaults.
class BenchLayout final : public ResourceInfo {
public:
    BenchLayout(std::uint32_t type, std::uint32_t width, std::uint32_t height, std::uint32_t depth, std::uint32_t bits)
        : width_(width), height_(height), depth_(depth)
    {
        std::memset(reinterpret_cast<unsigned char*>(this) + sizeof(void*), 0, kObjectSize - sizeof(void*));
        Write(kOffType, type);
        Write(kOffBitsPerElement, bits);
        Write(kOffWidth, width);
        Write(kOffHeight, height);
        Write(kOffDepth, depth);
        Write(kOffArraySize, std::uint32_t{1});
        Write(kOffSampleCount, std::uint32_t{1});
        Write(kOffRowPitch, std::uint64_t{width} * bits / 8);
        Write(kOffFlags + 12, type == 6 ? 0u : 0x80u);   // buffers linear, textures Y tiled
    }
    std::uint32_t GetQPitchRows() const override { return height_; }
    void GetRenderOffset(LayoutOffsetRequest* request) const override
    {
        request->renderOffset = request->depthSlice * width_ * height_ * 4;
        request->xOffset = 0;
        request->yOffset = 0;
    }
    std::uint32_t GetMipWidth(std::uint32_t mip) const override { return width_ >> mip; }
    std::uint32_t GetMipHeight(std::uint32_t mip) const override { return height_ >> mip; }
    std::uint32_t GetMipDepth(std::uint32_t mip) const override { return depth_ >> mip; }

private:
    template <typename T>
    void Write(std::size_t offset, T value)
    {
        std::memcpy(reinterpret_cast<unsigned char*>(this) + offset, &value, sizeof(T));
    }
    std::uint32_t width_, height_, depth_;
};

class BenchClient final : public LayoutClient {
public:
    std::uint32_t* GetCachePolicyForUsage(std::uint32_t* result, const void*, std::uint32_t) override
    {
        *result = 0x15;
        return result;
    }
    std::uint32_t* GetCachePolicyForResource(std::uint32_t* result, const ResourceInfo*) override
    {
        *result = 0x2A;
        return result;
    }
    bool IsPlanarFormat(std::uint32_t) override { return false; }
    bool IsBlockCompressedFormat(std::uint32_t) override { return false; }
    std::uint32_t GetSurfaceFormat(std::uint32_t code) override { return code; }
};

// Host memory laid out as a command list reserves it for the block; GPU addresses are made up.
struct Areas {
    explicit Areas(const CopySpaceBlock& b)
    {
        const std::uint32_t sizes[] = {b.stateCommandBytes, b.pixelCommandBytes, b.drawCommandBytes,
                                       b.tailCommandBytes,  b.surfaceStateBytes, b.dynamicStateBytes,
                                       b.vertexDataBytes,   b.kernelCodeBytes,   b.bindingTableBytes};
        std::size_t total = 0;
        for (const std::uint32_t s : sizes) {
            total += (s + 63) / 64 * 64;
            written += s;
        }
        storage.assign(total, std::byte{0});
        std::byte* at = storage.data();
        std::uint64_t address = 0x0000100000000000ull;
        auto take = [&](std::uint32_t bytes) {
            BlitArea a{at, address};
            at += (bytes + 63) / 64 * 64;
            address += (bytes + 63) / 64 * 64;
            return a;
        };
        for (unsigned i = 0; i < 4; ++i) {
            memory.commandPieces[i] = take(sizes[i]).cpu;
        }
        memory.surfaceStates = take(b.surfaceStateBytes);
        memory.surfaceStates.address = 0x1000;
        memory.dynamicState = take(b.dynamicStateBytes);
        memory.vertexData = take(b.vertexDataBytes);
        memory.kernelCode = take(b.kernelCodeBytes);
        memory.bindingTables = take(b.bindingTableBytes);
        memory.bindingTables.address = 0x800;
        memory.kernelId = b.kernelId;
    }
    std::vector<std::byte> storage;
    BlitMemory memory;
    std::size_t written = 0;
};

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
    BenchClient client;
    CopySpaceBlock block{};
    block.dispatchWidth = 2;
    copy.calculate(copy.op, block);
    Areas areas(block);
    copy.encode(copy.op, areas.memory, client);   // the encoder's one-time values outside the timing
    const std::size_t before = benchalloc::Allocations();
    for (auto _ : state) {
        CopySpaceBlock b{};
        b.dispatchWidth = 2;
        copy.calculate(copy.op, b);
        benchmark::DoNotOptimize(b);
        copy.encode(copy.op, areas.memory, client);
        benchmark::ClobberMemory();
    }
    state.counters["heap_allocations"] =
        benchmark::Counter(static_cast<double>(benchalloc::Allocations() - before), benchmark::Counter::kAvgIterations);
    state.counters["pieces"] = static_cast<double>(block.drawCommandBytes / 64);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * areas.written));
}

// The baseline: a memcpy of as many bytes as the copy writes.
void Memcpy(benchmark::State& state, Copy&& copy)
{
    CopySpaceBlock block{};
    copy.calculate(copy.op, block);
    const Areas areas(block);
    std::vector<std::byte> from(areas.written, std::byte{0x5A});
    std::vector<std::byte> to(areas.written);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * areas.written));
}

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

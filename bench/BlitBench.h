// What the blit benchmarks share: a layout as the library hands it over, a layout client that
// answers at once, host memory laid out as a command list reserves it for a block, and the timing
// of an operation beside its baseline, a memcpy of the bytes it writes. An operation has
// Calculate(block) and Encode(memory, client).
#pragma once

#include "AllocationCounter.h"

#include "blit/Blit.h"
#include "resources/LayoutClient.h"
#include "resources/ResourceInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

namespace blitbench {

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
    void SetSampleCount(std::uint32_t samples) { Write(kOffSampleCount, samples); }
    void SetArraySize(std::uint32_t slices) { Write(kOffArraySize, slices); }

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
    std::uint8_t QueryAddressTypeFlag(std::uint32_t, std::uint32_t, void*) override { return 1; }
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

// The size calculator plus the encoder, again and again into the same areas; counts the heap
// allocations of the loop. Answers the block the operation was sized with.
template <typename Operation>
CopySpaceBlock RecordOperation(benchmark::State& state, Operation& operation)
{
    BenchClient client;
    CopySpaceBlock block{};
    block.dispatchWidth = 2;
    operation.Calculate(block);
    Areas areas(block);
    operation.Encode(areas.memory, client);   // the encoder's one-time values outside the timing
    const std::size_t before = benchalloc::Allocations();
    for (auto _ : state) {
        CopySpaceBlock b{};
        b.dispatchWidth = 2;
        operation.Calculate(b);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(operation.Encode(areas.memory, client));
        benchmark::ClobberMemory();
    }
    state.counters["heap_allocations"] =
        benchmark::Counter(static_cast<double>(benchalloc::Allocations() - before), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * areas.written));
    return block;
}

// The baseline: a memcpy of as many bytes as the operation writes.
template <typename Operation>
void MemcpyBaseline(benchmark::State& state, Operation& operation)
{
    CopySpaceBlock block{};
    block.dispatchWidth = 2;
    operation.Calculate(block);
    const Areas areas(block);
    std::vector<std::byte> from(areas.written, std::byte{0x5A});
    std::vector<std::byte> to(areas.written);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * areas.written));
}

}  // namespace blitbench

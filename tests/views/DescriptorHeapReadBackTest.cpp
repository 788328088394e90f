// What a descriptor written through a heap's CPU handle looks like read back through its GPU handle:
// shader-visible sampler heaps count their GPU handles from the sampler-state window's base (the
// adapter's state range), host-memory heaps use their CPU address, sign-extended. The addresses are
// taken from the adapter's ranges and the descriptors read from memory, not recomputed by the heap.
#include "DescriptorDevice.h"

#include "platform/runtime/AdapterInfoBlock.h"

#include <cstring>

namespace viewtest {
namespace {

using Type = std::uint32_t;
constexpr Type kView = ddi::DescriptorHeapType::CbvSrvUav;
constexpr Type kSampler = ddi::DescriptorHeapType::Sampler;
constexpr std::uint32_t kCpu = ddi::kDescriptorHeapFlagCpuVisible;
constexpr std::uint32_t kShader = ddi::kDescriptorHeapFlagShaderVisible;
// The adapter range that holds the sampler-state window.
constexpr unsigned kSamplerWindowRange = 8;

class DescriptorReadBack : public DescriptorDevice {
protected:
    std::size_t CpuStart(HandleMemory& heap)
    {
        return Entry<sh::GetCpuDescriptorHandleForHeapStart>(46)(Device(), heap.As<ddi::D3D12DDI_HDESCRIPTORHEAP>());
    }
    std::uint64_t GpuStart(HandleMemory& heap)
    {
        return Entry<sh::GetGpuDescriptorHandleForHeapStart>(47)(Device(), heap.As<ddi::D3D12DDI_HDESCRIPTORHEAP>());
    }
    void WriteSampler(std::size_t cpuHandle, std::uint32_t filter, std::uint32_t address)
    {
        ddi::D3D12DDI_SAMPLER_DESC desc{};
        desc.Filter = filter;
        desc.AddressU = desc.AddressV = desc.AddressW = address;
        const ddi::D3D12DDIARG_CREATE_SAMPLER args{&desc};
        Entry<sh::CreateView>(50)(Device(), &args, {cpuHandle});
    }
    void WriteCbv(std::size_t cpuHandle, std::uint64_t location)
    {
        const ddi::D3D12DDIARG_CREATE_CONSTANT_BUFFER_VIEW cbv{location, 256};
        Entry<sh::CreateView>(49)(Device(), &cbv, {cpuHandle});
    }
    static std::vector<std::uint8_t> CpuBytes(std::size_t cpuHandle, std::size_t bytes)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(cpuHandle);
        return {p, p + bytes};
    }
};

TEST_F(DescriptorReadBack, ShaderVisibleSamplersReadBackFromTheWindowBasePlusTheirGpuHandle)
{
    HandleMemory heap;
    ASSERT_EQ(CreateHeap(heap, kSampler, 8, kCpu | kShader), S_OK);
    const std::uint64_t windowBase = platform::runtime::Ryl9AddressRanges()[kSamplerWindowRange].base;
    const std::uint64_t windowEnd = platform::runtime::Ryl9AddressRanges()[kSamplerWindowRange].end;
    const std::uint64_t gpu = GpuStart(heap);
    ASSERT_LT(gpu + 8 * 16, windowEnd - windowBase) << "a sampler handle counts from the window's base";

    WriteSampler(CpuStart(heap), 0x15, 1);
    WriteSampler(CpuStart(heap) + 7 * 16, 0x54, 3);
    for (unsigned slot : {0u, 7u}) {
        const std::vector<std::uint8_t> read = kmd.ReadGpu(windowBase + gpu + 16 * slot, 16);
        EXPECT_EQ(read, CpuBytes(CpuStart(heap) + 16 * slot, 16)) << "slot " << slot;
        std::uint32_t words[4];
        std::memcpy(words, read.data(), sizeof words);
        EXPECT_NE(words[0], 0u) << "slot " << slot << " holds its sampler";
    }
    std::uint32_t first[4];
    const std::vector<std::uint8_t> read = kmd.ReadGpu(windowBase + gpu, 16);
    std::memcpy(first, read.data(), sizeof first);
    EXPECT_EQ(first[0], 0x00324000u);   // trilinear, no bias
    EXPECT_EQ(first[2], 1u);            // wrap
    DestroyHeap(heap);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(DescriptorReadBack, HostHeapsReadBackThroughTheirGpuHandleAsACpuAddress)
{
    struct Case {
        Type type;
        std::uint32_t size;   // descriptor bytes
    };
    for (const Case& c : {Case{kView, 64}, Case{kSampler, 16}}) {
        HandleMemory heap;
        ASSERT_EQ(CreateHeap(heap, c.type, 4, kCpu), S_OK);
        const std::size_t cpu = CpuStart(heap);
        const std::uint64_t gpu = GpuStart(heap);
        // The sign extension of the low dword, which the reader resolves through registered host memory.
        EXPECT_EQ(gpu, std::uint64_t(std::int64_t(std::int32_t(std::uint32_t(gpu))))) << c.type;
        kmd.RegisterHostRange(reinterpret_cast<const void*>(cpu), 4 * c.size);
        for (unsigned slot : {0u, 3u}) {
            if (c.type == kView) {
                WriteCbv(cpu + slot * c.size, 0x10000 * (slot + 1));
            } else {
                WriteSampler(cpu + slot * c.size, 0x15, slot + 1);
            }
            EXPECT_EQ(kmd.ReadGpu(gpu + slot * c.size, c.size), CpuBytes(cpu + slot * c.size, c.size))
                << c.type << " slot " << slot;
        }
        if (c.type == kView) {
            std::uint32_t words[16];
            const std::vector<std::uint8_t> read = kmd.ReadGpu(gpu + 3 * c.size, c.size);
            std::memcpy(words, read.data(), sizeof words);
            EXPECT_EQ(words[8], 0x40000u) << "the view's base address";
        }
        kmd.UnregisterHostRange(reinterpret_cast<const void*>(cpu));
        DestroyHeap(heap);
    }
    EXPECT_TRUE(Reported().empty());
}

}  // namespace
}  // namespace viewtest

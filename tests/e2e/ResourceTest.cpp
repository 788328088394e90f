// A committed buffer end to end through the built driver library and the runtime stand-in: created,
// mapped, written, unmapped, read back at its GPU address through the fake kernel driver, destroyed.
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/ResourceArgs.h"
#include "platform/runtime/DdiTableSizes.h"
#include "platform/runtime/DriverLibrary.h"
#include "platform/runtime/ResourceDescriptions.h"
#include "platform/runtime/RuntimeDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

namespace ddi = platform::ddi;
namespace sh = platform::ddi::shape;
namespace rt = platform::runtime;

constexpr ddi::HRESULT kOk = 0;

class ResourceEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(host.adapter.Open(), kOk);
        ASSERT_EQ(device.Create(), kOk);
        const std::uint64_t version = (std::uint64_t{0xC0050} << 32) | rt::RuntimeDevice::kNewestBuild;
        ASSERT_EQ(host.adapter.FillTable(ddi::TableType::DeviceCore, table,
                                         rt::DdiTableSize(ddi::TableType::DeviceCore, version)),
                  kOk);
    }

    template <typename Shape, typename... A>
    auto Call(unsigned slot, A... args)
    {
        return reinterpret_cast<ddi::Pfn<Shape>>(table.at(slot))(device.Handle(), args...);
    }

    rt::DriverLibrary driver;
    rt::RuntimeHost host{driver.OpenAdapter()};
    rt::RuntimeDevice device{host, 0xC0050};
    std::vector<ddi::DdiFunction> table;
};

TEST_F(ResourceEndToEnd, ACommittedBufferIsWrittenThroughItsMappingAndReadBackAtItsGpuAddress)
{
    const std::size_t deviceAllocations = host.kmd.Live().allocations;
    ddi::D3D12DDIARG_CREATEHEAP_0001 heapDesc{};
    heapDesc.ByteSize = 0x10000;
    heapDesc.CPUPageProperty = 1;   // write-combine: the CPU maps it
    ddi::D3D12DDIARG_CREATERESOURCE bufferDesc = rt::BufferResource(0x4000);

    // Handle memory of the sizes the driver asks for.
    const std::uint64_t sizes = Call<sh::CalcPrivateHeapAndResourceSizes>(59, &heapDesc, &bufferDesc,
                                                                          ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{});
    std::vector<std::uint8_t> heapMemory(static_cast<std::uint32_t>(sizes));
    std::vector<std::uint8_t> resourceMemory(static_cast<std::uint32_t>(sizes >> 32));
    ASSERT_EQ(heapMemory.size(), 12u);
    ASSERT_EQ(resourceMemory.size(), 12u);
    int runtimeResource = 0;
    const ddi::D3D12DDI_HHEAP heap{heapMemory.data()};
    const ddi::D3D12DDI_HRESOURCE resource{resourceMemory.data()};
    ASSERT_EQ(Call<sh::CreateHeapAndResource>(60, &heapDesc, heap, ddi::D3D10DDI_HRTRESOURCE{&runtimeResource},
                                              &bufferDesc, nullptr, ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{},
                                              resource),
              kOk);
    EXPECT_EQ(host.kmd.Live().allocations, deviceAllocations + 1);

    void* data = nullptr;
    ASSERT_EQ(Call<sh::MapHeap>(57, heap, &data), kOk);
    ASSERT_NE(data, nullptr);
    std::vector<std::uint8_t> pattern(0x4000);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    std::memcpy(data, pattern.data(), pattern.size());
    Call<sh::UnmapHeap>(58, heap);

    const std::uint64_t address = Call<sh::CheckResourceVirtualAddress>(74, resource);
    ASSERT_NE(address, 0u);
    EXPECT_EQ(host.kmd.ReadGpu(address, pattern.size()), pattern);

    Call<sh::DestroyHeapAndResource>(61, heap, resource);
    EXPECT_EQ(*reinterpret_cast<void**>(heapMemory.data()), nullptr);
    EXPECT_EQ(*reinterpret_cast<void**>(resourceMemory.data()), nullptr);
    EXPECT_EQ(host.kmd.Live().allocations, deviceAllocations);
    EXPECT_TRUE(host.coreLayer.Calls(ddi::CoreLayerCallback::pfnSetErrorCb).empty()) << "nothing reported";
    device.Destroy();
    EXPECT_EQ(host.kmd.Live(), rt::LiveCounts{}) << "no live allocation, queue, fence or context";
}

}  // namespace

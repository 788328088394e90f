// A device's memory record wired to the runtime stand-in's callback tables, the fake kernel driver and
// a fake layout client. Every test ends with no live allocation, paging queue or layout object.
#pragma once

#include "FakeLayoutClient.h"

#include "platform/runtime/FakeKernelDriver.h"
#include "resources/memory/GpuAllocation.h"
#include "resources/memory/Memory.h"
#include "resources/memory/VirtualPagePool.h"

#include <gtest/gtest.h>

namespace test {

// Adapter ranges 0, 1, 6 and 8 as the pools use them.
struct AddressRanges {
    static constexpr std::uint64_t kRange0 = 0x100000000;
    static constexpr std::uint64_t kRange1 = 0x200000000;
    static constexpr std::uint64_t kRange6 = 0x040000000;
    static constexpr std::uint64_t kRange8 = 0x400000000;
    static constexpr std::uint64_t kSpan = 0x100000000;
    unsigned char bytes[1 + VANTO::kGpuAddressRangeTableBytes] = {};   // unaligned, as in the adapter record

    AddressRanges()
    {
        Set(0, kRange0);
        Set(1, kRange1);
        Set(6, kRange6);
        Set(8, kRange8);
    }
    void Set(unsigned index, std::uint64_t base)
    {
        const std::uint64_t range[2] = {base, base + kSpan};
        std::memcpy(bytes + 1 + 16 * index, range, sizeof(range));
    }
    const void* Table() const { return bytes + 1; }
};

// Wires a device's memory record to the stand-in's callback tables, the fake kernel driver and a fake
// layout client, makes the page pools in CPU-page mode and the device paging queue.
inline void AttachMemory(VANTO::DeviceMemoryContext& device, platform::runtime::KernelCallbackTable& kernel,
                         platform::runtime::CoreLayerCallbackTable& core, platform::runtime::FakeKernelDriver& kmd,
                         FakeLayoutClient& layouts, const AddressRanges& ranges, VANTO::MemoryMode mode,
                         std::uint32_t interfaceVersion)
{
    kmd.Attach(kernel, core);
    auto& callbacks = device.callbacks;
    callbacks.coreLayer.table = core.Table();
    callbacks.coreLayer.runtimeDevice = reinterpret_cast<void*>(0xD0);
    callbacks.kernel.table = kernel.Table();
    callbacks.kernel.runtimeDevice = reinterpret_cast<void*>(0xD0);
    callbacks.allocation.ddiVersion = std::uint64_t{interfaceVersion} << 32;
    device.layoutClient = layouts.Client();
    device.memoryMode = mode;
    device.addressRanges = ranges.Table();
    if (mode == VANTO::MemoryMode::CpuPage) {
        device.CreatePagePools();
    }
    EXPECT_EQ(VANTO::CreatePagingQueue(callbacks.pagingQueue), VANTO::S_OK);
}

// Destroys the paging queue and expects no live allocation, paging queue or layout object.
inline void ExpectMemoryReleased(VANTO::DeviceMemoryContext& device, platform::runtime::FakeKernelDriver& kmd,
                                 FakeLayoutClient& layouts)
{
    EXPECT_EQ(VANTO::DestroyPagingQueue(device.callbacks.pagingQueue), VANTO::S_OK);
    const platform::runtime::LiveCounts live = kmd.Live();
    EXPECT_EQ(live.allocations, 0u) << "allocations left behind";
    EXPECT_EQ(live.pagingQueues, 0u);
    EXPECT_EQ(layouts.Live(), 0u) << "layout objects left behind";
}

class MemoryFixture : public testing::Test {
protected:
    explicit MemoryFixture(VANTO::MemoryMode mode = VANTO::MemoryMode::GpuVirtualAddress,
                           std::uint32_t interfaceVersion = 0xC0050)
    {
        AttachMemory(device, kernel, core, kmd, layouts, ranges, mode, interfaceVersion);
    }

    void TearDown() override { ExpectMemoryReleased(device, kmd, layouts); }

    std::size_t DestroyCalls()
    {
        return kernel.CallCount(platform::ddi::KernelCallback::pfnDeallocate2Cb) +
               core.CallCount(platform::ddi::CoreLayerCallback::Deallocate);
    }
    std::size_t Calls(unsigned kernelPosition) { return kernel.CallCount(kernelPosition); }

    platform::runtime::KernelCallbackTable kernel;
    platform::runtime::CoreLayerCallbackTable core;
    platform::runtime::FakeKernelDriver kmd;
    FakeLayoutClient layouts;
    AddressRanges ranges;
    VANTO::DeviceMemoryContext device;
};

}  // namespace test

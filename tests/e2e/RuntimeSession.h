// The runtime stand-in with the built driver library: an adapter opened, a device of the newest
// interface created and the tables the runtime asks for filled (their queue and list entries
// serialised per object, as the runtime calls them), with helpers that call their slots and the
// handle memory the runtime gives each object.
#pragma once

#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/runtime/DdiTableSizes.h"
#include "platform/runtime/DriverLibrary.h"
#include "platform/runtime/HandleMemory.h"
#include "platform/runtime/RuntimeDevice.h"
#include "platform/runtime/SerialisedCalls.h"
#include "support/RefusedSubmissions.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace e2e {

namespace ddi = platform::ddi;
namespace rt = platform::runtime;
namespace sh = ddi::shape;

// One object's handle memory: the driver's 12 bytes and room for the video DLL's part.
using Handle = rt::HandleMemory;

class RuntimeSession : public testing::Test {
protected:
    static constexpr std::uint32_t kBuild = rt::RuntimeDevice::kNewestBuild >> 16;

    void SetUp() override
    {
        ASSERT_EQ(host.adapter.Open(), 0);
        device = std::make_unique<rt::RuntimeDevice>(host, 0xC0050);
        ASSERT_EQ(device->Create(), 0);
        const std::uint64_t version = ddi::MakeInterfaceVersion(0xC0050, kBuild);
        ASSERT_EQ(host.adapter.FillTable(ddi::TableType::DeviceCore, core, rt::DdiTableSize(0, version)), 0);
        ASSERT_EQ(host.adapter.FillTable(ddi::TableType::CommandList, lists, rt::DdiTableSize(1, version)), 0);
        ASSERT_EQ(host.adapter.FillTable(ddi::TableType::CommandList, bundles, rt::DdiTableSize(1, version),
                                         ddi::CommandListVariant::Bundle),
                  0);
        ASSERT_EQ(host.adapter.FillTable(ddi::TableType::CommandQueue, queues, rt::DdiTableSize(2, version)), 0);
        // As the runtime calls them: one queue's calls, and one list's, one at a time.
        rt::SerialiseCalls(ddi::TableType::CommandList, ddi::CommandListVariant::Direct, version, lists);
        rt::SerialiseCalls(ddi::TableType::CommandList, ddi::CommandListVariant::Bundle, version, bundles);
        rt::SerialiseCalls(ddi::TableType::CommandQueue, 0, version, queues);
    }

    void TearDown() override { test::ExpectNoRefusedSubmissions(host.kmd); }

    template <typename Shape>
    static ddi::Pfn<Shape> Slot(const std::vector<ddi::DdiFunction>& table, unsigned slot)
    {
        return reinterpret_cast<ddi::Pfn<Shape>>(table.at(slot));
    }
    template <typename Shape>
    ddi::Pfn<Shape> Core(unsigned slot) { return Slot<Shape>(core, slot); }
    template <typename Shape>
    ddi::Pfn<Shape> List(unsigned slot) { return Slot<Shape>(lists, slot); }
    template <typename Shape>
    ddi::Pfn<Shape> Bundle(unsigned slot) { return Slot<Shape>(bundles, slot); }
    template <typename Shape>
    ddi::Pfn<Shape> Queue(unsigned slot) { return Slot<Shape>(queues, slot); }
    // The runtime device handle the kernel callbacks take.
    ddi::HANDLE RuntimeDeviceHandle() { return const_cast<void*>(device->Args().hRTDevice.handle); }

    rt::DriverLibrary driver;
    rt::RuntimeHost host{driver.OpenAdapter()};
    std::unique_ptr<rt::RuntimeDevice> device;
    std::vector<ddi::DdiFunction> core;
    std::vector<ddi::DdiFunction> lists;
    std::vector<ddi::DdiFunction> bundles;
    std::vector<ddi::DdiFunction> queues;
};

}  // namespace e2e

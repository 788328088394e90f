// Devices created and destroyed through the built driver library and the runtime stand-in.
#include "platform/kernel/Module.h"
#include "platform/runtime/DriverLibrary.h"
#include "platform/runtime/RuntimeDevice.h"
#include "platform/siblings/ztdlmx32/LayoutStandIn.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <memory>

namespace {

namespace ddi = platform::ddi;
namespace rt = platform::runtime;
namespace layout = platform::siblings::layout;

std::size_t ThreadCount()
{
    std::size_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(tasks);
    }
    return count;
}

int StandInCount(const char* entry)
{
    platform::ModuleHandle module = platform::GetModuleHandle(u"ztdlmx32.dll");
    auto count = reinterpret_cast<layout::LiveCountFn>(platform::GetProcAddress(module, entry));
    return count != nullptr ? count() : -1;
}

class DeviceLifetime : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(host.adapter.Open(), 0); }

    rt::DriverLibrary driver;
    rt::RuntimeHost host{driver.OpenAdapter()};
    rt::RuntimeAdapter& runtime = host.adapter;
};

TEST_F(DeviceLifetime, AHundredDevicesLeaveNothingBehind)
{
    // The first teardown opens the adapter's SPIR-V front end for the ML kernel tables' releases: the
    // adapter keeps that library until it closes.
    {
        rt::RuntimeDevice first(host, 0xC0050);
        ASSERT_EQ(first.Create(), 0);
        first.Destroy();
    }
    const int modules = platform::LiveModuleReferences();
    const std::size_t threads = ThreadCount();
    for (int i = 0; i < 100; ++i) {
        rt::RuntimeDevice device(host, 0xC0050);
        ASSERT_EQ(device.Create(), 0) << "device " << i;
        ASSERT_NE(*reinterpret_cast<void**>(device.Memory().data()), nullptr);
        device.Destroy();
        ASSERT_EQ(*reinterpret_cast<void**>(device.Memory().data()), nullptr);
    }
    EXPECT_EQ(host.kmd.Live(), rt::LiveCounts{});
    EXPECT_EQ(platform::LiveModuleReferences(), modules);
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(StandInCount(layout::kLiveLayoutsEntry), 0);
    EXPECT_EQ(StandInCount(layout::kLiveManagersEntry), 0);
    EXPECT_EQ(StandInCount(layout::kRegistrationsEntry), 101);
    EXPECT_EQ(host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetErrorCb), 0u);
}

TEST_F(DeviceLifetime, DevicesLiveSideBySide)
{
    std::vector<std::unique_ptr<rt::RuntimeDevice>> devices;
    for (std::uint32_t interface : {0xC0050u, 0xC001Du, 0xC0046u}) {
        devices.push_back(std::make_unique<rt::RuntimeDevice>(host, interface));
        ASSERT_EQ(devices.back()->Create(), 0);
    }
    EXPECT_EQ(StandInCount(layout::kLiveManagersEntry), 3);
    EXPECT_EQ(host.kmd.Live().pagingQueues, 3u);
    // Each keeps its own video part (or none), whatever the adapter's last negotiated version says.
    devices.erase(devices.begin());
    devices.clear();
    EXPECT_EQ(host.kmd.Live(), rt::LiveCounts{});
}

TEST_F(DeviceLifetime, ARejectedCreateWritesNothingAndItsDestroyIsHarmless)
{
    rt::RuntimeDevice device(host, 0xD0002);
    EXPECT_EQ(device.Create(), static_cast<ddi::HRESULT>(0x80070057u));
    for (std::uint8_t b : device.Memory()) {
        ASSERT_EQ(b, rt::RuntimeDevice::kUntouched);
    }
    EXPECT_EQ(host.kernel.CallCount(ddi::KernelCallback::pfnCreatePagingQueueCb), 0u);

    // A failure after the device was allocated leaves word 0 null, and a destroy then does nothing.
    host.kernel.AnswerOnce(ddi::KernelCallback::pfnCreatePagingQueueCb, static_cast<ddi::HRESULT>(0x8007000Eu));
    rt::RuntimeDevice failed(host, 0xC0050);
    EXPECT_EQ(failed.Create(), static_cast<ddi::HRESULT>(0x8007000Eu));
    EXPECT_EQ(*reinterpret_cast<void**>(failed.Memory().data()), nullptr);
    runtime.Functions().pfnDestroyDevice(failed.Handle());
    EXPECT_EQ(host.kmd.Live(), rt::LiveCounts{});
}

}  // namespace

// An adapter opened in-process through the driver's own OpenAdapter_Ryl9, under the runtime stand-in
// (fake kernel driver, adapter registry) and the sibling stand-ins, and devices created on it through
// the adapter function table. Tests reach the driver's objects behind the handles.
#pragma once

#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "platform/kernel/Module.h"
#include "entry/OpenAdapter.h"
#include "platform/runtime/RuntimeDevice.h"
#include "platform/siblings/ztdlmx32/LayoutStandIn.h"

#include <gtest/gtest.h>

#include <memory>

namespace test {

namespace ddi = platform::ddi;
namespace rt = platform::runtime;

inline constexpr std::uint32_t kNewestInterface = 0xC0050;

class DeviceFixture : public testing::Test {
protected:
    // In-process the driver's own folder is the test program's: the stand-ins load by bare name.
    DeviceFixture() { runtime.Record().SetBit32(ddi::AdapterRecordField::SiblingFolderWord, 10, false); }

    // Record changes made before this count for the adapter.
    void OpenAdapter() { ASSERT_EQ(runtime.Open(), VANTO::S_OK); }

    VANTO::Adapter& GetAdapter()
    {
        return *static_cast<VANTO::AdapterEntry*>(runtime.Handle().pDrvPrivate)->adapter;
    }

    // A device created on the adapter (opened first when it is not).
    std::unique_ptr<rt::RuntimeDevice> CreateDevice(std::uint32_t interface = kNewestInterface,
                                                    VANTO::HRESULT expected = VANTO::S_OK)
    {
        if (!runtime.IsOpen()) {
            OpenAdapter();
        }
        auto device = std::make_unique<rt::RuntimeDevice>(host, interface);
        EXPECT_EQ(device->Create(), expected);
        return device;
    }

    static VANTO::Device& DeviceOf(rt::RuntimeDevice& device)
    {
        return *reinterpret_cast<VANTO::DeviceHandleRecord*>(device.Memory().data())->device;
    }

    static platform::siblings::layout::TranslationTablesStandIn& TranslationTablesOf(VANTO::Device& device)
    {
        return *static_cast<platform::siblings::layout::TranslationTablesStandIn*>(device.TranslationTables());
    }

    // Layout objects the layout-library stand-in holds, over every adapter of the process.
    static int LiveLayouts() { return StandInCount(platform::siblings::layout::kLiveLayoutsEntry); }
    static int LiveTranslationManagers() { return StandInCount(platform::siblings::layout::kLiveManagersEntry); }

    // The layout stand-in answers no address-range table to the device registrations while on.
    static void AnswerNoAddressRanges(bool on)
    {
        platform::ModuleHandle module = platform::LoadModule("ztdlmx32.dll");
        auto set = reinterpret_cast<platform::siblings::layout::SwitchFn>(
            platform::GetProcAddress(module, platform::siblings::layout::kAnswerNoAddressRangesEntry));
        ASSERT_NE(set, nullptr);
        set(on ? 1 : 0);
        platform::FreeModule(module);
    }

    static int StandInCount(const char* entry)
    {
        platform::ModuleHandle module = platform::LoadModule("ztdlmx32.dll");
        auto count = reinterpret_cast<platform::siblings::layout::LiveCountFn>(platform::GetProcAddress(module, entry));
        const int n = count != nullptr ? count() : -1;
        platform::FreeModule(module);
        return n;
    }

    rt::RuntimeHost host{&OpenAdapter_Ryl9};
    rt::RuntimeAdapter& runtime = host.adapter;
};

}  // namespace test

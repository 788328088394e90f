// The hook at adapter open: the tool stand-in found among the loaded modules, the open record it
// receives, the tool word it leaves, and the cases that leave the bridge unhooked, where no entry is
// called through a whole open-create-execute-destroy cycle.
#include "InstrumentationFixture.h"

#include "commands/SubmissionFixture.h"
#include "device/DeviceFixture.h"

#include "commands/ComputeDispatch.h"
#include "commands/DrawInstrumentation.h"
#include "diagnostics/InstrumentationBridge.h"
#include "diagnostics/InstrumentationCallbacks.h"
#include "diagnostics/KernelNotification.h"
#include "platform/ddi/SyncArgs.h"
#include "platform/kernel/StructuredException.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

using namespace test;
using VANTO::Device;
using VANTO::InstrumentationBridge;
namespace F = platform::ddi::AdapterRecordField;
namespace tool = VANTO::vexal;

class ToolAtAdapterOpen : public DeviceFixture {
protected:
    VexalTool tool;
};

TEST_F(ToolAtAdapterOpen, LoadedBeforeTheOpenTheToolIsHookedWithTheOpenRecord)
{
    tool.Load();
    runtime.Record().Set32(F::RenderCoreCode, 17);
    runtime.Record().Set32(540, 0x1234BEEF);
    OpenAdapter();
    const InstrumentationBridge& bridge = GetAdapter().Instrumentation();
    EXPECT_TRUE(bridge.Enabled());
    EXPECT_EQ(bridge.Active(), 1);
    EXPECT_EQ(bridge.ToolWord(), vx::kToolWord);

    const vx::Records records = tool.Records();
    EXPECT_EQ(records.opens, 1u);
    const tool::OpenRecord& open = records.lastOpen;
    EXPECT_EQ(open.platformCode, 5u);
    EXPECT_EQ(open.platformWord, 0xBEEFu) << "the u16 at 540, zero-extended";
    EXPECT_EQ(open.version, 0x50003u);
    EXPECT_EQ(open.one, 1u);
    ASSERT_NE(open.callbacks, nullptr);
    EXPECT_NE(open.entries, nullptr);
    EXPECT_EQ(open.toolWord, 0u);
    EXPECT_NE(open.callbacks->allocateBuffer, nullptr);
    EXPECT_NE(open.callbacks->isQueueFenceReached, nullptr);
    EXPECT_EQ(tool.AllCalls(), 0u) << "nothing is called before a device exists";
}

// The tool's platform code of each render-core family, one open per family.
TEST_F(ToolAtAdapterOpen, ThePlatformCodeFollowsTheRenderCoreFamily)
{
    tool.Load();
    const struct {
        std::uint32_t renderCore;
        std::uint32_t code;
    } cases[] = {{11, 1}, {12, 2}, {13, 0},   {14, 0},   {15, 4},   {16, 4}, {17, 5},
                 {18, 6}, {9, 0},  {3077, 5}, {3078, 0}, {3079, 5}, {0, 0}};
    for (const auto& c : cases) {
        runtime.Record().Set32(F::RenderCoreCode, c.renderCore);
        ASSERT_EQ(runtime.Open(), VANTO::S_OK);
        EXPECT_EQ(tool.Records().lastOpen.platformCode, c.code) << "render core " << c.renderCore;
        ASSERT_EQ(runtime.Close(), VANTO::S_OK);
    }
}

TEST_F(ToolAtAdapterOpen, LoadedAfterTheOpenTheAdapterStaysUnhooked)
{
    OpenAdapter();
    tool.Load();
    auto device = CreateDevice();
    EXPECT_FALSE(GetAdapter().Instrumentation().Enabled());
    EXPECT_EQ(GetAdapter().Instrumentation().ToolWord(), 0u);
    device->Destroy();
    EXPECT_EQ(tool.Records().opens, 0u);
    EXPECT_EQ(tool.AllCalls(), 0u);
}

// Entry 0 once the device is complete, entry 1 at its destruction with no lock of the driver's held.
std::atomic<int> tryLockFailed{-1};
void ProbeTheMapMutex(const Device* device)
{
    std::mutex& mutex = const_cast<Device*>(device)->GetAdapter().Instrumentation().Mutex();
    std::thread other([&] {
        const bool taken = mutex.try_lock();
        if (taken) {
            mutex.unlock();
        }
        tryLockFailed = taken ? 0 : 1;
    });
    other.join();
}

TEST_F(ToolAtAdapterOpen, TheToolHearsOfTheDeviceOnceCreatedAndAtItsDestructionWithNoDriverLockHeld)
{
    tool.Load();
    tool.SetDestroyProbe(&ProbeTheMapMutex);
    auto device = CreateDevice();
    const Device* object = &DeviceOf(*device);
    vx::Records records = tool.Records();
    EXPECT_EQ(records.calls[tool::kCreateDevice], 1u);
    EXPECT_EQ(records.lastDevice[tool::kCreateDevice], object);
    EXPECT_EQ(records.calls[tool::kDestroyDevice], 0u);
    device->Destroy();
    records = tool.Records();
    EXPECT_EQ(records.calls[tool::kCreateDevice], 1u);
    EXPECT_EQ(records.calls[tool::kDestroyDevice], 1u);
    EXPECT_EQ(records.lastDevice[tool::kDestroyDevice], object);
    EXPECT_EQ(tryLockFailed, 0) << "another thread takes the map mutex during entry 1";
}

// A tool that waits on and tests its queues' fences from its destroy hook: the device's fences are
// all still there while it runs, and the teardown completes (a watchdog ends a hung one).
constexpr std::uint64_t kWaitedKey = 0x7001;
std::atomic<std::uint32_t> waitStatus{99};
std::atomic<std::uint32_t> reachedStatus{99};
std::atomic<int> reachedByte{-1};
void WaitOnTheQueueFences(const Device* device)
{
    const tool::DriverCallbacks& cb = VANTO::InstrumentationDriverCallbacks();
    auto* d = const_cast<Device*>(device);
    waitStatus = cb.waitForQueueFence(d, static_cast<std::uint32_t>(kWaitedKey), 0);
    std::uint8_t byte = 0xFF;
    reachedStatus = cb.isQueueFenceReached(d, static_cast<std::uint32_t>(kWaitedKey), 0, &byte);
    reachedByte = byte;
}

TEST_F(ToolAtAdapterOpen, ADestroyHookThatWaitsOnItsQueueFencesCompletesTheTeardown)
{
    tool.Load();
    tool.SetDestroyProbe(&WaitOnTheQueueFences);
    auto device = CreateDevice();
    Device& object = DeviceOf(*device);
    InstrumentationBridge& bridge = GetAdapter().Instrumentation();
    const std::size_t syncObjects = host.kmd.Live().syncObjects;
    {
        // A queue's fence as the queue enters it.
        platform::ddi::D3DDDICB_CREATESYNCHRONIZATIONOBJECT2 sync{};
        sync.Info.Type = platform::ddi::kSyncObjectMonitoredFence;
        ASSERT_EQ(host.kmd.CreateSynchronizationObject(sync), VANTO::S_OK);
        const auto* value = static_cast<const volatile std::uint64_t*>(sync.Info.MonitoredFence.FenceValueCPUVirtualAddress);
        std::lock_guard lock(bridge.Mutex());
        bridge.QueueFences()[kWaitedKey] = {sync.hSyncObject, value, 1, &object};
    }

    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread teardown([&] {
        device->Destroy();
        done.set_value();
    });
    if (finished.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fprintf(stderr, "the device teardown hangs in the tool's destroy hook\n");
        std::_Exit(1);
    }
    teardown.join();
    EXPECT_EQ(waitStatus, tool::kOk) << "the fence was found and the wait issued";
    EXPECT_EQ(reachedStatus, tool::kOk);
    EXPECT_EQ(reachedByte, 1);
    EXPECT_TRUE(bridge.QueueFences().empty()) << "the device's fences go after the hook returned";
    EXPECT_EQ(host.kmd.Live().syncObjects, syncObjects) << "and their fences with them";
}

// Tool entries that fault are each that entry's failure, nothing more: the draw and dispatch hooks and
// the kernel announcement count as not called, and a substitution that scribbled an offset before it
// faulted keeps the kernel.
void VANTO_FASTCALL FaultingDrawHook(Device*, std::uint64_t, std::uint64_t, std::uint64_t) { platform::RaiseFault(); }
void VANTO_FASTCALL FaultingNotify(Device*, const VANTO::KernelNotification*) { platform::RaiseFault(); }
void VANTO_FASTCALL FaultingSubstitution(Device*, std::uint32_t* answer, std::uint64_t, std::uint64_t, std::uint64_t,
                                         std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)
{
    *answer = 0x00BAD000;
    platform::RaiseFault();
}

TEST_F(ToolAtAdapterOpen, FaultingDrawDispatchSubstitutionAndAnnouncementEntriesAreTheirOwnFailures)
{
    auto device = CreateDevice();
    Device& object = DeviceOf(*device);
    InstrumentationBridge& bridge = GetAdapter().Instrumentation();
    bridge.SetDrawHooks(&FaultingDrawHook, &FaultingSubstitution, 1, 1);
    bridge.SetDispatchHook(&FaultingDrawHook);
    bridge.SetKernelNotification(&FaultingNotify, 1, 1);
    bridge.SetHooked(true);

    std::uint32_t replacement = 0;
    EXPECT_NO_THROW(VANTO::CallDrawHook(bridge, object, 1, 2, 3));
    EXPECT_FALSE(bridge.DispatchHookEntry()(&object, 1, 2, 3));
    EXPECT_FALSE(VANTO::QueryInstrumentationKernel(bridge, object, 7, 0, 0, 0, 0, replacement));
    EXPECT_EQ(replacement, 0xFFFFFFFFu) << "the kernel is kept";
    EXPECT_NO_THROW(VANTO::NotifyKernelCallback(bridge, &object, VANTO::KernelNotification{}));

    bridge.SetDrawHooks(nullptr, nullptr, 0, 0);
    bridge.SetDispatchHook(nullptr);
    bridge.SetKernelNotification(nullptr, 0, 0);
    bridge.SetHooked(false);
    device->Destroy();
}

// Entry 1 does not depend on entry 0: a tool without the one still hears of the teardown.
TEST_F(ToolAtAdapterOpen, WithoutEntry0TheToolStillHearsOfTheTeardown)
{
    tool.Load();
    tool.LeaveOut(1u << tool::kCreateDevice);
    auto device = CreateDevice();
    device->Destroy();
    const vx::Records records = tool.Records();
    EXPECT_EQ(records.calls[tool::kCreateDevice], 0u);
    EXPECT_EQ(records.calls[tool::kDestroyDevice], 1u);
}

// Entries 2 and 4 only beside an entry 1; entry 3 stands alone.
TEST_F(ToolAtAdapterOpen, ATableWithoutEntry1GetsNoCallsOfEntries2And4)
{
    for (const bool withDestroy : {true, false}) {
        tool.Load();
        tool.LeaveOut(withDestroy ? 0 : 1u << tool::kDestroyDevice);
        ASSERT_EQ(runtime.Open(), VANTO::S_OK);
        const InstrumentationBridge& bridge = GetAdapter().Instrumentation();
        EXPECT_TRUE(bridge.Enabled());
        EXPECT_EQ(bridge.DestroyDeviceHook() != nullptr, withDestroy);
        EXPECT_EQ(bridge.KernelNotifyOperation() != nullptr, withDestroy);
        EXPECT_EQ(bridge.DrawHookEntry() != nullptr, withDestroy);
        EXPECT_EQ(bridge.DispatchHookEntry() != nullptr, withDestroy);
        EXPECT_NE(bridge.SubstitutionEntry(), nullptr);
        EXPECT_NE(bridge.HookEnable(), 0);
        EXPECT_NE(bridge.CallbackContext(), 0u);
        ASSERT_EQ(runtime.Close(), VANTO::S_OK);
    }
}

// An open-create-execute-destroy cycle with the tool present at the open in each way.
template <ToolAtOpen At>
class Cycle : public ToolBeforeOpen<At>, public SubmissionFixture {
protected:
    void Run()
    {
        Queue& queue = MakeQueue();
        VANTO::CommandListRyl9& list = Closed(1);
        Execute(queue, {&list});
        EXPECT_TRUE(DeviceErrors().empty());
    }
    // The device goes in the base's teardown: what the tool heard is read after it.
    void TearDown() override
    {
        SubmissionFixture::TearDown();
        if (At != ToolAtOpen::WithoutOpenEntry) {
            heard = this->tool.Records();
        }
    }
    void CheckNothingCalled()
    {
        EXPECT_FALSE(Adapter().Instrumentation().Enabled());
        EXPECT_TRUE(Adapter().Instrumentation().QueueFences().empty()) << "queues enter no fence";
    }
    vx::Records heard{};
};

class CycleHooked : public Cycle<ToolAtOpen::Loaded> {
protected:
    void TearDown() override
    {
        Cycle::TearDown();
        EXPECT_EQ(heard.calls[tool::kCreateDevice], 1u);
        EXPECT_EQ(heard.calls[tool::kSubmission], 1u);
        EXPECT_EQ(heard.calls[tool::kDestroyDevice], 1u);
        for (unsigned entry = 6; entry < tool::kToolEntryCount; ++entry) {
            EXPECT_EQ(heard.calls[entry], 0u) << entry;
        }
    }
};
TEST_F(CycleHooked, TheToolHearsOfTheDeviceAndTheExecution) { Run(); }

template <ToolAtOpen At>
class CycleUnhooked : public Cycle<At> {
protected:
    void TearDown() override
    {
        Cycle<At>::TearDown();
        for (unsigned entry = 0; entry < tool::kToolEntryCount; ++entry) {
            EXPECT_EQ(this->heard.calls[entry], 0u) << entry;
        }
    }
};
class CycleRefused : public CycleUnhooked<ToolAtOpen::Refusing> {};
class CycleWithoutOpenEntry : public CycleUnhooked<ToolAtOpen::WithoutOpenEntry> {};

TEST_F(CycleRefused, AnAnswerOf1LeavesTheBridgeUnhooked)
{
    Run();
    CheckNothingCalled();
    EXPECT_EQ(tool.Records().opens, 1u);
    EXPECT_EQ(Adapter().Instrumentation().ToolWord(), 0u) << "the word of a refusing tool is not kept";
    EXPECT_EQ(Adapter().Instrumentation().Active(), 0);

    // The callbacks of an unhooked bridge answer 1, even for a key in the map.
    const tool::DriverCallbacks& cb = *tool.Records().callbacks;
    {
        std::lock_guard lock(Adapter().Instrumentation().Mutex());
        Adapter().Instrumentation().QueueFences()[5] = {0, nullptr, 1, &Device()};
    }
    std::uint8_t byte = 0xAB;
    EXPECT_EQ(cb.isQueueFenceReached(&Device(), 5, 0, &byte), tool::kFailed);
    EXPECT_EQ(byte, 0xAB);
    constexpr unsigned kWait = platform::ddi::KernelCallback::pfnWaitForSynchronizationObjectFromCpuCb;
    const std::size_t waits = kernel.CallCount(kWait);
    EXPECT_EQ(cb.waitForQueueFence(&Device(), 5, 0), tool::kFailed);
    EXPECT_EQ(kernel.CallCount(kWait), waits);
    std::lock_guard lock(Adapter().Instrumentation().Mutex());
    Adapter().Instrumentation().QueueFences().clear();
}

TEST_F(CycleWithoutOpenEntry, AModuleWithoutOpenVexalLeavesTheBridgeUnhooked)
{
    Run();
    CheckNothingCalled();
}

}  // namespace

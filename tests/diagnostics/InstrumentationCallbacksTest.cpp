// The six callbacks the hooked tool calls, reached through the table the stand-in received in its open
// record: buffers from the device's pools, their statuses, and the queues' fences in the bridge's map.
#include "InstrumentationFixture.h"

#include "commands/SubmissionFixture.h"
#include "device/DeviceFixture.h"

#include "core/Exception.h"
#include "diagnostics/InstrumentationBridge.h"
#include "platform/ddi/SyncArgs.h"
#include "platform/kernel/StructuredException.h"
#include "resources/LayoutClient.h"
#include "resources/memory/BufferChunk.h"

#include <cstring>
#include <thread>

namespace {

using namespace test;
using VANTO::BufferChunk;
using VANTO::Device;
using VANTO::InstrumentationBridge;
using VANTO::InstrumentationQueueFence;
namespace tool = VANTO::vexal;
namespace ddi = platform::ddi;
namespace K = ddi::KernelCallback;
namespace C = ddi::CoreLayerCallback;

// The tool's base stands first so that it is built before SubmissionFixture.
class ToolCallbacks : public ToolBeforeOpen<ToolAtOpen::Loaded>, public SubmissionFixture {
protected:
    // A missing table is thrown as an error, which ends the test with a message instead of a read
    // through null.
    const tool::DriverCallbacks& Callbacks()
    {
        const tool::DriverCallbacks* callbacks = tool.Records().callbacks;
        if (callbacks == nullptr) {
            throw std::runtime_error("the tool has no callbacks");
        }
        return *callbacks;
    }
    InstrumentationBridge& Bridge() { return Adapter().Instrumentation(); }
    // The handle in a descriptor is the driver's chunk itself. It can be looked at between a
    // successful allocate and its free, which sets the handle to null.
    static const BufferChunk& ChunkOf(const tool::AllocationDescriptor& d)
    {
        return *static_cast<const BufferChunk*>(d.handle);
    }
    // The tool passes queue keys as 32 bits, so the identifier is cut down here and the bridge
    // widens it again.
    static std::uint32_t Key(const Queue& queue) { return static_cast<std::uint32_t>(queue.object->QueueId()); }

    // A monitored fence of the kernel driver entered under a key of the device, as a queue enters its own.
    void EnterFence(std::uint64_t key)
    {
        ddi::D3DDDICB_CREATESYNCHRONIZATIONOBJECT2 sync{};
        sync.Info.Type = ddi::kSyncObjectMonitoredFence;
        ASSERT_EQ(kmd.CreateSynchronizationObject(sync), VANTO::S_OK);
        // The map is shared with callbacks that may run on other threads, so even a test has to
        // hold the mutex while changing it.
        std::lock_guard lock(Bridge().Mutex());
        const void* cpu = sync.Info.MonitoredFence.FenceValueCPUVirtualAddress;
        const auto* value = static_cast<const volatile std::uint64_t*>(cpu);
        // The 1 is the value the next signal will use, the same start that a queue's own entry
        // has.
        Bridge().QueueFences()[key] = {sync.hSyncObject, value, 1, &Device()};
    }
    std::uint32_t Reached(std::uint32_t key, std::uint64_t value, std::uint8_t& byte)
    {
        return Callbacks().isQueueFenceReached(&Device(), key, value, &byte);
    }
};

TEST_F(ToolCallbacks, TheToolReceivesTheDeviceThatItsCallbacksTake)
{
    EXPECT_EQ(tool.Records().lastDevice[tool::kCreateDevice], &Device());
}

// Bit 47 of the kernel driver's address stands for bits 48-63: the address comes back canonical.
TEST_F(ToolCallbacks, ABufferTakesWholePagesFromTheAuxiliaryPoolAndReportsItsCanonicalAddress)
{
    constexpr std::uint64_t kHighHalf = 0xFFFF800000000000ull;
    // Both 16-byte address ranges are overwritten with a start and an end 4 GiB later, so
    // whichever range serves the allocation gives an address with bit 47 set.
    for (unsigned range : {0u, 1u}) {
        const std::uint64_t bounds[2] = {kHighHalf, kHighHalf + 0x100000000ull};
        std::memcpy(Adapter().Record().At(VANTO::RecordField::AddressRanges + 16 * range), bounds, sizeof bounds);
    }
    kernel.SetHandler(K::pfnMapGpuVirtualAddressCb, [&](const platform::runtime::CallbackCall& call) {
        auto& map = *call.Block<ddi::D3DDDI_MAPGPUVIRTUALADDRESS>();
        const VANTO::HRESULT hr = kmd.MapGpuVirtualAddress(map);
        // The fake driver's answer loses bits 48-63, so 0xFFFF800000000000 becomes
        // 0x0000800000000000 and the callback has to restore them.
        map.VirtualAddress &= 0x0000FFFFFFFFFFFFull;
        return hr;
    });
    const std::size_t live = kmd.Live().allocations;
    tool::AllocationDescriptor d{};
    ASSERT_EQ(Callbacks().allocateBuffer(&Device(), 1, &d), tool::kOk);
    ASSERT_NE(d.handle, nullptr);
    // The descriptor reports the size asked for, while the chunk behind it has been rounded up to
    // a whole page of 4096.
    EXPECT_EQ(d.size, 1u);
    EXPECT_EQ(ChunkOf(d).size, 4096u);
    // A shift result of exactly 1 proves two things at once: bit 47 is set and everything above it
    // is clear.
    EXPECT_EQ(ChunkOf(d).gpuAddress >> 47, 1u) << "the kernel driver's address, bits 48-63 clear";
    EXPECT_EQ(d.gpuAddress, ChunkOf(d).gpuAddress | 0xFFFF000000000000ull);
    EXPECT_EQ(d.cpuAddress, ChunkOf(d).cpuAddress);
    EXPECT_NE(d.cpuAddress, 0u);
    EXPECT_EQ(kmd.Live().allocations, live + 1);

    tool::AllocationDescriptor second{};
    // One byte over a page must take two pages, 8192 bytes.
    ASSERT_EQ(Callbacks().allocateBuffer(&Device(), 4097, &second), tool::kOk);
    EXPECT_EQ(ChunkOf(second).size, 8192u);
    EXPECT_EQ(second.size, 4097u);

    EXPECT_EQ(Callbacks().freeBuffer(&Device(), &d), tool::kOk);
    EXPECT_EQ(Callbacks().freeBuffer(&Device(), &second), tool::kOk);
    EXPECT_EQ(kmd.Live().allocations, live) << "both go back for good";
    EXPECT_EQ(Device().AuxiliaryPool().TrackedCount(), 0u);
}

TEST_F(ToolCallbacks, ACommandBufferTakes512BytesMoreFromTheKernelPoolWithItsAddressUnchanged)
{
    const std::size_t live = kmd.Live().allocations;
    const std::size_t freeBefore = Device().KernelPool().FreeCount();
    tool::AllocationDescriptor d{};
    ASSERT_EQ(Callbacks().allocateCommandBuffer(&Device(), 1, &d), tool::kOk);
    EXPECT_EQ(d.size, 1u);
    // 1 + 512 = 513 is a lower bound here, as the pool may hand out a larger chunk.
    EXPECT_GE(ChunkOf(d).size, 513u);
    EXPECT_EQ(d.gpuAddress, ChunkOf(d).gpuAddress);
    EXPECT_EQ(d.cpuAddress, ChunkOf(d).cpuAddress);
    EXPECT_NE(d.cpuAddress, 0u);
    EXPECT_EQ(Callbacks().freeCommandBuffer(&Device(), &d), tool::kOk);
    EXPECT_EQ(kmd.Live().allocations, live) << "released for good, not kept in the pool";
    // The pool's free list must not have grown; together with the allocation count this rules out
    // that the chunk was kept for reuse.
    EXPECT_EQ(Device().KernelPool().FreeCount(), freeBefore);
}

// Size and page rounding past 32 bits would ask the pool for a few bytes and report the whole size.
TEST_F(ToolCallbacks, StatusesOfBadArgumentsFailuresAndSizesThatDoNotFit)
{
    const tool::DriverCallbacks& cb = Callbacks();
    tool::AllocationDescriptor d{};
    EXPECT_EQ(cb.allocateBuffer(nullptr, 16, &d), tool::kBadArgument);
    EXPECT_EQ(cb.allocateBuffer(&Device(), 16, nullptr), tool::kBadArgument);
    EXPECT_EQ(cb.allocateCommandBuffer(nullptr, 16, &d), tool::kBadArgument);
    EXPECT_EQ(cb.allocateCommandBuffer(&Device(), 16, nullptr), tool::kBadArgument);
    EXPECT_EQ(cb.freeBuffer(nullptr, &d), tool::kBadArgument);
    EXPECT_EQ(cb.freeBuffer(&Device(), nullptr), tool::kBadArgument);
    EXPECT_EQ(cb.freeCommandBuffer(nullptr, &d), tool::kBadArgument);
    EXPECT_EQ(cb.freeCommandBuffer(&Device(), &d), tool::kBadArgument) << "a descriptor never filled";

    const std::size_t live = kmd.Live().allocations;
    // 0xFFFFF001 + 0xFFF is 2^32, which is 0 in 32 bits. Below, 0xFFFFFE00 + 512 gives 0 the same
    // way. Both must be refused before anything is allocated.
    EXPECT_EQ(cb.allocateBuffer(&Device(), 0xFFFFF001u, &d), tool::kNoMemory);
    EXPECT_EQ(cb.allocateCommandBuffer(&Device(), 0xFFFFFE00u, &d), tool::kNoMemory);
    EXPECT_EQ(d.handle, nullptr);
    EXPECT_EQ(kmd.Live().allocations, live);

    // The runtime refuses the allocation: the copy goes again (the sanitizer build sees no leak).
    core.AnswerOnce(C::Allocate, VANTO::E_OUTOFMEMORY);
    EXPECT_EQ(cb.allocateBuffer(&Device(), 64, &d), tool::kNoMemory);
    // The scripted refusal serves one call, so it is armed again for the other kind.
    core.AnswerOnce(C::Allocate, VANTO::E_OUTOFMEMORY);
    EXPECT_EQ(cb.allocateCommandBuffer(&Device(), 64, &d), tool::kNoMemory);
    EXPECT_EQ(d.handle, nullptr);
    EXPECT_EQ(kmd.Live().allocations, live);
}

// A freed descriptor loses its handle, so a second free finds nothing to release; a free through the
// other kind's callback is refused and releases nothing.
TEST_F(ToolCallbacks, EachDescriptorIsFreedOnceAndOnlyByItsOwnKind)
{
    const tool::DriverCallbacks& cb = Callbacks();
    const std::size_t live = kmd.Live().allocations;
    const std::size_t kernelFree = Device().KernelPool().FreeCount();
    tool::AllocationDescriptor buffer{};
    tool::AllocationDescriptor commands{};
    ASSERT_EQ(cb.allocateBuffer(&Device(), 64, &buffer), tool::kOk);
    ASSERT_EQ(cb.allocateCommandBuffer(&Device(), 64, &commands), tool::kOk);
    // Taken while both are held, to show afterwards that the wrong frees released nothing.
    const std::size_t held = kmd.Live().allocations;

    EXPECT_EQ(cb.freeCommandBuffer(&Device(), &buffer), tool::kBadArgument);
    EXPECT_EQ(cb.freeBuffer(&Device(), &commands), tool::kBadArgument);
    // The handles must survive the refusals, or the proper frees below would have nothing to
    // release.
    EXPECT_NE(buffer.handle, nullptr);
    EXPECT_NE(commands.handle, nullptr);
    EXPECT_EQ(kmd.Live().allocations, held) << "nothing released by the wrong free";
    EXPECT_EQ(Device().KernelPool().FreeCount(), kernelFree);

    EXPECT_EQ(cb.freeBuffer(&Device(), &buffer), tool::kOk);
    EXPECT_EQ(cb.freeCommandBuffer(&Device(), &commands), tool::kOk);
    EXPECT_EQ(buffer.handle, nullptr);
    EXPECT_EQ(commands.handle, nullptr);
    EXPECT_EQ(cb.freeBuffer(&Device(), &buffer), tool::kBadArgument) << "the second free";
    EXPECT_EQ(cb.freeCommandBuffer(&Device(), &commands), tool::kBadArgument) << "the second free";
    EXPECT_EQ(kmd.Live().allocations, live);
}

// A layout library whose every operation faults, as the base client does; its destroy does the real
// library's work first, so that nothing of the library's leaks.
class FaultingLayoutClient final : public VANTO::LayoutClient {
public:
    // The real client is borrowed and has to outlive this object.
    explicit FaultingLayoutClient(VANTO::LayoutClient* library) : library_(library) {}
    void DestroyLayout(VANTO::ResourceInfo* layout) override
    {
        library_->DestroyLayout(layout);
        platform::RaiseFault();
    }

private:
    VANTO::LayoutClient* library_;
};

// A layout library that faults while a buffer goes back loses its layout object; the buffer is
// released all the same and the descriptor is done with.
TEST_F(ToolCallbacks, AReleaseWhoseLayoutLibraryFaultsStillGivesTheBufferBack)
{
    const std::size_t live = kmd.Live().allocations;
    tool::AllocationDescriptor buffer{};
    tool::AllocationDescriptor commands{};
    ASSERT_EQ(Callbacks().allocateBuffer(&Device(), 64, &buffer), tool::kOk);
    ASSERT_EQ(Callbacks().allocateCommandBuffer(&Device(), 64, &commands), tool::kOk);
    VANTO::LayoutClient* library = Device().GetLayoutClient();
    FaultingLayoutClient faulting(library);
    // Swapped in after both allocations, so their layouts were made by the real library and the
    // fault is met on release alone.
    Device().SetLayoutClient(&faulting);
    EXPECT_EQ(Callbacks().freeBuffer(&Device(), &buffer), tool::kOk);
    EXPECT_EQ(Callbacks().freeCommandBuffer(&Device(), &commands), tool::kOk);
    // The faulting client is a local, so the device must have the real one back before the test
    // ends and its teardown uses the client.
    Device().SetLayoutClient(library);
    EXPECT_EQ(buffer.handle, nullptr);
    EXPECT_EQ(commands.handle, nullptr);
    EXPECT_EQ(kmd.Live().allocations, live);
}

TEST_F(ToolCallbacks, TheToolsQueueKeysAreSignExtended)
{
    // The entry has all 64 bits set. The tool's 32-bit 0xFFFFFFFF finds it just when the key is
    // widened with its sign; filled with zeros it would be another key.
    EnterFence(0xFFFFFFFFFFFFFFFFull);
    std::uint8_t byte = 0xAB;
    EXPECT_EQ(Reached(0xFFFFFFFFu, 0, byte), tool::kOk);
    EXPECT_EQ(byte, 1);
    EXPECT_EQ(Callbacks().waitForQueueFence(&Device(), 0xFFFFFFFFu, 0), tool::kOk);
    // The two keys on either side of the sign bit: 0x7FFFFFFF is unchanged, and 0x80000000 gains
    // 32 upper ones.
    EXPECT_EQ(InstrumentationBridge::QueueKey(0x7FFFFFFFu), 0x7FFFFFFFull);
    EXPECT_EQ(InstrumentationBridge::QueueKey(0x80000000u), 0xFFFFFFFF80000000ull);
}

// The execution signals the queue's fence with the value entry 5 heard, which then grows by 1.
TEST_F(ToolCallbacks, AnExecutionSignalsTheFenceTheToolWasToldOf)
{
    Queue& queue = MakeQueue();
    VANTO::CommandListRyl9& list = Closed(1);
    InstrumentationQueueFence fence;
    // The entry is copied out, so the copy does not follow the map. It is fetched again after each
    // execution to see the new value.
    ASSERT_TRUE(Bridge().FindQueueFence(queue.object->QueueId(), fence));
    EXPECT_EQ(fence.value, 1u);
    EXPECT_EQ(fence.device, &Device());
    std::size_t signalsWithEntry = 0;
    for (std::uint64_t value : {1u, 2u}) {
        const std::size_t signals = kernel.CallCount(K::pfnSignalSynchronizationObjectFromGpu2Cb);
        Execute(queue, {&list});
        // Counts all signals of one execution. The last round's number is the baseline for the run
        // without an entry at the end.
        signalsWithEntry = kernel.CallCount(K::pfnSignalSynchronizationObjectFromGpu2Cb) - signals;
        const vx::Records heard = tool.Records();
        EXPECT_EQ(heard.lastQueueKey, queue.object->QueueId());
        EXPECT_EQ(heard.lastNextFenceValue, value);
        EXPECT_EQ(heard.lastListCount, 1u);
        EXPECT_EQ(heard.lastDevice[tool::kSubmission], &Device());
        EXPECT_EQ(kmd.FenceValue(fence.handle), value);
        ASSERT_TRUE(Bridge().FindQueueFence(queue.object->QueueId(), fence));
        // In the first round the tool hears 1, the fence reaches 1 and the entry moves to 2; the
        // second round does the same one higher.
        EXPECT_EQ(fence.value, value + 1);
    }
    std::uint8_t byte = 0;
    EXPECT_EQ(Reached(Key(queue), 2, byte), tool::kOk);
    EXPECT_EQ(byte, 1) << "a fence exactly at the value counts as reached";
    EXPECT_EQ(Reached(Key(queue), 3, byte), tool::kOk);
    EXPECT_EQ(byte, 0);

    // Without an entry the tool hears of value 1 and nothing more is signalled.
    {
        std::lock_guard lock(Bridge().Mutex());
        Bridge().QueueFences().erase(queue.object->QueueId());
    }
    // With its entry erased the queue can no longer find this fence, so the test destroys it
    // through the handle it copied earlier.
    const ddi::D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT destroy{fence.handle};
    EXPECT_EQ(kmd.DestroySynchronizationObject(destroy), VANTO::S_OK);
    const std::size_t signals = kernel.CallCount(K::pfnSignalSynchronizationObjectFromGpu2Cb);
    Execute(queue, {&list});
    EXPECT_EQ(tool.Records().lastNextFenceValue, 1u);
    // One signal fewer than before: the missing one is the signal for the tool's fence, and the
    // queue's others still go out.
    EXPECT_EQ(kernel.CallCount(K::pfnSignalSynchronizationObjectFromGpu2Cb) - signals, signalsWithEntry - 1);
    EXPECT_TRUE(DeviceErrors().empty());
}

TEST_F(ToolCallbacks, AnUnknownKeyIsStatus1AndLeavesTheByte)
{
    std::uint8_t byte = 0xAB;
    EXPECT_EQ(Reached(77, 0, byte), tool::kFailed);
    EXPECT_EQ(byte, 0xAB);
    const std::size_t waits = kernel.CallCount(K::pfnWaitForSynchronizationObjectFromCpuCb);
    EXPECT_EQ(Callbacks().waitForQueueFence(&Device(), 77, 0), tool::kFailed);
    // An unknown key is answered from the map alone, without a wait reaching the runtime.
    EXPECT_EQ(kernel.CallCount(K::pfnWaitForSynchronizationObjectFromCpuCb), waits);
    // Key 77 is unknown here too, so getting the bad-argument status shows that the null device is
    // judged first.
    EXPECT_EQ(Callbacks().waitForQueueFence(nullptr, 77, 0), tool::kBadArgument);
    EXPECT_EQ(Callbacks().isQueueFenceReached(&Device(), 77, 0, nullptr), tool::kBadArgument);
}

// The wait names the entry's object and the value; a wait the runtime refuses is not reported as done.
TEST_F(ToolCallbacks, TheWaitPassesOneObjectAndItsValueAndARefusalIsStatus1)
{
    Queue& queue = MakeQueue();
    InstrumentationQueueFence fence;
    ASSERT_TRUE(Bridge().FindQueueFence(queue.object->QueueId(), fence));
    // Flags start at 1 and the event starts non-null, so the zero and null expected later must
    // have come from the driver's call.
    struct Seen {
        std::uint32_t count = 0, handle = 0, flags = 1;
        std::uint64_t value = 0;
        const void* event = nullptr;
    } seen{0, 0, 1, 0, &fence};
    kernel.SetHandler(K::pfnWaitForSynchronizationObjectFromCpuCb, [&](const platform::runtime::CallbackCall& call) {
        const auto& wait = *call.Block<ddi::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU>();
        // The array elements are copied while the call is running, because the arrays they point
        // into need not outlive it.
        seen = Seen{wait.ObjectCount, wait.ObjectHandleArray[0], wait.Flags, wait.FenceValueArray[0], wait.hAsyncEvent};
        return VANTO::S_OK;
    });
    // The value needs more than 32 bits; cut down, it would arrive as 1.
    EXPECT_EQ(Callbacks().waitForQueueFence(&Device(), Key(queue), 0x500000001ull), tool::kOk);
    EXPECT_EQ(seen.count, 1u);
    EXPECT_EQ(seen.handle, fence.handle);
    EXPECT_EQ(seen.value, 0x500000001ull);
    EXPECT_EQ(seen.event, nullptr);
    EXPECT_EQ(seen.flags, 0u);

    kernel.AnswerOnce(K::pfnWaitForSynchronizationObjectFromCpuCb, VANTO::E_FAIL);
    EXPECT_EQ(Callbacks().waitForQueueFence(&Device(), Key(queue), 1), tool::kFailed);
}

// The tool calls on any thread: allocations, releases and fence tests beside executions.
TEST_F(ToolCallbacks, CallbacksOnSeveralThreadsBesideExecutions)
{
    Queue& queue = MakeQueue();
    VANTO::CommandListRyl9& list = Closed(1);
    const std::size_t live = kmd.Live().allocations;
    const tool::DriverCallbacks& cb = Callbacks();
    // Worker threads count their failures, and the main thread checks the total once they have
    // been joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                tool::AllocationDescriptor d{};
                // Neighbouring threads start with different kinds and each alternates, so both
                // pools are used at the same time.
                const bool commands = (i + t) % 2 != 0;
                if ((commands ? cb.allocateCommandBuffer : cb.allocateBuffer)(&Device(), 100 + i, &d) != tool::kOk ||
                    (commands ? cb.freeCommandBuffer : cb.freeBuffer)(&Device(), &d) != tool::kOk) {
                    ++failures;
                }
                std::uint8_t byte = 0;
                // Value 0 counts as reached however many executions have finished, so this test
                // does not depend on how the threads interleave.
                if (cb.isQueueFenceReached(&Device(), Key(queue), 0, &byte) != tool::kOk || byte != 1) {
                    ++failures;
                }
            }
        });
    }
    // The executions raise the fence from 1 to 20, which is why the last check asks for 20.
    for (int i = 0; i < 20; ++i) {
        Execute(queue, {&list});
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(kmd.Live().allocations, live);
    std::uint8_t byte = 0;
    EXPECT_EQ(Reached(Key(queue), 20, byte), tool::kOk);
    EXPECT_EQ(byte, 1);
}

// Two devices on one hooked adapter, two queues each: the first device's teardown leaves the second's
// fences, on which the tool still waits.
class TwoDevices : public DeviceFixture {
protected:
    struct Queue {
        void* memory[3] = {};
        VANTO::CommandQueue* object = nullptr;
    };
    VexalTool tool;
};

TEST_F(TwoDevices, TheFirstDevicesTeardownLeavesTheSecondDevicesFences)
{
    // Loaded before the first device, so the bridge is in use when the queues enter their fences.
    tool.Load();
    auto first = CreateDevice();
    auto second = CreateDevice();
    Queue queues[4];
    for (int i = 0; i < 4; ++i) {
        // Queues 0 and 1 belong to the first device, 2 and 3 to the second. Each adds one entry to
        // the map that both devices share.
        queues[i].object = VANTO::CreateCommandQueueObject(DeviceOf(i < 2 ? *first : *second), 1, queues[i].memory,
                                                           nullptr, 0);
    }
    InstrumentationBridge& bridge = GetAdapter().Instrumentation();
    EXPECT_EQ(bridge.QueueFences().size(), 4u);
    const tool::DriverCallbacks& cb = *tool.Records().callbacks;
    VANTO::DestroyCommandQueueObject(queues[0].object);
    VANTO::DestroyCommandQueueObject(queues[1].object);
    first->Destroy();
    // Two entries are left, the second device's. If the teardown cleared the whole map, the waits
    // below would fail with an unknown key.
    EXPECT_EQ(bridge.QueueFences().size(), 2u);
    Device* other = &DeviceOf(*second);
    for (int i = 2; i < 4; ++i) {
        const auto key = static_cast<std::uint32_t>(queues[i].object->QueueId());
        // The odd starting value shows that the callback really wrote the 1.
        std::uint8_t byte = 0xAB;
        EXPECT_EQ(cb.waitForQueueFence(other, key, 0), tool::kOk) << i;
        EXPECT_EQ(cb.isQueueFenceReached(other, key, 0, &byte), tool::kOk) << i;
        EXPECT_EQ(byte, 1) << i;
    }
    VANTO::DestroyCommandQueueObject(queues[2].object);
    VANTO::DestroyCommandQueueObject(queues[3].object);
    EXPECT_TRUE(bridge.QueueFences().empty());
    second->Destroy();
    // Each fence was destroyed with its queue or device, so the fake driver holds none.
    EXPECT_EQ(host.kmd.Live().syncObjects, 0u);
}

}  // namespace

// Lists of one device recording blit work and closing on several threads at once: they share the
// device's kernel-code chunks and hand their tracked resources to the device's tracking objects.
#include "SurfaceOperationsFixture.h"

#include "entry/device/Device.h"
#include "platform/ddi/ChildArgs.h"

#include <cstring>
#include <thread>

namespace {

using namespace VANTO;
namespace pd = platform::ddi;
namespace sh = platform::ddi::shape;

// Eight threads of 30 rounds make 240 invocations over only three kernel ids, so nearly every
// request meets a chunk that another round or thread has already asked for.
constexpr unsigned kThreads = 8;
constexpr unsigned kRounds = 30;
constexpr std::uint32_t kFirstKernel = 100;
constexpr std::uint32_t kKernels = 3;

// One instance per thread lets the encoder append without a lock, so the test adds no
// synchronisation of its own between the lists.
thread_local std::vector<std::pair<std::uint32_t, std::uint64_t>> seenKernels;

// The raster-mode field carries the kernel id the size function names.
std::uint32_t KernelSize(const AuxResolveDescription& op, CopySpaceBlock& block)
{
    // The encoder clears exactly these eight bytes, so the two numbers must change together.
    block.stateCommandBytes = 8;
    block.kernelId = op.rasterModeIndex;
    // The size must not be zero, because a block with no kernel code takes no chunk from the
    // device's cache.
    block.kernelCodeBytes = 256;
    return 1;
}

std::uint32_t KernelEncode(const AuxResolveDescription&, const BlitMemory& memory, LayoutClient&)
{
    std::memset(memory.commandPieces[0], 0, 8);
    seenKernels.emplace_back(memory.kernelId, memory.kernelCode.address);
    return 1;
}

class BlitThreads : public test::SurfaceOperations {
protected:
    // Caller-owned storage for one list and what it records with. The handles are raw pointers
    // into these arrays, so an instance must stay where it is from Make until Destroy.
    struct Objects {
        alignas(16) std::array<std::uint8_t, 1280> allocator{};
        alignas(16) std::array<std::uint8_t, 1280> recorder{};
        alignas(16) std::array<std::uint8_t, 4096> list{};
        int runtimeList = 0;
        pd::D3D12DDI_HCOMMANDLIST Handle() { return {list.data()}; }
        // The first word of the list's storage leads to the object through a second pointer, hence
        // the double dereference; it is valid only once Make has created the list.
        CommandListRyl9& Object() { return **reinterpret_cast<CommandListRyl9**>(list.data()); }
    };

    template <typename Shape, typename... A>
    auto Core(unsigned slot, A... args)
    {
        // The cast is unchecked: Shape has to be the signature that belongs to the slot number.
        return reinterpret_cast<pd::Pfn<Shape>>(deviceCore.at(slot))(DeviceHandle(), args...);
    }
    void Make(Objects& o)
    {
        const pd::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{test::kDirect, 1};
        const pd::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{test::kDirect, 1};
        const pd::D3D12DDI_HCOMMANDALLOCATOR allocator{o.allocator.data()};
        ASSERT_EQ(Core<sh::CreateCommandAllocator>(30, &allocatorArgs, allocator), S_OK);
        ASSERT_EQ(Core<sh::CreateCommandRecorder>(93, &recorderArgs, pd::D3D12DDI_HCOMMANDRECORDER{o.recorder.data()}),
                  S_OK);
        // The recorder gets its allocator before the reset below names that recorder for the list.
        Core<sh::CommandRecorderSetCommandPoolAsTarget>(95, pd::D3D12DDI_HCOMMANDRECORDER{o.recorder.data()},
                                                        pd::D3D12DDI_HCOMMANDALLOCATOR{o.allocator.data()});
        const pd::D3D12DDIARG_CREATECOMMANDLIST listArgs{0, test::kDirect, {o.allocator.data()}, {nullptr}, 1};
        ASSERT_EQ(Core<sh::CreateCommandList>(37, &listArgs, o.Handle(), pd::D3D12DDI_HRTCOMMANDLIST{&o.runtimeList}),
                  S_OK);
        const pd::D3D12DDIARG_RESETCOMMANDLIST reset{{o.recorder.data()}, {nullptr}, 0, 0, 0};
        Slot<sh::ResetCommandList>(direct, 1)(o.Handle(), &reset);
    }
    // Takes down in the reverse order of Make, the list before the recorder and allocator it was
    // made with.
    void Destroy(Objects& o)
    {
        Core<sh::DestroyCommandList>(38, o.Handle());
        Core<sh::DestroyCommandRecorder>(94, pd::D3D12DDI_HCOMMANDRECORDER{o.recorder.data()});
        Core<sh::DestroyCommandAllocator>(31, pd::D3D12DDI_HCOMMANDALLOCATOR{o.allocator.data()});
    }
};

TEST_F(BlitThreads, ListsOnEightThreadsShareTheKernelChunksAndHandOverTheirResources)
{
    TestResource& depth = Shaped(DepthTarget(), kAuxHierarchicalDepth);   // makes the device-core table too
    Device().Tracking().trackingBytes[1] = 1;
    // Sized once and never grown, since handles and thread references point into the elements.
    std::vector<Objects> objects(kThreads);
    for (Objects& o : objects) {
        Make(o);
    }
    ASSERT_TRUE(ListReports().empty());
    const std::size_t kernels = Device().AuxiliaryBuffers().Size();
    const AuxResolvePair pair{&KernelSize, &KernelEncode};
    std::vector<std::vector<std::pair<std::uint32_t, std::uint64_t>>> seen(kThreads);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing it; each thread touches
        // only its own elements of objects and seen.
        threads.emplace_back([&, t] {
            CommandListRyl9& list = objects[t].Object();
            for (unsigned round = 0; round < kRounds; ++round) {
                AuxResolveDescription op;
                // Staggers the ids: thread 1 asks for 101, 102, 100, 101 and so on, while threads
                // 0, 3 and 6 all start with 100 and compete for its first use.
                op.rasterModeIndex = kFirstKernel + (round + t) % kKernels;
                InvokeBlit(list, op, pair, {.dispatchWidth = 2});
            }
            // From the vertex-buffer state: tracked, and no hierarchical-depth work.
            Barriers(list, {Transition(&depth, 0x1, 0)});
            Close(list);
            // Copied out here because the thread's own instance is destroyed when the thread ends.
            seen[t] = seenKernels;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(ListReports().empty());
    // Growth by exactly three shows that simultaneous first requests for an id did not each add a
    // chunk.
    EXPECT_EQ(Device().AuxiliaryBuffers().Size(), kernels + kKernels);
    for (const auto& each : seen) {
        ASSERT_EQ(each.size(), kRounds);
        for (const auto& [id, address] : each) {
            EXPECT_EQ(address, Device().AuxiliaryBuffers().Get(id, 0).gpuAddress);
            EXPECT_NE(address, 0u);
        }
    }
    // One entry for each closed list, so no handover was lost among the concurrent closes.
    EXPECT_EQ(Device().Tracking().trackers[1].Taken().size(), kThreads);
    EXPECT_TRUE(pairs->hiz.empty() && pairs->aux.empty());
    for (Objects& o : objects) {
        Destroy(o);
    }
}

}  // namespace

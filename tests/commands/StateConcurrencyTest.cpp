// Lists on several threads share one root signature, its compiler, two descriptor heaps, a render
// target and a pipeline state: each records its own packets and reports nothing.
#include "StateFixture.h"

#include "resources/views/SurfaceState.h"

#include <thread>

namespace {

using namespace VANTO;
namespace sh = platform::ddi::shape;
namespace pd = platform::ddi;

class StateConcurrency : public test::StateFixture {};

// Everything shared is built before the first thread starts, because the fixture's helpers append
// to its containers. After that each thread records only into its own list, and results are read
// once all have joined.
TEST_F(StateConcurrency, EightListsRecordStateFromSharedObjectsAtOnce)
{
    constexpr unsigned kThreads = 8;
    constexpr unsigned kRounds = 40;
    const pd::D3D12DDI_DESCRIPTOR_RANGE_1_1 range[] = {{pd::DescriptorRangeType::Srv, 4, 0, 0, 0, 0}};
    RootSignatureHandle& rs = RootSignatureOf({test::ConstantsParameter(4), test::TableParameter(range, 1, 1)});
    const std::array heapsA{ResourceHeap().Handle(), Heap(1, 8, pd::kDescriptorHeapFlagShaderVisible).Handle()};
    // Only the resource heap differs from heapsA, so alternating the two pairs changes a heap in
    // every round.
    const std::array heapsB{ResourceHeap().Handle(), heapsA[1]};
    PipelineState& pipeline = StagePipeline(0x1F);
    std::array<std::byte, kRenderTargetRecordBytes> target{};
    {
        RenderTargetDescriptor d{};
        InitNullSurfaceState(d.state);
        std::memcpy(target.data(), &d, target.size());
    }
    const pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE targets[] = {InHeap(pd::DescriptorHeapType::Rtv, target)};

    std::vector<std::unique_ptr<CommandAllocator>> allocators;
    std::vector<std::unique_ptr<CommandRecorder>> recorders;
    // Sized up front so the arrays never move: each list is created from the address of its array,
    // whose first word names the recorder.
    std::vector<std::array<void*, 3>> recorderMemory(kThreads);
    for (unsigned t = 0; t < kThreads; ++t) {
        allocators.push_back(std::make_unique<CommandAllocator>(&device, test::kDirect));
        recorders.push_back(std::make_unique<CommandRecorder>(&device, test::kDirect, 0, allocators.back().get()));
        recorderMemory[t][0] = recorders.back().get();
    }
    std::vector<CommandListRyl9*> lists;
    for (unsigned t = 0; t < kThreads; ++t) {
        // One entry is appended here and to runtimeLists for each t, so the same index leads to
        // the same list throughout.
        auto& memory = listMemory.emplace_back();
        runtimeLists.emplace_back();
        lists.push_back(CreateCommandListState(Device(), 0, memory.data(), RuntimeHandle(t), {recorderMemory[t].data()},
                                               test::kDirect, t, 0, 0));
    }
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it. The rest is captured by reference,
        // which holds because the threads are joined before those locals end.
        threads.emplace_back([&, t] {
            CommandListRyl9& list = *lists[t];
            list.SwitchPipelineMode(PipelineMode::ThreeD);
            Bind(list, pipeline);
            for (unsigned round = 0; round < kRounds; ++round) {
                const auto& heaps = round % 2 == 0 ? heapsA : heapsB;
                Entry<sh::SetDescriptorHeaps>(30)(Handle(t), 2, heaps.data());
                Entry<sh::SetRootSignature>(32)(Handle(t), rs.Handle());
                // t % 4 stays within the four constants that parameter 0 declares.
                Entry<sh::SetRoot32BitConstant>(36)(Handle(t), 0, round, t % 4);
                Entry<sh::SetRootDescriptorTable>(34)(Handle(t), 1, {0x1000u * (round + 1)});
                const pd::D3D12DDI_VIEWPORT viewport{0, 0, 64.0f + round, 32, 0, 1};
                Entry<sh::RsSetViewports>(25)(Handle(t), 1, &viewport);
                Entry<sh::OmSetRenderTargets>(48)(Handle(t), 1, targets, 0, nullptr);
                // DrawFlush emits constant packets only while this is nonzero, and clears it.
                // Setting it again gives one flush per round, whatever the calls above left in it.
                list.State().constantsDirty = 1;
                DrawFlush(list, pipeline);
            }
            list.Close();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(ListReports().empty());
    for (CommandListRyl9* list : lists) {
        const test::DecodedStream stream = Decode(*list);
        // One flush per round gives exactly 40 packets. The base address count is a lower bound of
        // 41: 40 heap changes and the switch to the 3D mode.
        EXPECT_EQ(All(stream, "VsConstants").size(), kRounds);
        EXPECT_GE(All(stream, "StateBaseAddress").size(), kRounds + 1) << "every heap change, and the mode's";
    }
    for (auto& memory : listMemory) {
        // The lists are destroyed here, while the recorders and allocators they were created with
        // still exist; those are locals and end with this body. listMemory outlives it, so the
        // pointer to the destroyed list is cleared.
        DestroyCommandListState(static_cast<CommandListRyl9*>(memory[0]));
        memory[0] = nullptr;
    }
}

}  // namespace

// What the fake kernel driver does with a submission: it walks the batch when it is made and keeps
// what ran (unless a benchmark switched the walk off), refuses a batch whose length does not end its
// first run, and in deferred completion keeps the submissions' signals until the test completes them.
#include "platform/runtime/ApplicationFence.h"
#include "platform/runtime/FakeKernelDriver.h"

#include "core/Core.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace {

using namespace platform::runtime;
namespace ddi = platform::ddi;
namespace K = ddi::KernelCallback;
using Dwords = std::vector<std::uint32_t>;
using Names = std::vector<std::string_view>;

ddi::HANDLE const kDevice = reinterpret_cast<ddi::HANDLE>(0xDE0);

const Dwords kRegisterWrite{0x11000001, 0x2400, 7};
const Dwords kFlush{0x7A000004, 0x00101021, 0, 0, 0, 0};
constexpr std::uint32_t kBatchEnd = 0x05000000;

class FakeKernelSubmissions : public testing::Test {
protected:
    void SetUp() override
    {
        kmd.Attach(kernel, core);
        ddi::D3DDDICB_CREATECONTEXTVIRTUAL create{};
        ASSERT_EQ(Kernel<K::pfnCreateContextVirtualCb>(create), VANTO::S_OK);
        context = create.hContext;
        ddi::D3DDDICB_CREATEHWQUEUE queue{};
        queue.hHwContext = context;
        ASSERT_EQ(Kernel<K::pfnCreateHwQueueCb>(queue), VANTO::S_OK);
        hwQueue = queue.hHwQueue;
        progress = static_cast<const std::uint64_t*>(queue.HwQueueProgressFenceCPUVirtualAddress);
    }

    template <unsigned Position, typename Block>
    ddi::HRESULT Kernel(Block& block)
    {
        return ddi::CallbackAt<Position>(*kernel.Table())(kDevice, &block);
    }

    std::uint64_t Chunk()
    {
        const std::uint64_t address = kmd.MapAllocation(kmd.CreateAllocation(4096));
        chunks.push_back(address);
        return address;
    }
    void Put(std::uint64_t address, const Dwords& dwords) { kmd.WriteGpu(address, dwords.data(), dwords.size() * 4); }

    // To the context, or to the hardware queue with the next progress value.
    ddi::HRESULT Submit(bool toHwQueue, std::uint64_t address, std::uint32_t length)
    {
        if (toHwQueue) {
            ddi::D3DDDICB_SUBMITCOMMANDTOHWQUEUE submit{};
            submit.hHwQueue = hwQueue;
            submit.HwQueueProgressFenceId = ++progressValue;
            submit.CommandBuffer = address;
            submit.CommandLength = length;
            return Kernel<K::pfnSubmitCommandToHwQueueCb>(submit);
        }
        ddi::D3DDDICB_SUBMITCOMMAND submit{};
        submit.Commands = address;
        submit.CommandLength = length;
        submit.BroadcastContextCount = 1;
        submit.BroadcastContext[0] = context;
        return Kernel<K::pfnSubmitCommandCb>(submit);
    }

    KernelCallbackTable kernel;
    CoreLayerCallbackTable core;
    FakeKernelDriver kmd;
    ddi::D3DKMT_HANDLE context = 0;
    ddi::D3DKMT_HANDLE hwQueue = 0;
    const std::uint64_t* progress = nullptr;
    std::uint64_t progressValue = 0;
    std::vector<std::uint64_t> chunks;
};

TEST_F(FakeKernelSubmissions, ALengthMustEndTheFirstRunAtItsChainOrBatchEnd)
{
    // a: a register write and the 12 bytes of a batch end; b: a register write chained to c, whose
    // flush ends the batch.
    const std::uint64_t a = Chunk();
    Put(a, kRegisterWrite);
    Put(a + 12, {kBatchEnd, 0, 0});
    const std::uint64_t b = Chunk();
    const std::uint64_t c = Chunk();
    Put(b, kRegisterWrite);
    Put(b + 12, {0x18800101, static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(c >> 32) & 0xFFFF});
    Put(c, kFlush);
    Put(c + 24, {kBatchEnd});
    const std::uint64_t unknown = Chunk();
    Put(unknown, {0xDEADBEEF});

    struct Case {
        std::uint64_t address;
        std::uint32_t length;
        bool accepted;
        const char* why;   // in the refusal
    };
    const Case cases[] = {
        {a, 16, true, ""},                 // to the batch end's own dword
        {a, 24, true, ""},                 // its 12 bytes
        {a, 12, false, "its first run ends with the BatchEnd packet"},
        {a, 20, false, "its first run ends with the BatchEnd packet"},
        {a, 28, false, "its first run ends with the BatchEnd packet"},
        {b, 24, true, ""},                 // the chain ends the first run
        {b, 36, false, "its first run ends with the BatchStart packet"},
        {unknown, 4, false, "unknown packet header 0xdeadbeef"},
    };
    std::uint64_t completed = 0;
    for (bool toHwQueue : {false, true}) {
        for (const Case& c : cases) {
            const std::size_t before = kmd.Submissions().size();
            EXPECT_EQ(Submit(toHwQueue, c.address, c.length), c.accepted ? VANTO::S_OK : VANTO::E_INVALIDARG)
                << c.length << (toHwQueue ? " to the hardware queue" : " to the context");
            const std::vector<std::string> errors = kmd.TakeSubmissionErrors();
            EXPECT_EQ(kmd.Submissions().size(), before + (c.accepted ? 1 : 0));
            if (c.accepted) {
                EXPECT_TRUE(errors.empty());
                completed = toHwQueue ? progressValue : completed;
            } else {
                ASSERT_EQ(errors.size(), 1u);
                EXPECT_NE(errors[0].find(c.why), std::string::npos) << errors[0];
                EXPECT_NE(errors[0].find("submission of " + std::to_string(c.length) + " bytes"), std::string::npos)
                    << errors[0];
            }
        }
    }
    EXPECT_EQ(*progress, completed) << "a refused submission completes nothing";
}

// The walk is taken when the batch is submitted: what the GPU ran does not change when the memory does.
TEST_F(FakeKernelSubmissions, TheWalkIsWhatRanWhenSubmitted)
{
    const std::uint64_t a = Chunk();
    Put(a, kRegisterWrite);
    Put(a + 12, {0, kBatchEnd});
    ASSERT_EQ(Submit(false, a, 20), VANTO::S_OK);
    Put(a, kFlush);
    Put(a + 24, {kBatchEnd});
    const Submission submitted = kmd.Submissions().back();
    EXPECT_EQ(submitted.walk.Names(), (Names{"RegisterWrite", "BatchEnd"}));
    EXPECT_EQ(submitted.walk.noOpDwords, 1u);
    ASSERT_EQ(submitted.walk.runs.size(), 1u);
    EXPECT_EQ(submitted.walk.runs[0].address, a);
    EXPECT_EQ(submitted.walk.runs[0].dwords, (Dwords{0x11000001, 0x2400, 7, 0, kBatchEnd}));
}

// Benchmarks that time the driver alone switch the walk off: submissions are then kept unwalked, even
// one the walk would refuse, and still complete; switched on again, the walk judges the next one.
TEST_F(FakeKernelSubmissions, WithTheWalkOffSubmissionsAreKeptUnwalked)
{
    const std::uint64_t a = Chunk();
    Put(a, {0xDEADBEEF});
    kmd.SetSubmissionWalk(false);
    for (bool toHwQueue : {false, true}) {
        ASSERT_EQ(Submit(toHwQueue, a, 4), VANTO::S_OK) << toHwQueue;
        const Submission kept = kmd.Submissions().back();
        EXPECT_EQ(kept.gpuAddress, a);
        EXPECT_EQ(kept.walk.start, a);
        EXPECT_TRUE(kept.walk.packets.empty());
    }
    EXPECT_EQ(*progress, progressValue);
    EXPECT_TRUE(kmd.TakeSubmissionErrors().empty());
    kmd.SetSubmissionWalk(true);
    EXPECT_EQ(Submit(false, a, 4), VANTO::E_INVALIDARG);
    EXPECT_EQ(kmd.TakeSubmissionErrors().size(), 1u);
}

// Deferred completion keeps what submissions signal until the test completes it; a CPU wait for such a
// value waits until then.
TEST_F(FakeKernelSubmissions, DeferredCompletionSignalsOnlyWhenTheTestSaysSo)
{
    const std::uint64_t a = Chunk();
    Put(a, {kBatchEnd});
    ApplicationFence fence(kernel, kDevice);
    kmd.SetDeferredCompletion(true);
    ASSERT_EQ(Submit(true, a, 4), VANTO::S_OK);
    ASSERT_EQ(fence.SignalFromContext(context, 3), VANTO::S_OK);
    EXPECT_EQ(*progress, 0u);
    EXPECT_EQ(fence.CompletedValue(), 0u);
    EXPECT_EQ(kmd.PendingGpuWork(), 2u);

    ddi::HRESULT waited = VANTO::E_FAIL;
    std::thread waiter([&] { waited = fence.WaitFromCpu(3); });
    for (int i = 0; i < 2000 && kmd.CpuWaiters() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(kmd.CpuWaiters(), 1u);
    EXPECT_EQ(kmd.CompleteGpuWork(), 2u);
    waiter.join();
    EXPECT_EQ(waited, VANTO::S_OK);
    EXPECT_EQ(*progress, 1u);
    EXPECT_EQ(fence.CompletedValue(), 3u);
    EXPECT_EQ(kmd.CpuWaiters(), 0u);

    // Turning it off completes what is pending.
    ASSERT_EQ(fence.SignalFromHwQueue(hwQueue, 4), VANTO::S_OK);
    EXPECT_EQ(fence.CompletedValue(), 3u);
    kmd.SetDeferredCompletion(false);
    EXPECT_EQ(fence.CompletedValue(), 4u);
    EXPECT_EQ(kmd.PendingGpuWork(), 0u);
}

// Threads submitting to contexts and hardware queues of their own at once: each target receives its
// submissions in the order they were made, the merged record keeps every thread's order, and the
// callback table logs every call of every thread in that thread's order.
TEST_F(FakeKernelSubmissions, SubmissionsOnManyThreadsReachEachTargetInOrder)
{
    constexpr std::uint32_t kThreads = 6;
    constexpr std::uint32_t kEach = 40;
    struct Lane {
        ddi::D3DKMT_HANDLE target = 0;
        bool hwQueue = false;
        std::vector<std::uint64_t> batches;   // batch k writes register value k
    };
    std::array<Lane, kThreads> lanes;
    for (std::uint32_t t = 0; t < kThreads; ++t) {
        Lane& lane = lanes[t];
        ddi::D3DDDICB_CREATECONTEXTVIRTUAL create{};
        ASSERT_EQ(Kernel<K::pfnCreateContextVirtualCb>(create), VANTO::S_OK);
        lane.target = create.hContext;
        lane.hwQueue = t % 2 == 1;
        if (lane.hwQueue) {
            ddi::D3DDDICB_CREATEHWQUEUE queue{};
            queue.hHwContext = create.hContext;
            ASSERT_EQ(Kernel<K::pfnCreateHwQueueCb>(queue), VANTO::S_OK);
            lane.target = queue.hHwQueue;
        }
        for (std::uint32_t k = 0; k < kEach; ++k) {
            const std::uint64_t batch = Chunk();
            Put(batch, {0x11000001, 0x2400, k, kBatchEnd});
            lane.batches.push_back(batch);
        }
    }
    kernel.ClearCalls();
    std::vector<std::thread> threads;
    std::array<std::uint32_t, kThreads> refused{};
    for (std::uint32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const Lane& lane = lanes[t];
            for (std::uint32_t k = 0; k < kEach; ++k) {
                ddi::HRESULT hr = VANTO::S_OK;
                if (lane.hwQueue) {
                    ddi::D3DDDICB_SUBMITCOMMANDTOHWQUEUE submit{};
                    submit.hHwQueue = lane.target;
                    submit.HwQueueProgressFenceId = k + 1;
                    submit.CommandBuffer = lane.batches[k];
                    submit.CommandLength = 16;
                    hr = Kernel<K::pfnSubmitCommandToHwQueueCb>(submit);
                } else {
                    ddi::D3DDDICB_SUBMITCOMMAND submit{};
                    submit.Commands = lane.batches[k];
                    submit.CommandLength = 16;
                    submit.BroadcastContextCount = 1;
                    submit.BroadcastContext[0] = lane.target;
                    hr = Kernel<K::pfnSubmitCommandCb>(submit);
                }
                refused[t] += hr == VANTO::S_OK ? 0 : 1;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    auto valueOf = [](const Submission& s) { return s.walk.packets.at(0).dwords.at(2); };
    std::map<ddi::D3DKMT_HANDLE, std::uint32_t> seen;
    const std::vector<Submission> all = kmd.Submissions();
    EXPECT_EQ(all.size(), kThreads * kEach);
    for (const Submission& s : all) {
        EXPECT_EQ(valueOf(s), seen[s.handle]++) << "in the merged record";
    }
    for (std::uint32_t t = 0; t < kThreads; ++t) {
        EXPECT_EQ(refused[t], 0u);
        const std::vector<Submission> mine = kmd.SubmissionsTo(lanes[t].target);
        ASSERT_EQ(mine.size(), kEach);
        for (std::uint32_t k = 0; k < kEach; ++k) {
            EXPECT_EQ(valueOf(mine[k]), k);
            EXPECT_EQ(mine[k].progressFenceValue, lanes[t].hwQueue ? k + 1 : 0);
        }
    }
    std::map<std::uint64_t, std::uint64_t> lastBatch;   // by target: the batch of its last logged call
    std::size_t logged = 0;
    for (const CallbackCall& call : kernel.Calls()) {
        if (call.position != K::pfnSubmitCommandCb && call.position != K::pfnSubmitCommandToHwQueueCb) {
            continue;
        }
        ++logged;
        const bool hw = call.position == K::pfnSubmitCommandToHwQueueCb;
        const auto target = hw ? call.BlockAs<ddi::D3DDDICB_SUBMITCOMMANDTOHWQUEUE>().hHwQueue
                               : call.BlockAs<ddi::D3DDDICB_SUBMITCOMMAND>().BroadcastContext[0];
        const std::uint64_t batch = hw ? call.BlockAs<ddi::D3DDDICB_SUBMITCOMMANDTOHWQUEUE>().CommandBuffer
                                       : call.BlockAs<ddi::D3DDDICB_SUBMITCOMMAND>().Commands;
        EXPECT_GT(batch, lastBatch[target]) << "each thread's calls in its order";
        lastBatch[target] = batch;
    }
    EXPECT_EQ(logged, kThreads * kEach);
}

// A CPU wait that another thread's signal satisfies always wakes, however the two meet: rounds of a
// wait for the next value against its signal, made once the wait sleeps or at once (racing the wait's
// start), each round well within the wait's timeout.
TEST_F(FakeKernelSubmissions, ACpuWaitWakesForASignalFromAnotherThreadEveryTime)
{
    ApplicationFence fence(kernel, kDevice);
    kmd.SetCpuWaitTimeout(std::chrono::milliseconds(5000));
    constexpr std::uint64_t kRounds = 300;
    std::atomic<std::uint64_t> waitingFor{0};
    std::thread signaller([&] {
        for (std::uint64_t v = 1; v <= kRounds; ++v) {
            while (waitingFor.load() < v) {
                std::this_thread::yield();
            }
            while (v % 2 == 1 && kmd.CpuWaiters() == 0 && waitingFor.load() == v) {
                std::this_thread::yield();
            }
            EXPECT_EQ(fence.SignalFromContext(context, v), VANTO::S_OK);
        }
    });
    for (std::uint64_t v = 1; v <= kRounds; ++v) {
        waitingFor.store(v);
        const ddi::HRESULT waited = fence.WaitFromCpu(v);
        EXPECT_EQ(waited, VANTO::S_OK) << "round " << v;
        if (waited != VANTO::S_OK) {
            waitingFor.store(kRounds);   // the signaller finishes without waiting for more waits
            break;
        }
    }
    signaller.join();
    EXPECT_EQ(kmd.CpuWaiters(), 0u);
}

}  // namespace

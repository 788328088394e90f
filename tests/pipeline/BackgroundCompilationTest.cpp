// Background rebuilds: the device's compile-task queue, scheduling a pipeline once, the runtime's work
// callback accepting, refusing and cancelling (the runtime stand-in's work queue), the task that builds
// and publishes the replacement, and pipelines destroyed before or during their rebuild.
#include "PipelineFixture.h"

#include "commands/FailingAllocation.h"
#include "entry/device/Device.h"
#include "pipeline/BackgroundCompilation.h"
#include "pipeline/ShaderObject.h"

#include <atomic>
#include <chrono>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace pipelinetest {
namespace {

using VANTO::PipelineBuildState;

constexpr unsigned kVertexCompile = 3;
// This is the value of E_ACCESSDENIED; the cast turns the unsigned literal into a failing HRESULT.
constexpr VANTO::HRESULT kRefused = static_cast<VANTO::HRESULT>(0x80070005u);

// Counts what ran: every task of these tests takes an int of this list as its argument.
std::vector<int> g_ran;
// These lists are globals because the queue takes plain function pointers with one void* argument.
// They have no lock, so the tests that use the two recording callbacks run them on their own
// thread. The ints have to outlive their tasks.
std::vector<int> g_cancelled;
void RecordRun(void* argument) { g_ran.push_back(*static_cast<int*>(argument)); }
void RecordCancel(void* argument) { g_cancelled.push_back(*static_cast<int*>(argument)); }

class BackgroundCompilation : public PipelineFixture {
protected:
    // Mode 0 lets tasks be queued; a device starts in mode 3, where nothing is. The lists are
    // cleared because globals outlast a test.
    void SetUp() override
    {
        PipelineFixture::SetUp();
        g_ran.clear();
        g_cancelled.clear();
        TheDevice().SetBackgroundMode(0);
    }
    // The submit hook may hold the fixture's `this`, and a refusal or fault left switched on would
    // carry over into the teardown, so all three are reset before the base class runs.
    void TearDown() override
    {
        host.work.SetAnswer(0);
        host.work.OnSubmit(nullptr);
        Ztc().knobs.faultingEntries = 0;
        PipelineFixture::TearDown();
    }

    VANTO::OwnedPipelineState Graphics() { return GraphicsPipeline(VANTO::kCompileWithRebuild); }
    VANTO::OwnedPipelineState ComputePipeline()
    {
        if (program_ == nullptr) {
            program_ = &ComputeShader(TokenStream(24));
        }
        return Compute(program_, VANTO::kCompileWithRebuild);
    }

    void Schedule(VANTO::PipelineState& pipeline, bool priority = false)
    {
        if (pipeline.IsGraphics()) {
            VANTO::ScheduleGraphicsPipelineBuild(TheDevice(), pipeline, priority);
        } else {
            VANTO::ScheduleComputePipelineBuild(TheDevice(), pipeline, priority);
        }
    }
    VANTO::PipelineState* Replacement(VANTO::PipelineState& pipeline)
    {
        // The build task may publish the replacement from another thread, so the pointer is read
        // under its lock. It is returned after the lock is released and is good only while the
        // pipeline lives.
        std::shared_lock lock(pipeline.link.alternativeLock);
        return pipeline.link.alternative;
    }

    VANTO::ShaderObject* program_ = nullptr;
};

TEST_F(BackgroundCompilation, TheQueueStampsEachQueueAndServesThePriorityQueueFirst)
{
    int a = 1, b = 2, c = 3;
    const std::uint64_t first = VANTO::QueueCompileTask(TheDevice(), RecordRun, RecordCancel, &a);
    const std::uint64_t second = VANTO::QueueCompileTask(TheDevice(), RecordRun, RecordCancel, &b);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    VANTO::CompileTaskQueue& queue = TheDevice().CompileTasks();
    // Push queues a record without asking the runtime, so two submissions stay pending for three
    // records. Each queue counts its stamps from 1, and the top bit marks the priority queue,
    // hence 0x8000000000000001.
    const std::uint64_t priority = queue.Push(VANTO::CompileTaskQueue::kPriority, RecordRun, RecordCancel, &c);
    EXPECT_EQ(priority, 0x8000000000000001ull);
    ASSERT_EQ(host.work.Pending(), 2u);

    VANTO::CompileTask task;
    // Popping c by hand brings records and submissions level again: the run below takes a, the
    // cancellation takes b.
    EXPECT_TRUE(VANTO::PopCompileTask(queue, task));
    EXPECT_EQ(task.sequence, priority) << "the priority queue drains first";
    EXPECT_TRUE(host.work.RunOne());
    EXPECT_TRUE(host.work.CancelOne());
    EXPECT_EQ(g_ran, std::vector<int>{1});
    EXPECT_EQ(g_cancelled, std::vector<int>{2});
    // A callback that finds both queues empty does nothing.
    VANTO::RunCompileTaskCallback(&TheDevice());
    VANTO::CancelCompileTaskCallback(&TheDevice());
    EXPECT_EQ(g_ran.size() + g_cancelled.size(), 2u);

    // Modes 2 and 3 queue nothing and do not ask the runtime.
    for (std::uint32_t mode : {2u, 3u}) {
        TheDevice().SetBackgroundMode(mode);
        EXPECT_EQ(VANTO::QueueCompileTask(TheDevice(), RecordRun, RecordCancel, &a), 0u);
    }
    EXPECT_EQ(host.work.Submitted(), 2u);
    EXPECT_EQ(queue.Size(), 0u);
}

TEST_F(BackgroundCompilation, ARefusedTaskIsWithdrawnByItsStampAndAQueueGoingCancelsWhatItHolds)
{
    int a = 1, b = 2;
    VANTO::QueueCompileTask(TheDevice(), RecordRun, RecordCancel, &a);
    host.work.SetAnswer(kRefused);
    // The record is pushed first and withdrawn when the runtime refuses; the result 0 tells the
    // caller. Its cancel function is not called: the list at the end of the test holds a single 2,
    // which comes from the local queue's destruction.
    EXPECT_EQ(VANTO::QueueCompileTask(TheDevice(), RecordRun, RecordCancel, &b), 0u);
    EXPECT_EQ(TheDevice().CompileTasks().Size(), 1u) << "only the refused record went";
    host.work.SetAnswer(0);
    host.work.RunAll();
    EXPECT_EQ(g_ran, std::vector<int>{1});

    // Withdrawing a stamp that was popped leaves the others alone.
    {
        // The inner scope destroys this queue before the last check. s1 is the stamp of the record
        // just popped, so Withdraw finds nothing and returns false, while b stays queued.
        VANTO::CompileTaskQueue queue;
        const auto s1 = queue.Push(VANTO::CompileTaskQueue::kNormal, RecordRun, RecordCancel, &a);
        queue.Push(VANTO::CompileTaskQueue::kNormal, RecordRun, RecordCancel, &b);
        VANTO::CompileTask task;
        ASSERT_TRUE(queue.Pop(task));
        EXPECT_FALSE(queue.Withdraw(VANTO::CompileTaskQueue::kNormal, s1));
        EXPECT_EQ(queue.Size(), 1u);
    }
    EXPECT_EQ(g_cancelled, std::vector<int>{2}) << "the queue's teardown cancelled the record it held";
}

TEST_F(BackgroundCompilation, ARefusedRecordThatAnotherCallbackTookIsNotCancelledAgain)
{
    // Another worker answers an earlier submission while the runtime refuses this one: its pop takes
    // the refused record and runs it, so the schedule must not cancel it a second time.
    VANTO::OwnedPipelineState pipeline = Graphics();
    // The hook runs the work during the submit, before the refusal gets back to the scheduler. The
    // pop takes the very record that is about to be withdrawn and builds it, so the withdrawal
    // finds nothing. That is the sign that the task's argument is already used up; a cancellation
    // on top would hand it to a second callback.
    host.work.OnSubmit([this](const platform::runtime::RuntimeWorkQueue::Work& work) {
        work.run(work.context);
    });
    host.work.SetAnswer(kRefused);
    Schedule(*pipeline);
    EXPECT_EQ(pipeline->BuildState(), PipelineBuildState::Built);
    EXPECT_NE(Replacement(*pipeline), nullptr);
    EXPECT_EQ(TheDevice().CompileTasks().Size(), 0u);
}

TEST_F(BackgroundCompilation, ABuildIsQueuedOnceAndItsReplacementPointsBackToThePipeline)
{
    for (bool graphics : {true, false}) {
        SCOPED_TRACE(graphics ? "graphics" : "compute");
        VANTO::OwnedPipelineState pipeline = graphics ? Graphics() : ComputePipeline();
        const std::size_t before = host.work.Submitted();
        Schedule(*pipeline);
        Schedule(*pipeline);
        EXPECT_EQ(host.work.Submitted(), before + 1) << "one task however often it is bound";
        // A queued build still reads Initial, so the state alone does not tell that a task is on
        // its way.
        EXPECT_EQ(pipeline->BuildState(), PipelineBuildState::Initial);
        EXPECT_EQ(Replacement(*pipeline), nullptr);

        EXPECT_EQ(&VANTO::BoundPipeline(*pipeline), pipeline.get());
        ASSERT_TRUE(host.work.RunOne());
        EXPECT_EQ(pipeline->BuildState(), PipelineBuildState::Built);
        VANTO::PipelineState* replacement = Replacement(*pipeline);
        ASSERT_NE(replacement, nullptr);
        EXPECT_EQ(&VANTO::BoundPipeline(*pipeline), replacement) << "binds use the replacement from now on";
        EXPECT_EQ(replacement->parent, pipeline.get());
        EXPECT_EQ(replacement->CompileMode(), VANTO::kCompileNow);
        EXPECT_EQ(replacement->GetKind(), pipeline->GetKind());
        if (!graphics) {
            // The rebuilt compute program is held by the original pipeline and the replacement
            // points at it, so the original has to outlive the replacement.
            ASSERT_NE(pipeline->rebuiltProgram, nullptr);
            EXPECT_EQ(replacement->computeBlock->program, pipeline->rebuiltProgram.get());
        }
        // Built: later binds queue nothing, also at priority.
        Schedule(*pipeline);
        Schedule(*pipeline, true);
        EXPECT_EQ(host.work.Submitted(), before + 1);
    }
}

TEST_F(BackgroundCompilation, AStateMadeWithoutAHeadQueuesNothing)
{
    // Constructed directly instead of through the fixture. Scheduling it is a no-op that leaves
    // the state Initial, not Abandoned.
    VANTO::PipelineState bare(VANTO::PipelineState::Kind::Graphics);
    Schedule(bare);
    Schedule(bare, true);
    EXPECT_EQ(host.work.Submitted(), 0u);
    EXPECT_EQ(bare.BuildState(), PipelineBuildState::Initial);
}

TEST_F(BackgroundCompilation, ThePriorityTaskIsBuiltFirstWhicheverSubmissionIsAnswered)
{
    VANTO::OwnedPipelineState normal = Graphics();
    VANTO::OwnedPipelineState urgent = Graphics();
    Schedule(*normal);
    Schedule(*urgent, true);
    ASSERT_EQ(host.work.Pending(), 2u);
    // A submission only asks for one record to be popped and is not tied to the record that caused
    // it, so this first answer builds `urgent`.
    ASSERT_TRUE(host.work.RunOne());   // the normal task's submission
    EXPECT_EQ(urgent->BuildState(), PipelineBuildState::Built);
    EXPECT_EQ(normal->BuildState(), PipelineBuildState::Initial);
    ASSERT_TRUE(host.work.RunOne());
    EXPECT_EQ(normal->BuildState(), PipelineBuildState::Built);
}

TEST_F(BackgroundCompilation, WorkTheRuntimeDoesNotTakeLeavesThePipelineAbandonedForGood)
{
    struct Case {
        const char* what;
        std::uint32_t mode;
        VANTO::HRESULT answer;
        bool cancel;
    };
    // The rows reach the same end by different ways: modes 2 and 3 submit nothing, a refusal gets
    // the record withdrawn, and a cancellation arrives after the runtime took the work.
    const Case cases[] = {{"the initial mode 3", 3, 0, false},
                          {"mode 2", 2, 0, false},
                          {"a refusal", 0, kRefused, false},
                          {"a cancellation", 0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheDevice().SetBackgroundMode(c.mode);
        host.work.SetAnswer(c.answer);
        VANTO::OwnedPipelineState pipeline = Graphics();
        Schedule(*pipeline);
        if (c.cancel) {
            ASSERT_TRUE(host.work.CancelOne());
        }
        EXPECT_EQ(pipeline->BuildState(), PipelineBuildState::Abandoned);
        EXPECT_EQ(pipeline->rebuildMeta->owner, nullptr);
        EXPECT_EQ(TheDevice().CompileTasks().Size(), 0u);
        const std::size_t submitted = host.work.Submitted();
        // With queueing possible again, only the Abandoned state can hold back the next two calls.
        TheDevice().SetBackgroundMode(0);
        host.work.SetAnswer(0);
        Schedule(*pipeline);
        Schedule(*pipeline, true);
        EXPECT_EQ(host.work.Submitted(), submitted) << "later binds queue nothing";
        EXPECT_EQ(Replacement(*pipeline), nullptr);
    }
}

TEST_F(BackgroundCompilation, AFaultInTheRebuildLeavesTheFirstBuildBoundAndThePipelineAbandoned)
{
    VANTO::OwnedPipelineState pipeline = Graphics();
    const std::size_t live = LiveAllocations();
    Schedule(*pipeline);
    // Set after the first build succeeded, so that only the rebuild faults. `live` was taken
    // before scheduling, so the equality below also covers what the task itself allocated.
    Ztc().knobs.faultingEntries = 1ull << kVertexCompile;
    ASSERT_TRUE(host.work.RunOne());
    EXPECT_EQ(pipeline->BuildState(), PipelineBuildState::Abandoned);
    EXPECT_EQ(Replacement(*pipeline), nullptr);
    EXPECT_EQ(LiveAllocations(), live) << "the failed build left nothing";
    Ztc().knobs.faultingEntries = 0;
    Schedule(*pipeline);
    EXPECT_EQ(host.work.Pending(), 0u);
}

TEST_F(BackgroundCompilation, ATaskArgumentThatCannotBeAllocatedLeavesThePipelineAbandoned)
{
    VANTO::OwnedPipelineState pipeline = Graphics();
    const std::size_t submitted = host.work.Submitted();
    // Failure is switched on just around the schedule, because the test's own checks may allocate
    // on this thread too. The argument is allocated before the runtime is asked, so nothing gets
    // submitted.
    test::FailAllocationsOnThisThread(true);
    Schedule(*pipeline);
    test::FailAllocationsOnThisThread(false);
    EXPECT_EQ(pipeline->BuildState(), PipelineBuildState::Abandoned);
    EXPECT_EQ(host.work.Submitted(), submitted);
    EXPECT_EQ(TheDevice().CompileTasks().Size(), 0u);
    Schedule(*pipeline, true);
    EXPECT_EQ(host.work.Submitted(), submitted) << "an abandoned pipeline queues nothing later";
    EXPECT_EQ(Replacement(*pipeline), nullptr);
}

TEST_F(BackgroundCompilation, APipelineDestroyedBeforeItsTaskRunsLeavesATaskThatOnlyLetsGo)
{
    for (bool graphics : {true, false}) {
        SCOPED_TRACE(graphics ? "graphics" : "compute");
        VANTO::OwnedPipelineState pipeline = graphics ? Graphics() : ComputePipeline();
        const std::size_t live = LiveAllocations();
        Schedule(*pipeline);
        // Pipeline and task share the meta; the weak pointer watches it without becoming a third
        // owner. With the pipeline gone, the task builds nothing and drops the last reference.
        std::weak_ptr<VANTO::AsyncMeta> meta = pipeline->rebuildMeta;
        pipeline.reset();
        EXPECT_FALSE(meta.expired()) << "the task holds its reference";
        ASSERT_TRUE(host.work.RunOne());
        EXPECT_TRUE(meta.expired());
        EXPECT_LT(LiveAllocations(), live) << "nothing was built";
    }
}

TEST_F(BackgroundCompilation, APipelineDestroyedDuringItsBuildWaitsForIt)
{
    VANTO::OwnedPipelineState pipeline = Graphics();
    const std::size_t live = LiveAllocations();
    Schedule(*pipeline);
    std::atomic<bool> destroyed{false};
    std::thread worker, destroyer;
    {
        // Holding the state lock shared stops the task where it marks Building, its meta's mutex held.
        std::shared_lock hold(pipeline->link.stateLock);
        // The order of the steps matters. The worker takes the meta's mutex and blocks on the
        // state lock held here; the loop spins until try_lock fails, which shows that the worker
        // has the mutex; only then does the destroyer start and wait for it. Started earlier, it
        // could get the mutex before the build and would reset the pointer this loop still reads.
        worker = std::thread([this] { host.work.RunOne(); });
        while (pipeline->rebuildMeta->mutex.try_lock()) {
            pipeline->rebuildMeta->mutex.unlock();
            std::this_thread::yield();
        }
        destroyer = std::thread([&] {
            pipeline.reset();
            destroyed = true;
        });
        // Gives a destruction that does not wait the time to show itself. A slow machine can hide
        // such an error but cannot cause a false failure.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(destroyed.load()) << "destruction waits for the running build";
    }
    // The end of the scope released the state lock, which lets the build finish, free the mutex
    // and so let the destruction go on.
    worker.join();
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
    EXPECT_LT(LiveAllocations(), live) << "the pipeline and the replacement it got went";
}

TEST_F(BackgroundCompilation, BindsOnManyThreadsQueueOneTask)
{
    VANTO::OwnedPipelineState pipeline = Graphics();
    std::vector<std::thread> threads;
    // Sixteen calls from eight threads come down to two submissions, since the normal and the
    // priority task are each queued once.
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            Schedule(*pipeline);
            Schedule(*pipeline, true);
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(host.work.Submitted(), 2u) << "one normal and one priority task";
    // Both tasks are for the same pipeline and may overlap; whichever comes second has to leave
    // the Built state and a replacement in place.
    std::thread a([this] { host.work.RunOne(); });
    std::thread b([this] { host.work.RunOne(); });
    a.join();
    b.join();
    EXPECT_EQ(pipeline->BuildState(), PipelineBuildState::Built);
    EXPECT_NE(Replacement(*pipeline), nullptr);
}

TEST_F(BackgroundCompilation, TasksStillQueuedWhenTheDeviceGoesAreCancelled)
{
    {
        auto other = CreateDevice();
        VANTO::Device& device = DeviceOf(*other);
        device.SetBackgroundMode(0);
        int a = 7, b = 8;
        VANTO::QueueCompileTask(device, RecordRun, RecordCancel, &a);
        VANTO::QueueCompileTask(device, RecordRun, RecordCancel, &b);
        // Both ints must still be alive here: destroying the device calls RecordCancel for each
        // record, in queue order.
        other.reset();
        EXPECT_EQ(g_cancelled, (std::vector<int>{7, 8}));
        // The pending work was submitted for the device just destroyed, so it must not be run any
        // more.
        host.work.Clear();   // the runtime forgets the device's work with it
    }
    // The pipeline goes first, as the runtime destroys children before their device; its task stays
    // queued to the fixture's device teardown (LeakSanitizer sees its argument and meta otherwise).
    VANTO::OwnedPipelineState pipeline = Graphics();
    Schedule(*pipeline);
    pipeline.reset();
    // Destroying a pipeline does not take its task out of the queue.
    EXPECT_EQ(TheDevice().CompileTasks().Size(), 1u);
}

}  // namespace
}  // namespace pipelinetest

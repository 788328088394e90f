// Recording, closing and executing command lists through the built driver library and the runtime
// stand-in: the runtime signals and waits on its own fence after the lists, and the command-stream
// reader decodes what each submission runs.
#include "ProfileDllSetup.h"
#include "RuntimeSession.h"

#include "platform/runtime/ApplicationFence.h"
#include "platform/runtime/CommandStreamReader.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>
#include <thread>

namespace e2e {
namespace {

constexpr std::uint32_t kTimestamps = 1;   // creation flags: the list keeps timing records
constexpr ddi::HRESULT kOk = 0;

// A queue, a command allocator with a recorder targeting it, and a direct list; the context the
// runtime made for the queue.
struct Submitter {
    Handle queue, allocator, recorder, list;
    int runtimeQueue = 0, runtimeList = 0;
    ddi::D3DKMT_HANDLE context = 0;

    ddi::D3D12DDI_HCOMMANDQUEUE Queue() { return queue.As<ddi::D3D12DDI_HCOMMANDQUEUE>(); }
    ddi::D3D12DDI_HCOMMANDALLOCATOR Allocator() { return allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>(); }
    ddi::D3D12DDI_HCOMMANDRECORDER Recorder() { return recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>(); }
    ddi::D3D12DDI_HCOMMANDLIST List() { return list.As<ddi::D3D12DDI_HCOMMANDLIST>(); }
};

class Submission : public RuntimeSession {
protected:
    bool Make(Submitter& s)
    {
        const ddi::D3D12DDI_HDEVICE dev = device->Handle();
        const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0050 queueArgs{1, 1, 0};
        const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{1, 1};
        const ddi::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{1, 1};
        const ddi::D3D12DDIARG_CREATECOMMANDLIST listArgs{0, 1, s.Allocator(), {nullptr}, 1};
        bool ok = Core<sh::CreateCommandQueue>(27)(dev, &queueArgs, s.Queue(), {&s.runtimeQueue}) == kOk;
        ok &= Core<sh::CreateCommandAllocator>(30)(dev, &allocatorArgs, s.Allocator()) == kOk;
        ok &= Core<sh::CreateCommandRecorder>(93)(dev, &recorderArgs, s.Recorder()) == kOk;
        Core<sh::CommandRecorderSetCommandPoolAsTarget>(95)(dev, s.Recorder(), s.Allocator());
        ok &= Core<sh::CreateCommandList>(37)(dev, &listArgs, s.List(), {&s.runtimeList}) == kOk;
        const auto contexts = host.kmd.ContextsOf(&s.runtimeQueue);
        ok &= contexts.size() == 1;
        s.context = contexts.empty() ? 0 : contexts[0].handle;
        return ok;
    }

    void Destroy(Submitter& s)
    {
        const ddi::D3D12DDI_HDEVICE dev = device->Handle();
        Core<sh::DestroyCommandList>(38)(dev, s.List());
        Core<sh::DestroyCommandRecorder>(94)(dev, s.Recorder());
        Core<sh::DestroyCommandAllocator>(31)(dev, s.Allocator());
        Core<sh::DestroyCommandQueue>(28)(dev, s.Queue());
    }

    // The list bound anew through the recorder, with the creation flags given.
    void Reset(Submitter& s, std::uint32_t creationFlags)
    {
        const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{s.Recorder(), {nullptr}, 0, 0, creationFlags};
        List<sh::ResetCommandList>(1)(s.List(), &reset);
    }
    void Execute(Submitter& s)
    {
        const ddi::D3D12DDI_HCOMMANDLIST handles[] = {s.List()};
        Queue<sh::ExecuteCommandLists>(0)(s.Queue(), 1, handles);
    }

    std::size_t Errors()
    {
        namespace C = ddi::CoreLayerCallback;
        return host.coreLayer.CallCount(C::pfnSetErrorCb) + host.coreLayer.CallCount(C::pfnSetCommandListErrorCb);
    }

    static std::uint32_t Word(const rt::Submission& submission, unsigned index)
    {
        std::uint32_t v = 0;
        std::memcpy(&v, submission.privateData.data() + 4 * index, 4);
        return v;
    }
    // The second dword of the timestamp flush of one marker, recorded, executed and decoded.
    std::uint32_t MarkerFlushWord()
    {
        Submitter s;
        EXPECT_TRUE(Make(s));
        Reset(s, kTimestamps);
        List<sh::SetMarker>(49)(s.List(), 1, 0);
        List<sh::CloseCommandList>(0)(s.List());
        const std::size_t from = host.kmd.SubmissionsTo(s.context).size();
        Execute(s);
        const auto submitted = host.kmd.SubmissionsTo(s.context, from);
        std::uint32_t word = 0;
        if (!submitted.empty()) {
            const rt::DecodedStream stream = rt::CommandStreamReader(host.kmd).Read(submitted[0].gpuAddress);
            std::vector<std::uint32_t> flushes;
            for (const rt::DecodedPacket& p : stream.packets) {
                if (p.Name() == "Flush" && p.dwords.size() == 6 && (p.dwords[1] & 0xC000) == 0xC000) {
                    flushes.push_back(p.dwords[1]);
                }
            }
            EXPECT_EQ(flushes.size(), 2u) << "the list's start and the marker";
            word = flushes.empty() ? 0 : flushes.back();
        }
        Destroy(s);
        return word;
    }
    static std::vector<std::uint32_t> TimestampSlots(const rt::DecodedStream& stream)
    {
        std::vector<std::uint32_t> slots;
        for (const rt::DecodedPacket& p : stream.packets) {
            if (p.Name() == "Flush" && p.dwords[1] == 0xC000) {
                slots.push_back(p.dwords[2]);
            }
        }
        return slots;
    }
};

TEST_F(Submission, ARecordedListIsExecutedFencedByTheRuntimeAndDecoded)
{
    const rt::LiveCounts before = host.kmd.Live();
    Submitter s;
    ASSERT_TRUE(Make(s));
    Handle bundle;
    int runtimeBundle = 0;
    const ddi::D3D12DDIARG_CREATECOMMANDLIST bundleArgs{1, 1, s.Allocator(), {nullptr}, 1};
    ASSERT_EQ(Core<sh::CreateCommandList>(37)(device->Handle(), &bundleArgs, bundle.As<ddi::D3D12DDI_HCOMMANDLIST>(),
                                              {&runtimeBundle}),
              kOk);

    // A marker on the list, one recorded in the bundle and replayed there, the list closed and executed.
    Reset(s, kTimestamps);
    List<sh::SetMarker>(49)(s.List(), 1, 0);
    Bundle<sh::SetMarker>(49)(bundle.As<ddi::D3D12DDI_HCOMMANDLIST>(), 2, 0);
    List<sh::ExecuteBundle>(15)(s.List(), bundle.As<ddi::D3D12DDI_HCOMMANDLIST>());
    List<sh::CloseCommandList>(0)(s.List());
    const std::size_t from = host.kmd.SubmissionsTo(s.context).size();
    Execute(s);

    // The runtime signals its fence after the lists on the queue's context and waits for it.
    {
        rt::ApplicationFence fence(host.kernel, RuntimeDeviceHandle());
        EXPECT_EQ(fence.SignalFromContext(s.context, 1), kOk);
        EXPECT_EQ(fence.WaitFromCpu(1), kOk);
        EXPECT_EQ(fence.CompletedValue(), 1u);
    }

    const auto submitted = host.kmd.SubmissionsTo(s.context, from);
    ASSERT_EQ(submitted.size(), 1u);
    const rt::Submission& list = submitted[0];
    ASSERT_EQ(list.privateData.size(), 184u);
    EXPECT_EQ(Word(list, 0), 0x70850u);
    EXPECT_EQ(Word(list, 7), 0x2000u);
    EXPECT_EQ(list.tags.mode, 1u);
    EXPECT_EQ(list.tags.entries, (std::vector<std::uint32_t>{1, 3}));   // the bundle's marker counts on from 1

    const rt::DecodedStream stream = rt::CommandStreamReader(host.kmd).Read(list.gpuAddress);
    ASSERT_FALSE(stream.packets.empty());
    EXPECT_EQ(stream.packets.back().Name(), "BatchEnd");
    const std::vector<std::uint32_t> slots = TimestampSlots(stream);
    ASSERT_EQ(slots.size(), 3u);   // the list's start, then the two markers, each in the next slot
    EXPECT_EQ(slots[1], slots[0] + 8);
    EXPECT_EQ(slots[2], slots[1] + 8);
    EXPECT_EQ(Errors(), 0u);

    Core<sh::DestroyCommandList>(38)(device->Handle(), bundle.As<ddi::D3D12DDI_HCOMMANDLIST>());
    Destroy(s);
    EXPECT_EQ(host.kmd.Live(), before);
}

// Eight application threads, each with its own queue, record, close and execute their lists and fence
// each execution; every submission decodes and every fence ends at its value.
TEST_F(Submission, EightThreadsSubmitAThousandListsEachToTheirOwnQueues)
{
    constexpr unsigned kThreads = 8;
    constexpr unsigned kLists = 1000;
    const rt::LiveCounts before = host.kmd.Live();
    std::atomic<unsigned> faults{0};
    std::vector<std::string> firstFault(kThreads);
    std::vector<std::uint64_t> fenceValues(kThreads);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Submitter s;
            auto fail = [&](const std::string& what) {
                ++faults;
                if (firstFault[t].empty()) {
                    firstFault[t] = what;
                }
            };
            if (!Make(s)) {
                fail("objects not made");
                Destroy(s);
                return;
            }
            rt::ApplicationFence fence(host.kernel, RuntimeDeviceHandle());
            std::size_t seen = host.kmd.SubmissionsTo(s.context).size();
            for (std::uint64_t n = 1; n <= kLists; ++n) {
                Reset(s, kTimestamps);
                List<sh::SetMarker>(49)(s.List(), static_cast<std::uint32_t>(n), t);
                List<sh::CloseCommandList>(0)(s.List());
                Execute(s);
                const auto submitted = host.kmd.SubmissionsTo(s.context, seen);
                seen += submitted.size();
                if (submitted.size() != 1) {
                    fail("list " + std::to_string(n) + ": " + std::to_string(submitted.size()) + " submissions");
                    continue;
                }
                try {
                    const rt::DecodedStream stream = rt::CommandStreamReader(host.kmd).Read(submitted[0].gpuAddress);
                    if (TimestampSlots(stream).size() != 2 || stream.packets.back().Name() != "BatchEnd" ||
                        submitted[0].tags.entries != std::vector<std::uint32_t>{static_cast<std::uint32_t>(n)}) {
                        fail("list " + std::to_string(n) + " decodes to other work");
                    }
                } catch (const std::exception& e) {
                    fail(e.what());
                }
                // The allocator is reset only once the GPU is done with what the list recorded.
                if (fence.SignalFromContext(s.context, n) != kOk || fence.WaitFromCpu(n) != kOk) {
                    fail("fence " + std::to_string(n));
                }
                Core<sh::ResetCommandAllocator>(32)(device->Handle(), s.Allocator());
            }
            fenceValues[t] = fence.CompletedValue();
            Destroy(s);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (unsigned t = 0; t < kThreads; ++t) {
        EXPECT_EQ(firstFault[t], "") << "thread " << t;
        EXPECT_EQ(fenceValues[t], kLists) << "thread " << t;
    }
    EXPECT_EQ(faults.load(), 0u);
    EXPECT_EQ(Errors(), 0u);
    EXPECT_EQ(host.kmd.Live(), before);
    device->Destroy();
    EXPECT_EQ(host.kmd.Live(), rt::LiveCounts{});
}

// Eight application threads record their own lists and execute them all on one queue, as the runtime
// lets them: it calls the queue's entries one at a time. Every execution is one submission of its own
// list, whole, and every list ran exactly once.
TEST_F(Submission, EightThreadsExecuteTheirListsOnOneQueue)
{
    constexpr unsigned kThreads = 8;
    constexpr std::uint32_t kLists = 200;
    Submitter shared;
    ASSERT_TRUE(Make(shared));
    const rt::LiveCounts before = host.kmd.Live();
    const std::size_t from = host.kmd.SubmissionsTo(shared.context).size();
    std::atomic<unsigned> faults{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Submitter s;   // its list, recorder and allocator; the queue is the shared one's
            const ddi::D3D12DDI_HDEVICE dev = device->Handle();
            const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{1, 1};
            const ddi::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{1, 1};
            const ddi::D3D12DDIARG_CREATECOMMANDLIST listArgs{0, 1, s.Allocator(), {nullptr}, 1};
            bool made = Core<sh::CreateCommandAllocator>(30)(dev, &allocatorArgs, s.Allocator()) == kOk;
            made &= Core<sh::CreateCommandRecorder>(93)(dev, &recorderArgs, s.Recorder()) == kOk;
            Core<sh::CommandRecorderSetCommandPoolAsTarget>(95)(dev, s.Recorder(), s.Allocator());
            made &= Core<sh::CreateCommandList>(37)(dev, &listArgs, s.List(), {&s.runtimeList}) == kOk;
            faults += made ? 0 : 1;
            rt::ApplicationFence fence(host.kernel, RuntimeDeviceHandle());
            for (std::uint32_t n = 1; made && n <= kLists; ++n) {
                Reset(s, kTimestamps);
                List<sh::SetMarker>(49)(s.List(), t * kLists + n, 0);
                List<sh::CloseCommandList>(0)(s.List());
                const ddi::D3D12DDI_HCOMMANDLIST handles[] = {s.List()};
                Queue<sh::ExecuteCommandLists>(0)(shared.Queue(), 1, handles);
                // The allocator is reset only once the GPU is done with what the list recorded.
                if (fence.SignalFromContext(shared.context, n) != kOk || fence.WaitFromCpu(n) != kOk) {
                    ++faults;
                }
                Core<sh::ResetCommandAllocator>(32)(dev, s.Allocator());
            }
            Core<sh::DestroyCommandList>(38)(dev, s.List());
            Core<sh::DestroyCommandRecorder>(94)(dev, s.Recorder());
            Core<sh::DestroyCommandAllocator>(31)(dev, s.Allocator());
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(faults.load(), 0u);
    EXPECT_EQ(Errors(), 0u);

    const auto submitted = host.kmd.SubmissionsTo(shared.context, from);
    ASSERT_EQ(submitted.size(), kThreads * kLists) << "one submission per execution";
    std::vector<std::uint32_t> ran;
    for (const rt::Submission& submission : submitted) {
        ASSERT_EQ(submission.tags.entries.size(), 1u) << "one list's marker";
        ran.push_back(submission.tags.entries[0]);
        EXPECT_EQ(TimestampSlots(submission.walk).size(), 2u) << "the list's own work, nothing chained in";
        EXPECT_EQ(submission.walk.packets.back().Name(), "BatchEnd");
    }
    std::sort(ran.begin(), ran.end());
    std::vector<std::uint32_t> every(kThreads * kLists);
    for (std::uint32_t i = 0; i < every.size(); ++i) {
        every[i] = i + 1;
    }
    std::vector<std::uint32_t> missing, twice;
    std::set_difference(every.begin(), every.end(), ran.begin(), ran.end(), std::back_inserter(missing));
    std::set_difference(ran.begin(), ran.end(), every.begin(), every.end(), std::back_inserter(twice));
    EXPECT_EQ(missing, std::vector<std::uint32_t>{}) << "every list ran";
    EXPECT_EQ(twice, std::vector<std::uint32_t>{}) << "and only once";
    EXPECT_EQ(host.kmd.Live(), before);
    Destroy(shared);
}

// The profile DLL stand-in turns settings word 3 bit 16 on for its application: the marker's timestamp
// flush stalls. Without it, the record's bit (clear) holds.
class ProfiledSubmission : public Submission {
protected:
    void SetUp() override
    {
        InstallProfileStandIn(key);
        Submission::SetUp();
    }
    profiletest::KeyBytes key = profiletest::TestKey(5);
};

TEST_F(ProfiledSubmission, TheProfilesSettingMakesTheMarkersTimestampFlushStall)
{
    EXPECT_EQ(MarkerFlushWord(), 0x0010C000u);
    EXPECT_NE(platform::GetModuleHandle(u"ztprax32.dll"), nullptr);
}

TEST_F(Submission, WithoutTheProfileDllTheMarkersTimestampFlushDoesNotStall)
{
    EXPECT_EQ(MarkerFlushWord(), 0x0000C000u);
    EXPECT_EQ(platform::GetModuleHandle(u"ztprax32.dll"), nullptr);
}

}  // namespace
}  // namespace e2e

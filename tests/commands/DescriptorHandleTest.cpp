// CPU descriptor handles that command-list entries read (the four clears and OMSetRenderTargets): only a
// descriptor of a live heap of the type the entry reads, on a descriptor boundary, and for a
// depth-stencil view a record a view was written into. Anything else is refused through the list's
// error callback, records nothing, and leaves the list recording; the views and heaps here are made
// through the device's entries, the blit engine is the driver's own and every list is executed.
#include "ClearCopyFixture.h"
#include "RefusalChecks.h"

#include "platform/ddi/DeviceShapes.h"
#include "resources/views/ViewDescriptors.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <thread>

namespace {

using namespace VANTO;
namespace sh = platform::ddi::shape;
namespace pd = platform::ddi;
namespace type = platform::ddi::DescriptorHeapType;
using Cpu = pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE;

constexpr float kColour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
constexpr std::uint32_t kValues[4] = {1, 2, 3, 4};
constexpr std::uint32_t kSlots = 4;

class DescriptorHandles : public test::RefusalChecks<test::ClearCopy> {
protected:
    void SetUp() override
    {
        ClearCopy::SetUp();
        scripted.reset();
        pairs.reset();
        target = &MakeResource(RenderTarget(28));
        depth = &MakeResource(DepthTarget(40));
        buffer = &MakeResource(platform::runtime::BufferResource(4096));
        for (std::uint32_t t : {type::CbvSrvUav, type::Rtv, type::Dsv}) {
            TestDescriptorHeap& h = MakeDescriptorHeap(t, kSlots);
            for (std::uint32_t i = 0; i < kSlots; ++i) {
                WriteView(t, h.At(i));
            }
            heaps[t] = &h;
        }
    }

    // A view of the fixture's resource for the heap type at the handle, through the device's entries.
    void WriteView(std::uint32_t heapType, std::size_t at)
    {
        const auto create = DeviceCore<sh::CreateView>(heapType == type::Rtv ? 52 : heapType == type::Dsv ? 53 : 51);
        if (heapType == type::Rtv) {
            pd::D3D12DDIARG_CREATE_RENDER_TARGET_VIEW v{};
            v.hDrvResource = target->Handle();
            v.Format = 28;
            v.ResourceDimension = pd::ViewDimension::Texture2D;
            v.Tex2D = {0, 0, 1, 0};
            create(DeviceHandle(), &v, {at});
        } else if (heapType == type::Dsv) {
            pd::D3D12DDIARG_CREATE_DEPTH_STENCIL_VIEW v{};
            v.hDrvResource = depth->Handle();
            v.Format = 40;
            v.ResourceDimension = pd::ViewDimension::Texture2D;
            v.Tex2D = {0, 0, 1};
            create(DeviceHandle(), &v, {at});
        } else {
            pd::D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW v{};
            v.hDrvResource = buffer->Handle();
            v.Format = 39;   // R32_TYPELESS
            v.ResourceDimension = pd::ViewDimension::Buffer;
            v.Buffer.NumElements = 1024;
            v.Buffer.Flags = pd::kBufferViewFlagRaw;
            create(DeviceHandle(), &v, {at});
        }
    }
    std::size_t Valid(std::uint32_t heapType) { return heaps.at(heapType)->At(0); }

    // Each hostile handle for an entry reading records of `heapType`, by what it is.
    std::vector<std::pair<const char*, std::size_t>> Hostile(std::uint32_t heapType)
    {
        const std::uint32_t size = DescriptorSize(heapType);
        TestDescriptorHeap& right = *heaps.at(heapType);
        // A copy of a good record in memory of the test's own.
        auto& copy = copies.emplace_back(size);
        std::memcpy(copy.data(), reinterpret_cast<const void*>(Valid(heapType)), size);
        // A good record at the start of a heap of another type (big enough to hold it).
        TestDescriptorHeap& other = MakeDescriptorHeap(heapType == type::Rtv ? type::Dsv : type::Rtv, kSlots);
        std::memcpy(reinterpret_cast<void*>(other.At(0)), copy.data(), size);
        // A good record in a heap that is gone.
        TestDescriptorHeap& gone = MakeDescriptorHeap(heapType, kSlots);
        WriteView(heapType, gone.At(0));
        const std::size_t destroyed = gone.At(0);
        DestroyDescriptorHeap(gone);
        std::vector<std::pair<const char*, std::size_t>> handles = {
            {"0x1000", 0x1000},
            {"memory of the caller's", reinterpret_cast<std::size_t>(copy.data())},
            {"a heap of another type", other.At(0)},
            {"off a descriptor boundary", right.At(1) + 4},
            {"past the heap's end", right.At(kSlots)},
            {"before the heap's first descriptor", right.start - size},
            {"a destroyed heap", destroyed},
            {"0", 0},
        };
        if (heapType == type::Dsv) {
            TestDescriptorHeap& blank = MakeDescriptorHeap(type::Dsv, 1);
            std::memset(reinterpret_cast<void*>(blank.At(0)), 0, size);
            handles.emplace_back("a record no view was written into", blank.At(0));
        }
        return handles;
    }

    void Targets(CommandListRyl9& list, std::uint32_t count, const Cpu* targets, bool singleRange, const Cpu* ds)
    {
        Slot<sh::OmSetRenderTargets>(direct, 48)(list.Handle(), count, targets, singleRange ? 1 : 0, ds);
    }

    // An entry that reads records of one heap type, called with a handle; whether it takes 0 for a null view.
    struct Entry {
        const char* name;
        std::uint32_t heapType;
        bool zeroIsNullView;
        std::function<void(CommandListRyl9&, std::size_t)> call;
    };
    std::vector<Entry> Entries()
    {
        return {
            {"ClearRenderTargetView", type::Rtv, false,
             [this](CommandListRyl9& list, std::size_t h) {
                 Slot<sh::ClearRenderTargetView>(direct, 7)(list.Handle(), {h}, kColour, 0, nullptr);
             }},
            {"ClearDepthStencilView", type::Dsv, false,
             [this](CommandListRyl9& list, std::size_t h) {
                 Slot<sh::ClearDepthStencilView>(direct, 8)(list.Handle(), {h}, DepthClearFlag::Depth, 0.5f, 0, 0,
                                                            nullptr);
             }},
            {"ClearUnorderedAccessViewUint", type::CbvSrvUav, false,
             [this](CommandListRyl9& list, std::size_t h) {
                 Slot<sh::ClearUnorderedAccessViewUint>(direct, 5)(list.Handle(), {}, {h}, buffer->Handle(), kValues,
                                                                   0, nullptr);
             }},
            {"ClearUnorderedAccessViewFloat", type::CbvSrvUav, false,
             [this](CommandListRyl9& list, std::size_t h) {
                 Slot<sh::ClearUnorderedAccessViewFloat>(direct, 6)(list.Handle(), {}, {h}, buffer->Handle(), kColour,
                                                                    0, nullptr);
             }},
            {"OMSetRenderTargets, the second of two targets", type::Rtv, true,
             [this](CommandListRyl9& list, std::size_t h) {
                 const Cpu targets[] = {{Valid(type::Rtv)}, {h}};
                 Targets(list, 2, targets, false, nullptr);
             }},
            {"OMSetRenderTargets, one range of two", type::Rtv, true,
             [this](CommandListRyl9& list, std::size_t h) {
                 const Cpu first{h};
                 Targets(list, 2, &first, true, nullptr);
             }},
            {"OMSetRenderTargets, the depth-stencil target", type::Dsv, true,
             [this](CommandListRyl9& list, std::size_t h) {
                 const Cpu targets[] = {{Valid(type::Rtv)}};
                 const Cpu ds{h};
                 Targets(list, 1, targets, false, &ds);
             }},
        };
    }

    std::vector<HRESULT> Codes()
    {
        std::vector<HRESULT> codes;
        for (const auto& report : ListReports()) {
            codes.push_back(report.second);
        }
        return codes;
    }

    TestResource* target = nullptr;
    TestResource* depth = nullptr;
    TestResource* buffer = nullptr;
    std::map<std::uint32_t, TestDescriptorHeap*> heaps;
    std::list<std::vector<std::uint8_t>> copies;
};

TEST_F(DescriptorHandles, EveryHandleOutsideALiveHeapOfTheRightTypeIsRefusedAndTheListGoesOn)
{
    for (const Entry& entry : Entries()) {
        for (const auto& [what, handle] : Hostile(entry.heapType)) {
            const std::string name = std::string(entry.name) + ": " + what;
            SCOPED_TRACE(name);
            CommandListRyl9& list = Tagged();
            if (handle == 0 && entry.zeroIsNullView) {
                const std::vector<std::uint8_t> before = test::CommandStream(list);
                core.ClearCalls();
                entry.call(list, handle);
                EXPECT_TRUE(Codes().empty()) << "0 binds the null view";
                EXPECT_NE(test::CommandStream(list), before);
            } else {
                ExpectRefused(list, E_INVALIDARG, name, [&] { entry.call(list, handle); });
            }
            ExpectListGoesOn(list, [&] { entry.call(list, Valid(entry.heapType)); });
        }
    }
}

// Every descriptor of a heap, the last included, is good; a range is good while it stays in its heap.
TEST_F(DescriptorHandles, EveryDescriptorOfAHeapAndEveryRangeInsideItIsTaken)
{
    const std::vector<Entry> entries = Entries();
    for (const std::uint32_t heapType : {type::Rtv, type::Dsv, type::CbvSrvUav}) {
        const Entry& entry = *std::find_if(entries.begin(), entries.end(), [heapType](const Entry& e) {
            return e.heapType == heapType && !e.zeroIsNullView;
        });
        SCOPED_TRACE(entry.name);
        CommandListRyl9& list = Tagged();
        ExpectListGoesOn(list, [&] {
            for (std::uint32_t i = 0; i < kSlots; ++i) {
                entry.call(list, heaps.at(heapType)->At(i));
            }
        });
    }
    CommandListRyl9& list = Tagged();
    const Cpu first{heaps.at(type::Rtv)->At(0)};
    const Cpu last{heaps.at(type::Rtv)->At(kSlots - 1)};
    ExpectRefused(list, E_INVALIDARG, "a range past the heap's end", [&] { Targets(list, 2, &last, true, nullptr); });
    ExpectListGoesOn(list, [&] {
        Targets(list, kSlots, &first, true, nullptr);
        Targets(list, 1, &last, true, nullptr);
    });
}

// A bundle keeps the handles it was given; its replay reads them then, and a heap destroyed in between
// names nothing.
TEST_F(DescriptorHandles, ABundleReplayReadsItsHandlesWhenItRuns)
{
    CommandListRyl9& recording = Create(test::kDirect, 0, 1, false);
    TestDescriptorHeap& gone = MakeDescriptorHeap(type::Rtv, 1);
    WriteView(type::Rtv, gone.At(0));
    const Cpu targets[] = {{gone.At(0)}};
    Slot<sh::OmSetRenderTargets>(bundle, 48)(recording.Handle(), 1, targets, 0, nullptr);
    DestroyDescriptorHeap(gone);
    CommandListRyl9& list = Tagged();
    ExpectRefused(list, E_INVALIDARG, "the replay",
                  [&] { Slot<sh::ExecuteBundle>(direct, 15)(list.Handle(), recording.Handle()); });
    const Cpu valid[] = {{Valid(type::Rtv)}};
    ExpectListGoesOn(list, [&] { Targets(list, 1, valid, false, nullptr); });
}

// One thread makes and destroys render-target heaps (each with a view) through the device's entries
// while lists on three others bind a target of a heap that stays and the newest heap's target, live or
// already gone: the stable one is always taken, the other taken or refused, and nothing else happens.
TEST_F(DescriptorHandles, HeapsComeAndGoOnOneThreadWhileListsCheckHandlesOnOthers)
{
    constexpr unsigned kLists = 3;
    constexpr unsigned kCalls = 300;
    constexpr unsigned kMaxCalls = 20000;
    constexpr unsigned kHeaps = 400;
    const auto createHeap = DeviceCore<sh::CreateDescriptorHeap>(43);
    const auto destroyHeap = DeviceCore<sh::DestroyDescriptorHeap>(44);
    const auto heapStart = DeviceCore<sh::GetCpuDescriptorHandleForHeapStart>(46);
    std::atomic<std::size_t> newest{0};
    std::atomic<bool> stop{false};
    std::atomic<unsigned> made{0};
    std::atomic<unsigned> calls{0};
    std::thread churn([&] {
        for (unsigned i = 0; i < kHeaps; ++i) {
            std::array<void*, 4> memory{};
            const std::uint32_t count = 1 + i % 7;
            const pd::D3D12DDIARG_CREATE_DESCRIPTOR_HEAP desc{type::Rtv, count, pd::kDescriptorHeapFlagCpuVisible, 0};
            if (createHeap(DeviceHandle(), &desc, {memory.data()}) != S_OK) {
                continue;
            }
            const std::size_t start = heapStart(DeviceHandle(), {memory.data()});
            WriteView(type::Rtv, start);
            newest.store(start);
            // The heap stays until a list or two checked it, or a while has passed.
            const unsigned seen = calls.load();
            for (int spin = 0; spin < 1000 && calls.load() < seen + 2; ++spin) {
                std::this_thread::yield();
            }
            destroyHeap(DeviceHandle(), {memory.data()});
            made.fetch_add(1);
        }
        stop.store(true);
    });

    std::vector<std::unique_ptr<CommandAllocator>> allocators;
    std::vector<std::unique_ptr<CommandRecorder>> recorders;
    std::vector<std::array<void*, 3>> memories(kLists);
    std::vector<CommandListRyl9*> lists;
    for (unsigned t = 0; t < kLists; ++t) {
        allocators.push_back(std::make_unique<CommandAllocator>(&device, test::kDirect));
        recorders.push_back(std::make_unique<CommandRecorder>(&device, test::kDirect, 0, allocators.back().get()));
        memories[t][0] = recorders.back().get();
        auto& memory = listMemory.emplace_back();
        runtimeLists.emplace_back();
        lists.push_back(CreateCommandListState(Device(), 0, memory.data(), RuntimeHandle(runtimeLists.size() - 1),
                                               {memories[t].data()}, test::kDirect, t, 0, 0));
    }
    core.ClearCalls();
    std::atomic<unsigned> refused{0};
    std::atomic<unsigned> stableRefused{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kLists; ++t) {
        threads.emplace_back([&, t] {
            CommandListRyl9& list = *lists[t];
            list.SwitchPipelineMode(PipelineMode::ThreeD);
            CommandBuffer& buffer = list.ModeBuffer(PipelineMode::ThreeD);
            const auto written = [&buffer] {
                const CommandBufferNode* node = buffer.Current();
                return std::pair{buffer.Count(), node != nullptr ? buffer.WriteOffset(*node) : 0};
            };
            // At least kCalls, and on while heaps still come and go.
            for (unsigned call = 0; (call < kCalls || !stop.load()) && call < kMaxCalls; ++call) {
                const Cpu stable[] = {{Valid(type::Rtv)}};
                auto at = written();
                Slot<sh::OmSetRenderTargets>(direct, 48)(list.Handle(), 1, stable, 0, nullptr);
                stableRefused.fetch_add(written() == at ? 1 : 0);
                const Cpu both[] = {{Valid(type::Rtv)}, {newest.load()}};
                at = written();
                Slot<sh::OmSetRenderTargets>(direct, 48)(list.Handle(), 2, both, 0, nullptr);
                refused.fetch_add(written() == at ? 1 : 0);
                calls.fetch_add(1);
            }
            list.Close();
        });
    }
    churn.join();
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(made.load(), kHeaps);
    EXPECT_EQ(stableRefused.load(), 0u);
    EXPECT_GT(refused.load(), 0u) << "no call met a destroyed heap";
    EXPECT_LT(refused.load(), calls.load()) << "no call met a live heap";
    const std::vector<HRESULT> codes = Codes();
    EXPECT_EQ(codes.size(), refused.load());
    EXPECT_EQ(std::count(codes.begin(), codes.end(), E_INVALIDARG), static_cast<std::ptrdiff_t>(codes.size()));
    for (CommandListRyl9* list : lists) {
        EXPECT_EQ(CommandListFixture::Decode(*list).packets.back().Name(), "BatchEnd");
    }
    for (std::size_t i = listMemory.size() - kLists; i < listMemory.size(); ++i) {
        DestroyCommandListState(static_cast<CommandListRyl9*>(listMemory[i][0]));
        listMemory[i][0] = nullptr;
    }
}

}  // namespace

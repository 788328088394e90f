// Binding on a command list of the in-process driver: two graphics pipelines bound in turn (each bind
// copies the prepared transition block from the other one and the packets that depend on the list),
// and the variant decision of a draw whose key repeats (answered from the list's cache). Each on 1 and
// 8 threads, every thread with a list of its own and the pipelines shared, in ns per call and as a cost
// ratio against an uncontended lookup of the same key in an unordered map, timed in the same benchmark.
// Also OMSetRenderTargets of 8 render targets with its handle checks against the same call with them
// turned off (their benchmark-only switch), among 64 live descriptor heaps, as a cost ratio.
#include "BaselineRatio.h"
#include "InProcessSession.h"

#include "commands/CommandAllocator.h"
#include "commands/CommandList.h"
#include "commands/CommandRecorder.h"
#include "commands/DescriptorReads.h"
#include "commands/FixedFunctionState.h"
#include "commands/PipelineBinding.h"
#include "commands/PipelineVariants.h"
#include "commands/RootArguments.h"
#include "pipeline/PipelineConstruction.h"
#include "pipeline/PipelineState.h"
#include "platform/ddi/RootSignatureArgs.h"
#include "resources/views/DescriptorHeap.h"
#include "resources/views/SurfaceState.h"
#include "resources/views/ViewDescriptors.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

namespace pd = platform::ddi;

constexpr std::uint32_t kDirect = 1;
constexpr std::uint32_t kBindsPerBatch = 256;
constexpr std::uint32_t kSelectsPerBatch = 1024;
constexpr std::uint32_t kKeyValue = 7;
constexpr std::uint32_t kBindingsPerBatch = 256;
constexpr std::uint32_t kLiveHeaps = 64;

// Two graphics pipelines that differ in a few packets, and a base with a variant for one key.
class Session : public benchsession::InProcessSession {
public:
    Session()
    {
        for (auto& p : pipelines) {
            p = VANTO::OwnedPipelineState(new (VANTO::AllocatePipelineState())
                                              VANTO::PipelineState(VANTO::PipelineState::Kind::Graphics));
            VANTO::ConstructPipelineHead(*p, *device);
            p->stageMask = 0x3;
            for (std::uint32_t k = 0; k < 12; ++k) {
                p->registerWrites.entries.push_back({0x11000001, 0xB000 + 4 * k, k});
            }
            FillPackets(*p);
            p->vertexElements = {0x78090005, 1, 2, 3, 4, 5, 6};
            p->pixelOutput = {0x78120002, 0x4, 0, 0};
        }
        pipelines[1]->blockD.p20[2] = 0x66;
        pipelines[1]->registerWrites.entries[3][2] = 0x55;
        pipelines[1]->blendRecord[7] = 1;

        VANTO::PipelineState& base = *pipelines[2];
        base.variantMode = 1;
        auto description = std::make_unique<VANTO::StageKeyDescription>();
        VANTO::VariantKeyItem& item = description->items.emplace_back();
        item.location.kind = static_cast<std::uint32_t>(VANTO::TrackedLocationKind::RootArguments);
        item.records.push_back({4, 1, {kKeyValue}});
        description->published = 1;
        base.stageKeyDescriptions[0] = std::move(description);
        VANTO::VariantKey key;
        const VANTO::VariantKeyEntry entry{1, {4, 0, 0}, kKeyValue};
        VANTO::ExtensionEntry bytes;
        std::memcpy(bytes.bytes, &entry, sizeof bytes);
        key[0].push_back(bytes);
        hash = VANTO::HashVariantKey(key);
        auto variant = VANTO::OwnedPipelineState(new (VANTO::AllocatePipelineState())
                                                     VANTO::PipelineState(VANTO::PipelineState::Kind::Graphics));
        variant->variantSource = &base;
        base.variants.emplace(hash, std::move(variant));
        lookup.emplace(hash, base.variants.at(hash).get());
        lookup.emplace(pipelines[0]->pipelineId, pipelines[0].get());

        const pd::D3D12DDI_ROOT_PARAMETER_1_1 constants{pd::RootParameterType::Constants, {}, 0};
        pd::D3D12DDI_ROOT_PARAMETER_1_1 parameter = constants;
        parameter.Constants = {0, 0, 4};
        const pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_1 desc{1, &parameter, 0, nullptr, 0};
        keyRoot = std::make_unique<VANTO::RootSignature>(*device, desc, keyRootMemory.data());
        keyRootMemory[0] = keyRoot.get();
    }
    ~Session()
    {
        keyRoot.reset();
        for (auto& p : pipelines) {
            p.reset();
        }
    }

    // Made once for every thread, and kept to the end of the program.
    static Session& Shared()
    {
        static Session* session = new Session;
        return *session;
    }

    std::array<VANTO::OwnedPipelineState, 3> pipelines;
    std::unique_ptr<VANTO::RootSignature> keyRoot;
    std::array<void*, 4> keyRootMemory{};
    std::uint64_t hash = 0;
    std::unordered_map<std::uint64_t, VANTO::PipelineState*> lookup;

private:
    template <std::size_t N>
    static void Fill(std::uint32_t (&dw)[N], std::uint32_t number)
    {
        dw[0] = 0x11000000 | (N - 2);
        for (std::size_t i = 1; i < N; ++i) {
            dw[i] = 0x4000 + 0x100 * number + static_cast<std::uint32_t>(i);
        }
        if constexpr (N % 2 == 0) {
            dw[0] = 0x11000000 | (N - 3);
            dw[N - 1] = 0;
        }
    }
    static void FillPackets(VANTO::PipelineState& p)
    {
        VANTO::GraphicsStateBlock& g = p.graphicsBlock;
        std::uint32_t n = 0;
        Fill(g.a.p36, n++);
        Fill(g.a.p20, n++);
        Fill(g.p36, n++);
        Fill(g.domain, n++);
        Fill(g.b.geometry, n++);
        Fill(g.c.pixel, n++);
        Fill(g.c.p44, n++);
        Fill(p.blockD.p20, n++);
        Fill(p.blockD.p36, n++);
    }
};

// A list of the thread's own on an allocator and recorder of its own.
class Lane {
public:
    explicit Lane(Session& session)
        : session_(session), allocator_(&session.device->Memory(), kDirect),
          recorder_(&session.device->Memory(), kDirect, 0, &allocator_)
    {
        recorderMemory_[0] = &recorder_;
        list_ = VANTO::CreateCommandListState(*session.device, 0, listMemory_.data(), {&runtimeList_},
                                              {recorderMemory_.data()}, kDirect, 0, 0, 0);
        list_->SwitchPipelineMode(VANTO::PipelineMode::ThreeD);
        VANTO::RootArgumentState& root = list_->RootArguments();
        root.graphicsRootSignature = session.keyRoot.get();
        VANTO::ResetGraphicsRootArguments(*list_, *session.keyRoot);
        const std::uint32_t value = kKeyValue;
        std::memcpy(root.graphicsBlock->cpuAddress + 4, &value, sizeof value);
    }
    ~Lane() { VANTO::DestroyCommandListState(list_); }

    VANTO::CommandListRyl9& List() { return *list_; }
    // Closes the list and records it again from empty chunks.
    void Recycle()
    {
        list_->Close();
        allocator_.Reset();
        list_ = VANTO::RebuildCommandListState(*list_, {recorderMemory_.data()}, 0, 0, 0);
        list_->SwitchPipelineMode(VANTO::PipelineMode::ThreeD);
    }

private:
    Session& session_;
    VANTO::CommandAllocator allocator_;
    VANTO::CommandRecorder recorder_;
    std::array<void*, 3> recorderMemory_{};
    std::array<void*, 3> listMemory_{};
    int runtimeList_ = 0;
    VANTO::CommandListRyl9* list_ = nullptr;
};

// The ratio averaged over the threads, not summed, and the time of one call on each thread.
void Report(benchmark::State& state, const char* counter, std::uint32_t calls)
{
    if (auto found = state.counters.find(counter); found != state.counters.end()) {
        found->second = benchmark::Counter(found->second.value, benchmark::Counter::kAvgThreads);
    }
    state.counters["time_per_call"] =
        benchmark::Counter(calls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert |
                                      benchmark::Counter::kAvgThreads);
}

void BM_BindTwoGraphicsPipelinesInTurn(benchmark::State& state)
{
    Session& session = Session::Shared();
    Lane lane(session);
    VANTO::PipelineState* pair[2] = {session.pipelines[0].get(), session.pipelines[1].get()};
    std::uint32_t next = 0;
    const std::uint64_t key = session.pipelines[0]->pipelineId;
    VANTO::PipelineState* found = nullptr;
    benchratio::AgainstBaseline(
        state, kBindsPerBatch, [&] { VANTO::SetPipelineState(lane.List(), *pair[next++ & 1]); },
        [&] {
            found = session.lookup.find(key)->second;
            benchmark::DoNotOptimize(found);
        },
        benchratio::Ratio::Cost, "cost_vs_map_lookup", [&] { lane.Recycle(); });
    Report(state, "cost_vs_map_lookup", kBindsPerBatch);
}
BENCHMARK(BM_BindTwoGraphicsPipelinesInTurn)->UseManualTime()->Threads(1)->Threads(8);

void BM_SelectVariantWithARepeatedKey(benchmark::State& state)
{
    Session& session = Session::Shared();
    Lane lane(session);
    VANTO::PipelineState& base = *session.pipelines[2];
    VANTO::SetPipelineState(lane.List(), base);
    VANTO::PipelineState* chosen = &VANTO::SelectPipelineVariant(lane.List(), base);
    if (chosen == &base) {
        state.SkipWithError("the variant was not chosen");
        return;
    }
    VANTO::PipelineState* found = nullptr;
    benchratio::AgainstBaseline(
        state, kSelectsPerBatch,
        [&] {
            chosen = &VANTO::SelectPipelineVariant(lane.List(), base);
            benchmark::DoNotOptimize(chosen);
        },
        [&] {
            found = session.lookup.find(session.hash)->second;
            benchmark::DoNotOptimize(found);
        },
        benchratio::Ratio::Cost, "cost_vs_map_lookup");
    Report(state, "cost_vs_map_lookup", kSelectsPerBatch);
}
BENCHMARK(BM_SelectVariantWithARepeatedKey)->UseManualTime()->Threads(1)->Threads(8);

// Live descriptor heaps of the session's device, of all four types; the first holds the 8 render
// targets the benchmark binds.
class RenderTargetHeaps {
public:
    explicit RenderTargetHeaps(VANTO::Device& device)
    {
        for (std::uint32_t i = 0; i < kLiveHeaps; ++i) {
            auto& heap = heaps_.emplace_back(std::make_unique<VANTO::DescriptorHeap>(device, memory_[i].data()));
            heap->Construct(device.Memory(), i + 1, false,
                            {i == 0 ? pd::DescriptorHeapType::Rtv : i % 4, 16, pd::kDescriptorHeapFlagCpuVisible, 0});
        }
        VANTO::RenderTargetDescriptor target{};
        VANTO::InitNullSurfaceState(target.state);
        target.state.dw[0] = 0x20000000 | (0x0C7u << 18);
        target.state.dw[2] = 63u << 16 | 63u;
        for (std::uint32_t slot = 0; slot < handles.size(); ++slot) {
            handles[slot].ptr = heaps_[0]->CpuStart() + slot * VANTO::kRenderTargetRecordBytes;
            std::memcpy(reinterpret_cast<void*>(handles[slot].ptr), &target, VANTO::kRenderTargetRecordBytes);
        }
    }

    std::array<pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE, 8> handles{};

private:
    std::array<std::array<void*, 4>, kLiveHeaps> memory_{};
    std::vector<std::unique_ptr<VANTO::DescriptorHeap>> heaps_;
};

void BM_SetEightRenderTargetsWithTheHandleChecks(benchmark::State& state)
{
    Session& session = Session::Shared();
    static RenderTargetHeaps* heaps = new RenderTargetHeaps(*session.device);
    Lane lane(session);
    const auto bind = [&](bool checked) {
        VANTO::SetDescriptorHandleChecksForBenchmark(checked);
        VANTO::DdiOmSetRenderTargets(lane.List(), 8, heaps->handles.data(), 0, nullptr);
    };
    benchratio::AgainstBaseline(
        state, kBindingsPerBatch, [&] { bind(true); }, [&] { bind(false); }, benchratio::Ratio::Cost,
        "cost_vs_unchecked", [&] { lane.Recycle(); });
    VANTO::SetDescriptorHandleChecksForBenchmark(true);
    Report(state, "cost_vs_unchecked", kBindingsPerBatch);
}
BENCHMARK(BM_SetEightRenderTargetsWithTheHandleChecks)->UseManualTime();

}  // namespace

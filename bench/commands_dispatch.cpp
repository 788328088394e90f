// A repeated Dispatch with unchanged state on a command list of the in-process driver: one walker per
// dispatch (60 bytes; 84 with the register writes around it, plus 8 for a trailing compute-state flush,
// by the settings of the argument), in ns per dispatch and as a cost ratio against a memcpy of the same
// bytes timed in the same benchmark ("bytes" is what one dispatch writes).
#include "BaselineRatio.h"
#include "InProcessSession.h"
#include "commands/CommandAllocator.h"
#include "commands/CommandList.h"
#include "commands/CommandRecorder.h"
#include "commands/ComputeDispatch.h"
#include "entry/Adapter.h"
#include "pipeline/PipelineState.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace F = platform::ddi::AdapterRecordField;

constexpr std::uint32_t kDirect = 1;
constexpr std::uint32_t kDispatchesPerBatch = 256;

void SetSetting(VANTO::Adapter& adapter, unsigned word, unsigned bit)
{
    const std::uint32_t offset = F::SettingsBlock + 4 * word;
    adapter.Record().SetU32(offset, adapter.Record().U32(offset) | (1u << bit));
}

// A compute pipeline state as construction prepares it, with 64 bytes of dispatch data, on a list of
// its own allocator and recorder.
class Session : public benchsession::InProcessSession {
public:
    Session() : allocator_(&device->Memory(), kDirect), recorder_(&device->Memory(), kDirect, 0, &allocator_)
    {
        pipeline.frontEndState = {0x70000007, 1, 0, 0x10000, 0, 0, 0, 0, 0};
        pipeline.interfaceDescriptor = {0x4000, 0, 0, 0, 0, 0, 0, 0};
        pipeline.walker = {0x7105000D};
        pipeline.dispatchDataSize = 64;
        VANTO::BuildPipelineSelectBlock(pipeline.selectBlock, VANTO::HardwarePipeline::Compute, *device);
        std::copy(pipeline.frontEndState.begin(), pipeline.frontEndState.end(),
                  pipeline.dispatchState.begin() + VANTO::PipelineState::kDispatchStateFrontEnd);
        std::copy(pipeline.interfaceDescriptor.begin(), pipeline.interfaceDescriptor.end(),
                  pipeline.dispatchState.begin() + VANTO::PipelineState::kDispatchStateDescriptor);
        recorderMemory_[0] = &recorder_;
        list_ = VANTO::CreateCommandListState(*device, 0, listMemory_.data(), {&runtimeList_},
                                              {recorderMemory_.data()}, kDirect, 0, 0, 0);
        Start();
    }
    ~Session() { VANTO::DestroyCommandListState(list_); }

    VANTO::CommandListRyl9& List() { return *list_; }
    // Closes the list and records it again from empty chunks, with the state bound and a first dispatch
    // made (the mode switch and the dispatch data).
    void Recycle()
    {
        list_->Close();
        allocator_.Reset();
        list_ = VANTO::RebuildCommandListState(*list_, {recorderMemory_.data()}, 0, 0, 0);
        Start();
    }

    VANTO::PipelineState pipeline{VANTO::PipelineState::Kind::Compute};

private:
    void Start()
    {
        list_->State().boundPipelineState = &pipeline;
        list_->Binding().compute = &pipeline;
        VANTO::DdiDispatch(*list_, 1, 1, 1);
    }

    VANTO::CommandAllocator allocator_;
    VANTO::CommandRecorder recorder_;
    std::array<void*, 3> recorderMemory_{};
    std::array<void*, 3> listMemory_{};
    int runtimeList_ = 0;
    VANTO::CommandListRyl9* list_ = nullptr;
};

void BM_RepeatedDispatch(benchmark::State& state)
{
    Session session;
    VANTO::Adapter& adapter = session.List().GetAdapter();
    if (state.range(0) >= 1) {
        SetSetting(adapter, 27, 22);
    }
    if (state.range(0) >= 2) {
        SetSetting(adapter, 38, 15);
    }
    session.Recycle();
    VANTO::CommandBuffer& buffer = session.List().ModeBuffer(VANTO::PipelineMode::Compute);
    const std::uint64_t before = buffer.Reserve(0).gpuAddress;
    VANTO::DdiDispatch(session.List(), 2, 1, 1);
    const auto bytes = static_cast<std::uint32_t>(buffer.Reserve(0).gpuAddress - before);

    std::vector<std::byte> source(bytes, std::byte{1});
    std::vector<std::byte> target(static_cast<std::size_t>(bytes) * kDispatchesPerBatch);
    std::size_t at = 0;
    benchratio::AgainstBaseline(
        state, kDispatchesPerBatch, [&] { VANTO::DdiDispatch(session.List(), 8, 8, 1); },
        [&] {
            std::memcpy(target.data() + at, source.data(), bytes);
            benchmark::DoNotOptimize(target.data());
            at = at + 2 * bytes > target.size() ? 0 : at + bytes;
        },
        benchratio::Ratio::Cost, "cost_vs_memcpy", [&] { session.Recycle(); });
    state.counters["bytes"] = benchmark::Counter(bytes);
    state.counters["time_per_dispatch"] =
        benchmark::Counter(kDispatchesPerBatch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RepeatedDispatch)->Arg(0)->Arg(1)->Arg(2)->UseManualTime();

}  // namespace

// Metacommand kernels recorded on a command list of the in-process driver, as cost ratios against a
// memcpy of the bytes they emit (commands and payload), timed in the same benchmark:
// - DispatchMlKernel on the append path (the kernel's descriptor joins the list's array) and on the full
//   path (front-end state, array and load written again);
// - ExecuteMetaCommand of an LSTM of 256 sequence elements in both directions (1,024 dispatches), with
//   the heap allocations one warm execution makes.
#include "AllocationCounter.h"
#include "BaselineRatio.h"
#include "InProcessSession.h"
#include "commands/CommandAllocator.h"
#include "commands/CommandList.h"
#include "commands/CommandRecorder.h"
#include "entry/Adapter.h"
#include "metacommands/MetaCommandRecording.h"
#include "metacommands/MlKernelDispatch.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t kDirect = 1;
constexpr std::uint32_t kDispatchesPerBatch = 256;
constexpr std::uint32_t kPayloadBytes = 96;

std::array<std::uint32_t, 16> g_offsets = [] {
    std::array<std::uint32_t, 16> o{};
    for (std::uint32_t k = 0; k < o.size(); ++k) {
        o[k] = 4 * k;
    }
    return o;
}();

// A kernel as creation prepares it: 96 bytes of arguments, one shared front-end state.
void PrepareKernel(VANTO::MlKernelRecord& r, std::uint32_t id)
{
    VANTO::KernelDispatchTemplate& t = r.dispatchTemplate;
    t.vfeState = {0x70000007, 0x40 << 10 | 1, 0, 56u << 16 | 8u << 8, 0, 4u << 16, 0, 0, 0};
    t.walker = {0x7105000D};
    t.interfaceDescriptor = {(0x100 + id) << 6, 0, 0, 0, 0, 0, 0, 3};
    t.crossThreadRegisters = 3;
    t.surfaceShift = 6;
    t.payloadClearSize = kPayloadBytes;
    r.compiledKernel.info.constantDataSize = kPayloadBytes;
    r.argumentLayout.offsets = g_offsets.data();
    r.argumentLayout.offsetBytes = 4 * g_offsets.size();
    r.threadGroupsX = r.threadGroupsY = r.threadGroupsZ = 1;
    r.kernelId = id;
}

VANTO::TensorDesc Tensor(std::array<std::uint64_t, 4> size)
{
    VANTO::TensorDesc t{};
    t.DimensionCount = 4;
    std::uint64_t stride = 1;
    for (int i = 3; i >= 0; --i) {
        t.Size[i] = size[i];
        t.Stride[i] = stride;
        stride *= size[i];
    }
    return t;
}

// A list of its own allocator and recorder, in the metacommand mode.
class Session : public benchsession::InProcessSession {
public:
    Session() : allocator_(&device->Memory(), kDirect), recorder_(&device->Memory(), kDirect, 0, &allocator_)
    {
        device->GetAdapter().SetMetaCommandCapsQueried();
        recorderMemory_[0] = &recorder_;
        list_ = VANTO::CreateCommandListState(*device, 0, listMemory_.data(), {&runtimeList_},
                                              {recorderMemory_.data()}, kDirect, 0, 0, 0);
        list_->SwitchPipelineMode(VANTO::PipelineMode::MetaCommand);
    }
    ~Session() { VANTO::DestroyCommandListState(list_); }

    VANTO::CommandListRyl9& List() { return *list_; }
    // Closes the list and records it again from the allocator's reset chunks.
    void Recycle()
    {
        list_->Close();
        allocator_.Reset();
        list_ = VANTO::RebuildCommandListState(*list_, {recorderMemory_.data()}, 0, 0, 0);
        list_->SwitchPipelineMode(VANTO::PipelineMode::MetaCommand);
    }
    std::uint64_t CommandEnd() { return list_->CurrentCommandBuffer().Reserve(0).gpuAddress; }

private:
    VANTO::CommandAllocator allocator_;
    VANTO::CommandRecorder recorder_;
    std::array<void*, 3> recorderMemory_{};
    std::array<void*, 3> listMemory_{};
    int runtimeList_ = 0;
    VANTO::CommandListRyl9* list_ = nullptr;
};

// Arg 0: the append path (the array rewound before each dispatch); arg 1: the full path.
void BM_DispatchMlKernel(benchmark::State& state)
{
    Session session;
    VANTO::MlKernelRecord kernel;
    PrepareKernel(kernel, 1);
    const bool full = state.range(0) == 1;
    const auto dispatch = [&] {
        VANTO::MlDispatchCache& cache = session.List().State().mlDispatch;
        if (full) {
            session.List().State().metaCommandEntered = 1;
        } else if (cache.descriptorIndex >= 6) {
            cache.descriptorIndex = 0;
        }
        VANTO::MlKernelArgs<2> args;
        args.Bind(0x1000);
        args.Bind(0x2000);
        VANTO::RunMlKernel2(session.List(), kernel, args);
    };
    dispatch();
    const std::uint64_t before = session.CommandEnd();
    dispatch();
    const auto bytes = static_cast<std::uint32_t>(session.CommandEnd() - before) + kPayloadBytes + 32;

    std::vector<std::byte> source(bytes, std::byte{1});
    std::vector<std::byte> target(static_cast<std::size_t>(bytes) * kDispatchesPerBatch);
    std::size_t at = 0;
    benchratio::AgainstBaseline(
        state, kDispatchesPerBatch, dispatch,
        [&] {
            std::memcpy(target.data() + at, source.data(), bytes);
            benchmark::DoNotOptimize(target.data());
            at = at + 2 * bytes > target.size() ? 0 : at + bytes;
        },
        benchratio::Ratio::Cost, "cost_vs_memcpy", [&] {
            session.Recycle();
            dispatch();
        });
    state.counters["bytes"] = benchmark::Counter(bytes);
}
BENCHMARK(BM_DispatchMlKernel)->Arg(0)->Arg(1)->UseManualTime();

// An LSTM of 256 sequence elements in both directions, optional tensors absent.
struct LstmObject {
    explicit LstmObject(VANTO::Device& device) : m(std::make_unique<VANTO::LstmMetaCommand>(7, device))
    {
        VANTO::LstmDesc& d = m->LstmFirstStepDesc.desc;
        d.InputDesc = Tensor({1, 256, 4, 16});
        d.WeightDesc = Tensor({1, 2, 256, 16});
        d.RecurrenceDesc = Tensor({1, 2, 256, 64});
        for (VANTO::OptionalTensorDesc* t : {&d.BiasDesc, &d.HiddenInitDesc, &d.CellMemInitDesc, &d.SequenceLengthsDesc,
                                             &d.PeepholeDesc, &d.SingleOutputDesc, &d.SequenceOutputDesc,
                                             &d.CellSingleOutputDesc}) {
            t->IsNull = 1;
        }
        d.SequenceOutputDesc = {Tensor({256, 2, 4, 64}), 0};
        d.Attributes.Direction = 2;
        std::uint32_t id = 10;
        for (VANTO::MlKernelRecord* r : {&m->LstmFirstGemmKernel, &m->LstmFirstEltForwardKernel,
                                         &m->LstmFirstEltBackwardKernel, &m->LstmLaterGemmKernel,
                                         &m->LstmLaterEltForwardKernel, &m->LstmLaterEltBackwardKernel}) {
            PrepareKernel(*r, id++);
        }
    }
    std::unique_ptr<VANTO::LstmMetaCommand> m;
};

void BM_ExecuteLstm(benchmark::State& state)
{
    Session session;
    LstmObject lstm(*session.device);
    std::array<std::uint64_t, 13> params{};
    for (unsigned i = 0; i < params.size(); ++i) {
        params[i] = 0x1000ull * (i + 1);
    }
    const auto execute = [&] {
        VANTO::ExecuteMetaCommandOnList(session.List(), *lstm.m, params.data(), sizeof params);
    };
    execute();
    session.Recycle();
    execute();   // warm: the recycled chunks are enough
    session.Recycle();
    const std::uint64_t before = session.CommandEnd();
    const std::size_t allocations = benchalloc::Allocations();
    execute();
    const std::size_t allocated = benchalloc::Allocations() - allocations;
    const auto commandBytes = static_cast<std::uint32_t>(session.CommandEnd() - before);
    const std::uint32_t bytes = commandBytes + 1024 * (kPayloadBytes + 32);

    std::vector<std::byte> source(bytes, std::byte{1});
    std::vector<std::byte> target(bytes);
    benchratio::AgainstBaseline(
        state, 1, execute,
        [&] {
            std::memcpy(target.data(), source.data(), bytes);
            benchmark::DoNotOptimize(target.data());
        },
        benchratio::Ratio::Cost, "cost_vs_memcpy", [&] { session.Recycle(); });
    state.counters["bytes"] = benchmark::Counter(bytes);
    state.counters["allocations_when_warm"] = benchmark::Counter(static_cast<double>(allocated));
}
BENCHMARK(BM_ExecuteLstm)->UseManualTime();

}  // namespace

// Creating (and destroying) graphics pipeline states whose stages are all in the device's program
// maps, on 1 and on 8 threads, against the same map look-ups (FindStageProgram, which copies each
// found record out) alone on as many threads: the cost of everything a pipeline adds around finding
// its programs (head, stage block, placement, hardware state, fixed-function blocks, the full-state
// recording, the hash).
#include "BaselineRatio.h"
#include "InProcessSession.h"

#include "entry/OpenAdapter.h"
#include "entry/device/Device.h"
#include "pipeline/GraphicsStageBlock.h"
#include "pipeline/PipelineConstruction.h"
#include "pipeline/RootSignature.h"
#include "pipeline/ShaderObject.h"
#include "pipeline/StageProgramCache.h"
#include "platform/ddi/AdapterInfo.h"
#include "platform/runtime/RuntimeDevice.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

namespace pd = platform::ddi;
namespace rt = platform::runtime;
using VANTO::ShaderKind;
using VANTO::StageRecordKind;

constexpr std::uint32_t kPerThread = 8;

// A device on the in-process driver, a root signature, a vertex and a pixel shader, and one pipeline
// built first so that both stages are in the maps.
class Session : public benchsession::InProcessSession {
public:
    Session()
    {
        device->SetBackgroundMode(0);
        vertex = std::make_unique<VANTO::ShaderObject>(*device, ShaderKind::Vertex, fields, shaderMemory[0].data());
        fields.description.Shader.Flags = 0x1;   // one 8-wide pixel kernel
        pixel = std::make_unique<VANTO::ShaderObject>(*device, ShaderKind::Pixel, fields, shaderMemory[1].data());

        args.device = device;
        args.objects.vertex = vertex.get();
        args.objects.pixel = pixel.get();
        args.objects.rootSignature = root.get();
        args.values.sampleMask = 0xFFFFFFFF;
        args.values.renderTargetCount = 1;
        args.values.renderTargetFormats[0] = 28;
        args.values.sampleCount = 1;
        // A mode-0 build (as the background rebuild is) publishes both stages under the keys the
        // mode-3 look-up uses.
        args.compileMode = VANTO::kCompileNow;
        first = VANTO::MakePipelineState(args);
        args.compileMode = VANTO::kCompileWithRebuild;
        auto found = VANTO::MakePipelineState(args);
        request = std::make_unique<VANTO::StageCompileRequest>(found->stageBlock->record->request);
        if (found->CompileMode() != 0 || request->mapEnabled == 0) {
            throw std::runtime_error("the stages are not taken from the maps");
        }
    }
    ~Session()
    {
        first.reset();
        pixel.reset();
        vertex.reset();
    }

    void CreatePipelines()
    {
        for (std::uint32_t i = 0; i < kPerThread; ++i) {
            auto state = VANTO::MakePipelineState(args);
            benchmark::DoNotOptimize(state->pipelineHash);
        }
    }

    void FindPrograms(VANTO::StageCompileRequest& own, std::vector<std::uint8_t>& record)
    {
        for (std::uint32_t i = 0; i < kPerThread; ++i) {
            for (StageRecordKind kind : {StageRecordKind::Vertex, StageRecordKind::Pixel}) {
                VANTO::FindStageProgram(kind, *device, own, nullptr, record.data());
                benchmark::DoNotOptimize(record.data());
            }
        }
    }

    std::array<std::array<void*, 4>, 2> shaderMemory{};
    std::unique_ptr<VANTO::ShaderObject> vertex;
    std::unique_ptr<VANTO::ShaderObject> pixel;
    VANTO::GraphicsPipelineArgs args;
    VANTO::OwnedPipelineState first;
    std::unique_ptr<VANTO::StageCompileRequest> request;
};

// Runs work(lane) on n threads at once (on the calling thread alone for 1).
template <typename Work>
void OnThreads(unsigned threads, Work&& work)
{
    if (threads == 1) {
        work(0u);
        return;
    }
    std::vector<std::thread> running;
    for (unsigned lane = 0; lane < threads; ++lane) {
        running.emplace_back([&work, lane] { work(lane); });
    }
    for (std::thread& thread : running) {
        thread.join();
    }
}

void BM_CreateGraphicsPipelineFromTheMaps(benchmark::State& state)
{
    const auto threads = static_cast<unsigned>(state.range(0));
    Session session;
    std::vector<std::unique_ptr<VANTO::StageCompileRequest>> requests;
    std::vector<std::vector<std::uint8_t>> records;
    for (unsigned lane = 0; lane < threads; ++lane) {
        requests.push_back(std::make_unique<VANTO::StageCompileRequest>(*session.request));
        records.emplace_back(2048);
    }
    benchratio::AgainstBaseline(
        state, 1, [&] { OnThreads(threads, [&](unsigned) { session.CreatePipelines(); }); },
        [&] { OnThreads(threads, [&](unsigned lane) { session.FindPrograms(*requests[lane], records[lane]); }); },
        benchratio::Ratio::Cost, "cost");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * threads * kPerThread);
}
BENCHMARK(BM_CreateGraphicsPipelineFromTheMaps)->Arg(1)->Arg(8)->UseManualTime();

}  // namespace

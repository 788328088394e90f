// The keys a graphics pipeline's compile computes from a full link description (8 render targets,
// an extension array for each stage, 4 view instances, the later stages' linkage blocks, a root
// layout): the five stage hashers and the whole-pipeline key, against the word hash over as many
// bytes as the link description holds, the floor of anything that reads it once, timed in the same
// benchmark.
#include "BaselineRatio.h"
#include "InProcessSession.h"

#include "entry/OpenAdapter.h"
#include "entry/device/Device.h"
#include "pipeline/PipelineKeys.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/RootSignature.h"
#include "pipeline/ShaderObject.h"
#include "pipeline/StageHashing.h"
#include "platform/ddi/AdapterInfo.h"
#include "platform/runtime/RuntimeDevice.h"
#include "shadercache/HashDwords64.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

namespace pd = platform::ddi;
namespace rt = platform::runtime;
using VANTO::ShaderKind;

constexpr unsigned kTargets = 8;
constexpr unsigned kViewInstances = 4;
constexpr unsigned kExtensionRecords = 4;

// A device on the in-process driver, a root signature and the five classic shaders.
class Session : public benchsession::InProcessSession {
public:
    Session()
    {
        for (ShaderKind kind : {ShaderKind::Vertex, ShaderKind::Hull, ShaderKind::Domain, ShaderKind::Geometry,
                                ShaderKind::Pixel}) {
            shaders.push_back(std::make_unique<VANTO::ShaderObject>(*device, kind, fields, &shaderMemory[shaders.size()]));
            tokens[2] += 1;   // a token stream of each stage's own
        }
        block.device = device;
        block.vertex = shaders[0].get();
        block.hull = shaders[1].get();
        block.domain = shaders[2].get();
        block.geometry = shaders[3].get();
        block.pixel = shaders[4].get();
        block.rootSignature = root.get();
    }
    ~Session() { shaders.clear(); }

    std::array<std::array<void*, 4>, 5> shaderMemory{};
    std::vector<std::unique_ptr<VANTO::ShaderObject>> shaders;
    VANTO::PipelineDescriptionBlock block;
};

// The link description as the builder leaves it for such a pipeline, with the later stages' compiled
// records in place.
struct FullLink {
    FullLink()
    {
        std::memset(link.get(), 0, sizeof *link);
        VANTO::PipelineLinkDescription& l = *link;
        l.renderTargetCount = kTargets;
        for (unsigned i = 0; i < kTargets; ++i) {
            l.renderTargets[i] = {1, 0, 5, 6, 1, 2, 1, 1, 0, 0xF, {}};
            l.renderTargetFormats[i] = 28;
            l.channelWords[i] = 15;
            l.blendModeCodes[i] = 4;
            l.pixelOutputMasks[i] = 0xF;
        }
        l.viewInstanceCount = kViewInstances;
        l.viewInstanceLocations = locations.data();
        l.viewInstancingFlags = 1;
        l.sampleCount = 4;
        l.formatWord = 384;
        l.flags = 1u << 20 | 1u << 3 | 1u << 15;
        l.controlPanelScale = 1.0f;
        for (unsigned stage = 0; stage < 5; ++stage) {
            l.extensions[stage].arrays[0] = {extensions.data(), kExtensionRecords};
        }
        for (unsigned later = 1; later < 5; ++later) {
            records[later][0] = 1;
            records[later][later == 4 ? 129 : 257] = 1;
            l.stageRecordPointers[later] = records[later].data();
        }
        for (unsigned stage = 1; stage < 4; ++stage) {
            l.compilerWords[stage] = 0x100 + stage;
        }
        preGeometry[0] = preGeometry[1] = 1;
        l.preGeometryRecord = preGeometry.data();
        for (unsigned i = 0; i < 7; ++i) {
            VANTO::WriteAt<std::uint64_t>(layout.data(), 28 + 8 * i, 0x1000 + i);
        }
        l.rootLayout = layout.data();
        for (std::size_t i = 0; i < extensions.size(); ++i) {
            extensions[i] = static_cast<std::uint8_t>(i * 7);
        }
    }

    std::unique_ptr<VANTO::PipelineLinkDescription> link = std::make_unique<VANTO::PipelineLinkDescription>();
    std::array<std::uint32_t, 2 * kViewInstances> locations{1, 2, 3, 4, 5, 6, 7, 8};
    std::array<std::uint8_t, 20 * kExtensionRecords> extensions{};
    std::array<std::array<std::uint8_t, 1608>, 5> records{};
    std::array<std::uint8_t, 642> preGeometry{};
    std::array<std::uint8_t, 85> layout{};
};

// Batches of the two alternate; the "cost" counter is the subject's median batch over the baseline's.
void BM_StageHashersAndPipelineKey(benchmark::State& state)
{
    constexpr std::uint32_t kCallsPerBatch = 16;
    Session session;
    FullLink full;
    VANTO::PipelineLinkDescription& link = *full.link;
    benchratio::AgainstBaseline(
        state, kCallsPerBatch,
        [&] {
            VANTO::HashPixelStage(link);
            VANTO::HashGeometryStage(link);
            VANTO::HashDomainStage(link);
            VANTO::HashHullStage(link);
            VANTO::HashVertexStage(link);
            benchmark::DoNotOptimize(VANTO::ComputeGraphicsPipelineKey(session.block, link));
        },
        [&] { benchmark::DoNotOptimize(HashDwords64(&link, sizeof link / 4)); }, benchratio::Ratio::Cost, "cost");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kCallsPerBatch * sizeof link);
}
BENCHMARK(BM_StageHashersAndPipelineKey)->UseManualTime();

}  // namespace

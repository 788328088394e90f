// Pipeline binding through the direct table: graphics pipelines from the recognisable double, compute
// pipelines with their select block, handles the fixture keeps, and the runtime's work queue attached
// so that background builds and variant builds can be queued and run on the test's thread.
#pragma once

#include "PipelineStateDouble.h"
#include "StateFixture.h"

#include "commands/Commands.h"
#include "pipeline/PipelineState.h"
#include "platform/runtime/RuntimeWorkQueue.h"

#include <array>
#include <list>
#include <memory>

namespace test {

namespace sh = platform::ddi::shape;

class BindingFixture : public StateFixture {
protected:
    BindingFixture() { work.Attach(core); }

    void TearDown() override
    {
        work.CancelAll();
        StateFixture::TearDown();
    }

    // A list recording in the 3D mode.
    VANTO::CommandListRyl9& ThreeDList()
    {
        VANTO::CommandListRyl9& list = Create();
        list.SwitchPipelineMode(VANTO::PipelineMode::ThreeD);
        return list;
    }
    // A graphics pipeline of the double with an identifier of its own.
    VANTO::PipelineState& Graphics(std::uint64_t id)
    {
        VANTO::PipelineState& p = GraphicsPipeline();
        p.pipelineId = id;
        p.stageMask = 0x3;
        WithMetas(p);
        return p;
    }
    VANTO::PipelineState& Compute()
    {
        auto& p = *pipelines.emplace_back(std::make_unique<VANTO::PipelineState>(VANTO::PipelineState::Kind::Compute));
        VANTO::BuildPipelineSelectBlock(p.selectBlock, VANTO::HardwarePipeline::Compute, Device());
        WithMetas(p);
        return p;
    }
    // The shared build records construction gives every pipeline.
    static void WithMetas(VANTO::PipelineState& p)
    {
        p.variantMeta = std::make_shared<VANTO::AsyncMeta>();
        p.rebuildMeta = std::make_shared<VANTO::AsyncMeta>();
    }

    pd::D3D12DDI_HPIPELINESTATE HandleOf(VANTO::PipelineState* p)
    {
        auto& words = pipelineHandles.emplace_back();
        words[0] = p;
        return {words.data()};
    }
    // Slot 29 on list 0.
    void SetPipeline(VANTO::PipelineState& p) { Entry<sh::SetPipelineState>(29)(Handle(0), HandleOf(&p)); }

    // The decoded stretch of the 3D buffer that binding p wrote.
    DecodedStream BindRecorded(VANTO::CommandListRyl9& list, VANTO::PipelineState& p)
    {
        return Recorded(list, [&] { SetPipeline(p); });
    }

    platform::runtime::RuntimeWorkQueue work;
    std::list<std::array<void*, 4>> pipelineHandles;
};

}  // namespace test

// Pipeline states built directly through their constructors on a device of the compiler stand-in: a
// root signature, a compute shader with a token stream, the pools' chunk counts before and after, and
// the records the instrumentation tool's notification operation received.
#pragma once

#include "KernelCompileFixture.h"

#include "diagnostics/InstrumentationBridge.h"
#include "diagnostics/KernelNotification.h"
#include "pipeline/ComputeCompileBlock.h"
#include "pipeline/PipelineConstruction.h"
#include "resources/memory/ChunkPool.h"

#include <list>
#include <vector>

namespace pipelinetest {

inline std::vector<VANTO::KernelNotification> g_announced;
inline void VANTO_FASTCALL RecordAnnouncement(VANTO::Device*, const VANTO::KernelNotification* record)
{
    g_announced.push_back(*record);
}

class PipelineFixture : public ShaderFixture {
protected:
    void SetUp() override
    {
        ShaderFixture::SetUp();
        MakeRoot(root, {}, 2);
        g_announced.clear();
    }
    void TearDown() override
    {
        VANTO::ClearThreadRequest();
        if (vertexShaderMade_) {
            DestroyShader(vertexShader_);
        }
        for (ShaderHandle& handle : shaders_) {
            if (handle.Ptr() != nullptr) {
                DestroyShader(handle);
            }
        }
        DestroyIfStanding(root);
        ShaderFixture::TearDown();
    }

    // A compute shader of the given token stream and 16-byte hash (the fixture's pattern by default);
    // the fixture keeps both until the device goes.
    VANTO::ShaderObject& ComputeShader(Words tokens, const std::uint8_t* hash = nullptr)
    {
        const Words& kept = tokens_.emplace_back(std::move(tokens));
        ShaderHandle& handle = shaders_.emplace_back();
        auto fields = Fields(&kept, root);
        if (hash != nullptr) {
            std::memcpy(fields.ShaderHash, hash, 16);
        }
        CreateShader(19, &fields, handle);
        EXPECT_NE(handle.Ptr(), nullptr);
        return handle.Obj();
    }

    VANTO::OwnedPipelineState Compute(VANTO::ShaderObject* program, std::uint32_t mode = VANTO::kCompileNow,
                                      VANTO::PipelineExtensionRecord* extensions = nullptr)
    {
        return VANTO::MakePipelineState(
            VANTO::ComputePipelineArgs{&TheDevice(), program, root.Object(), &runtimePipeline_, mode, extensions});
    }

    // A graphics pipeline of one vertex shader (the fixture's, made on first use, unless one is given)
    // and one target.
    VANTO::GraphicsPipelineArgs GraphicsArgs(std::uint32_t mode = VANTO::kCompileNow,
                                             VANTO::ShaderObject* vertex = nullptr)
    {
        if (vertex == nullptr && !vertexShaderMade_) {
            auto fields = Fields(&vertexTokens_, root);
            CreateShader(16, &fields, vertexShader_);
            vertexShaderMade_ = true;
        }
        VANTO::GraphicsPipelineArgs args;
        args.device = &TheDevice();
        args.objects.rootSignature = root.Object();
        args.objects.vertex = vertex != nullptr ? vertex : vertexShader_.Ptr();
        args.values.sampleMask = 0xFFFFFFFF;
        args.values.renderTargetCount = 1;
        args.values.renderTargetFormats[0] = 28;
        args.values.sampleCount = 1;
        args.runtimeHandle = &runtimePipeline_;
        args.compileMode = mode;
        return args;
    }
    VANTO::OwnedPipelineState GraphicsPipeline(std::uint32_t mode = VANTO::kCompileNow)
    {
        return VANTO::MakePipelineState(GraphicsArgs(mode));
    }

    void AnnounceTo(bool on)
    {
        TheAdapter().Instrumentation().SetKernelNotification(on ? RecordAnnouncement : nullptr, on, on);
    }

    // The GPU allocations the fake kernel driver holds for the device.
    std::size_t LiveAllocations() { return host.kmd.Live().allocations; }

    RootHandle root;
    std::uint32_t runtimePipeline_[4] = {};

private:
    Words vertexTokens_ = TokenStream(16);
    ShaderHandle vertexShader_;
    bool vertexShaderMade_ = false;
    std::list<Words> tokens_;
    std::list<ShaderHandle> shaders_;
};

}  // namespace pipelinetest

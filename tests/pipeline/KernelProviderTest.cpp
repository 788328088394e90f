#include "CompilerFixture.h"

#include "pipeline/KernelProvider.h"
#include "resources/memory/ChunkPool.h"

namespace pipelinetest {
namespace {

using VANTO::KernelProviderKernel;
using VANTO::KernelProviderProgram;

TEST_F(CompilerFixture, TheProgramReleaseFreesADriverBuiltProgramAndHandsAnyOtherToTheSpirVFrontEnd)
{
    TheCompiler();
    VANTO::CompilerFrontEnd& sprv = GetAdapter().SprvFrontEnd();
    ASSERT_EQ(sprv.LoadCompilerFrontEndSprv(), fe::kSprvHandle);
    const VANTO::KernelProviderCallbacks callbacks = VANTO::MakeKernelProviderCallbacks();
    EXPECT_EQ(callbacks.queryCapability, nullptr);
    EXPECT_EQ(callbacks.compileProgram, nullptr);
    EXPECT_EQ(callbacks.findKernel, nullptr);

    // Built by the driver: every buffer goes with it (the sanitizer build sees a leak otherwise).
    auto* built = new KernelProviderProgram{0, KernelProviderProgram::kDriverBuilt, {new std::uint8_t[8], nullptr},
                                            new VANTO::KernelProviderKernelEntry[2](), 2};
    built->kernels[0].buffers[0] = new std::uint8_t[16];
    built->kernels[1].buffers[4] = new std::uint8_t[16];
    callbacks.releaseProgram(sprv, built);
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Sprv, 3).count, 0u);

    KernelProviderProgram frontEnds{0, 1, {}, nullptr, 0};
    callbacks.releaseProgram(sprv, &frontEnds);
    const fe::EntryCalls release = FrontEnds().Calls(fe::Instance::Sprv, 3);
    EXPECT_EQ(release.count, 1u);
    EXPECT_EQ(release.lastArguments[0], Address(&frontEnds));
    EXPECT_EQ(release.lastArguments[1], Address(sprv.HandleAddress()));
}

TEST(KernelProvider, TheKernelReleaseGivesItsAllocationsBackToTheirPools)
{
    VANTO::MemoryPool kernelPool(nullptr, false, nullptr);
    VANTO::MemoryPool secondPool(nullptr, false, nullptr);
    auto* kernel = new KernelProviderKernel;
    kernel->kernelPool = &kernelPool;
    kernel->secondPool = &secondPool;
    kernel->kernelChunks[0].size = 4096;
    kernel->kernelChunks[2].size = 8192;
    kernel->secondChunk.size = 64;
    VANTO::MakeKernelProviderCallbacks().releaseKernel(kernel);
    EXPECT_EQ(kernelPool.RetiredCount(), 2u);
    EXPECT_EQ(secondPool.RetiredCount(), 1u);
}

}  // namespace
}  // namespace pipelinetest

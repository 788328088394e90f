// The library's process-wide block and tables, and their walk at every device's teardown.
#include "pipeline/CompilerFixture.h"

#include "mlss/MlKernelTables.h"
#include "pipeline/KernelProvider.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace pipelinetest;

// The release callbacks are plain function pointers with no context argument, so what they see has
// to go into globals. Nothing clears these lists; another test using the callbacks would have to
// empty them first.
std::vector<void*> g_releasedKernels;
std::vector<void*> g_releasedPrograms;

void RecordKernel(void* kernel) { g_releasedKernels.push_back(kernel); }
void RecordProgram(VANTO::CompilerFrontEnd&, void* program) { g_releasedPrograms.push_back(program); }

class MlKernelTables : public CompilerFixture {};

TEST(MlGlobalStateBlock, IsMadeAtLoadWithThirteenEmptyStrings)
{
    VANTO::MlGlobalStateBlock& block = VANTO::InitGlobalStateBlock();
    // Repeated calls return the same block, so the initialisation does not make a second one.
    EXPECT_EQ(&block, &VANTO::InitGlobalStateBlock());
    EXPECT_EQ(block.strings.size(), 13u);
    for (const std::string& s : block.strings) {
        EXPECT_TRUE(s.empty());
    }
}

TEST_F(MlKernelTables, TheWalkReleasesEveryEntryOnceAndTheProgramWithTheSpirVFrontEnd)
{
    TheCompiler();
    VANTO::MlKernelTableSet& tables = VANTO::GlobalKernelTables();
    int a = 0, b = 0, program = 0;
    // The first entry uses its second slot and the last entry its first. The expected order a, b
    // shows that the walk visits both slots of an entry, goes by rising index and skips null
    // pointers.
    tables.kernels[0] = {nullptr, &a};
    tables.kernels[15] = {&b, nullptr};
    tables.program = &program;
    VANTO::KernelProviderCallbacks callbacks;
    callbacks.releaseKernel = &RecordKernel;
    callbacks.releaseProgram = &RecordProgram;
    VANTO::ReleaseGlobalKernelTables(callbacks, GetAdapter().SprvFrontEnd());
    EXPECT_EQ(g_releasedKernels, (std::vector<void*>{&a, &b}));
    EXPECT_EQ(g_releasedPrograms, (std::vector<void*>{&program}));
    // What went is not handed over again.
    VANTO::ReleaseGlobalKernelTables(callbacks, GetAdapter().SprvFrontEnd());
    EXPECT_EQ(g_releasedKernels.size(), 2u);
    EXPECT_EQ(g_releasedPrograms.size(), 1u);
}

TEST_F(MlKernelTables, EveryDeviceTeardownOpensTheSpirVFrontEndAndWalksTheTables)
{
    TheCompiler();
    auto first = CreateDevice();
    auto second = CreateDevice();
    // Creating devices does not open the front end; the first teardown does.
    EXPECT_EQ(FrontEnds().Open(fe::Instance::Sprv).count, 0u);
    // A kernel of the driver's provider block in a table: its record goes at the first teardown.
    VANTO::GlobalKernelTables().kernels[3] = {new VANTO::KernelProviderKernel};
    first.reset();
    EXPECT_EQ(FrontEnds().Open(fe::Instance::Sprv).count, 1u);
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Sprv, 0).count, 1u);
    EXPECT_TRUE(GetAdapter().SprvFrontEnd().Opened());
    EXPECT_EQ(VANTO::GlobalKernelTables().kernels[3][0], nullptr);
    // Opened already: the second teardown only walks.
    second.reset();
    EXPECT_EQ(FrontEnds().Open(fe::Instance::Sprv).count, 1u);
}

TEST_F(MlKernelTables, ATeardownWithoutTheFrontEndStillWalksAndTriesAgainNextTime)
{
    TheCompiler();
    auto first = CreateDevice();
    auto second = CreateDevice();
    // The load fails only during the first teardown. The walk must not depend on it, or the kernel
    // would stay in the table; the failure is not remembered either, so the second teardown opens
    // the front end.
    platform::SetModuleLoadFailure(u"Tresvane32.dll", true);
    VANTO::GlobalKernelTables().kernels[0] = {new VANTO::KernelProviderKernel};
    first.reset();
    EXPECT_FALSE(GetAdapter().SprvFrontEnd().Opened());
    EXPECT_EQ(VANTO::GlobalKernelTables().kernels[0][0], nullptr);
    platform::SetModuleLoadFailure(u"Tresvane32.dll", false);
    second.reset();
    EXPECT_TRUE(GetAdapter().SprvFrontEnd().Opened());
}

}  // namespace

// The demo host's run judged by its exit code: a step that fails, the adapter's open first of all,
// makes the demo exit non-zero. (CTest runs the built demo against the driver and checks its output.)
#include "DemoSteps.h"

#include "core/Core.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

VANTO::HRESULT VANTO_STDCALL RefuseToOpen(platform::ddi::D3D12DDIARG_OPENADAPTER*) { return VANTO::E_FAIL; }

// The demo's output when it runs against an adapter that does not open, with the dump file given.
std::string RunAgainstARefusingAdapter(const std::string& dumpFile = {})
{
    std::FILE* out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    if (out == nullptr) {
        return {};
    }
    demo::DemoOptions options;
    options.out = out;
    options.openAdapter = &RefuseToOpen;
    options.dumpFile = dumpFile;
    EXPECT_EQ(demo::RunDemo(options), 1);
    std::rewind(out);
    std::string text;
    char chunk[512];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, out)) != 0;) {
        text.append(chunk, n);
    }
    std::fclose(out);
    return text;
}

TEST(Demo, AnAdapterThatDoesNotOpenFailsTheDemo)
{
    const std::string text = RunAgainstARefusingAdapter();
    EXPECT_NE(text.find("OpenAdapter_Ryl9 (info block: stamp"), std::string::npos) << text;
    EXPECT_NE(text.find("-> 0x80004005"), std::string::npos) << text;
    EXPECT_NE(text.find("FAILED"), std::string::npos) << text;
    EXPECT_EQ(text.find("CreateDevice"), std::string::npos) << "no step runs after the failed one";
}

// A dump that cannot be written is reported as such, and nothing claims it was written.
TEST(Demo, ADumpThatCannotBeWrittenIsOnlyReportedAsAFailure)
{
    const std::string text = RunAgainstARefusingAdapter("/nonexistent-folder/submissions.txt");
    EXPECT_NE(text.find("the dump could not be written to /nonexistent-folder/submissions.txt"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("submissions written"), std::string::npos) << text;
}

}  // namespace

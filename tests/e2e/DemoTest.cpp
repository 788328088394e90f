// The demo host's run judged by its exit code: a step that fails, the adapter's open first of all,
// makes the demo exit non-zero. (CTest runs the built demo against the driver and checks its output.)
#include "DemoSteps.h"

#include "core/Core.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

VANTO::HRESULT VANTO_STDCALL RefuseToOpen(platform::ddi::D3D12DDIARG_OPENADAPTER*) { return VANTO::E_FAIL; }

std::string ReadAll(std::FILE* file)
{
    std::rewind(file);
    std::string text;
    char chunk[512];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) != 0;) {
        text.append(chunk, n);
    }
    return text;
}

TEST(Demo, AnAdapterThatDoesNotOpenFailsTheDemo)
{
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    demo::DemoOptions options;
    options.out = out;
    options.openAdapter = &RefuseToOpen;
    EXPECT_EQ(demo::RunDemo(options), 1);
    const std::string text = ReadAll(out);
    std::fclose(out);
    EXPECT_NE(text.find("OpenAdapter_Ryl9 (info block: stamp"), std::string::npos) << text;
    EXPECT_NE(text.find("-> 0x80004005"), std::string::npos) << text;
    EXPECT_NE(text.find("FAILED"), std::string::npos) << text;
    EXPECT_EQ(text.find("CreateDevice"), std::string::npos) << "no step runs after the failed one";
}

// A dump that cannot be written is reported as such, and nothing claims it was written.
TEST(Demo, ADumpThatCannotBeWrittenIsOnlyReportedAsAFailure)
{
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    demo::DemoOptions options;
    options.out = out;
    options.openAdapter = &RefuseToOpen;
    options.dumpFile = "/nonexistent-folder/submissions.txt";
    EXPECT_EQ(demo::RunDemo(options), 1);
    const std::string text = ReadAll(out);
    std::fclose(out);
    EXPECT_NE(text.find("the dump could not be written to /nonexistent-folder/submissions.txt"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("submissions written"), std::string::npos) << text;
}

}  // namespace

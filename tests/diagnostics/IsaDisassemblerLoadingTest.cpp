// Loading the ISA disassembler: by plain name or from the driver's folder, the entries resolved or the
// library given back, once for all threads, and freed when the adapter closes.
#include "ShaderCommentFixture.h"

#include "entry/DriverModule.h"

#include <thread>

namespace diagtest {
namespace {

class IsaDisassemblerLoading : public ShaderCommentFixture {
protected:
    HRESULT RetrieveCompute()
    {
        std::uint32_t size = 0;
        return Retrieve(compute.Handle(), nullptr, &size);
    }
    StateHandle compute{PipelineState::Kind::Compute};
};

// The adapter's siblings all follow the switch, and in process the driver's folder holds none of them:
// the disassembler is taken alone here.
class IsaDisassemblerSwitch : public testing::TestWithParam<bool> {
protected:
    ~IsaDisassemblerSwitch() override { platform::UnregisterModuleDouble(u"zta32.dll"); }
};

TEST_P(IsaDisassemblerSwitch, PicksThePlainNameOrTheDriversFolder)
{
    const bool fromFolder = GetParam();
    UseScript();
    platform::ClearModuleCallLog();
    {
        VANTO::IsaDisassembler disassembler(fromFolder);
        disassembler.LoadIsaDisassembler();
        disassembler.LoadIsaDisassembler();
    }
    const std::string name =
        fromFolder ? platform::Utf16ToUtf8(VANTO::GetDriverFolderPath("zta32.dll")) : std::string("zta32.dll");
    if (fromFolder) {
        EXPECT_EQ(name.rfind("Z:\\", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 10), "\\zta32.dll") << name;
    }
    EXPECT_EQ(platform::ModuleCallLog(), (std::vector<std::string>{"load " + name, "free zta32.dll"}))
        << "loaded once, freed with its owner";
}

INSTANTIATE_TEST_SUITE_P(BothWays, IsaDisassemblerSwitch, testing::Bool());

TEST_F(IsaDisassemblerLoading, AMissingEntryGivesTheLibraryBackOnEveryCall)
{
    for (const char* missing : {isa::kCreateContextEntry, isa::kReleaseContextEntry, isa::kDisassembleEntry}) {
        SCOPED_TRACE(missing);
        UseScript({missing});
        if (!runtime.IsOpen()) {
            Open();
        }
        platform::ClearModuleCallLog();
        EXPECT_EQ(RetrieveCompute(), E_FAIL);
        EXPECT_EQ(RetrieveCompute(), E_FAIL);
        EXPECT_EQ(platform::ModuleCallLog(),
                  (std::vector<std::string>{"load zta32.dll", "free zta32.dll", "load zta32.dll", "free zta32.dll"}));
        EXPECT_EQ(Script::Get().creates, 0);
    }
}

TEST_F(IsaDisassemblerLoading, AMissingLibraryIsSoughtAgainUntilItIsThere)
{
    UseScript();
    Open();
    platform::SetModuleLoadFailure(u"zta32.dll", true);
    EXPECT_EQ(RetrieveCompute(), E_FAIL);
    EXPECT_EQ(RetrieveCompute(), E_FAIL);
    EXPECT_EQ(Logged("fail zta32.dll"), 2);
    platform::SetModuleLoadFailure(u"zta32.dll", false);
    EXPECT_EQ(RetrieveCompute(), DXGI_ERROR_MORE_DATA);
}

TEST_F(IsaDisassemblerLoading, ThreadsFirstCallsLoadOnceAndTheAdapterFreesIt)
{
    UseScript();
    Open();
    platform::ClearModuleCallLog();
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            StateHandle own(PipelineState::Kind::Compute);
            std::uint32_t size = 0;
            if (Retrieve(own.Handle(), nullptr, &size) == DXGI_ERROR_MORE_DATA && size == 48) {
                ++answered;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(answered, 8);
    EXPECT_EQ(platform::ModuleCallLog(), std::vector<std::string>{"load zta32.dll"});
    EXPECT_EQ(Script::Get().creates, 8);
    EXPECT_EQ(Script::Get().releases, 8);

    TearDown();
    runtimeDevice.reset();
    runtime.Close();
    EXPECT_EQ(Logged("free zta32.dll"), 1);
}

}  // namespace
}  // namespace diagtest

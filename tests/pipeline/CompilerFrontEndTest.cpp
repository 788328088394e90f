#include "CompilerFixture.h"

#include "core/Exception.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace pipelinetest {
namespace {

using VANTO::CompilerFrontEnd;
using VANTO::E_FAIL;
using VANTO::S_OK;

constexpr std::uint32_t kOutputBytes = VANTO::compiler_record::kProgramRecordBytes;
// As an array its size includes the terminating zero: sizeof gives 19 for 18 characters.
constexpr char kSource[] = "kernel void k() {}";

class FrontEnd : public CompilerFixture {
protected:
    CompilerFrontEnd& Sprv() { return Adapter().SprvFrontEnd(); }
    CompilerFrontEnd& Ocl() { return Adapter().OclFrontEnd(); }
    VANTO::Adapter& Adapter()
    {
        // Called for its effect: it opens the adapter if it isn't open yet, which GetAdapter()
        // needs.
        TheCompiler();
        return GetAdapter();
    }

    // A compile whose output starts filled, so the zeroing shows. What the stand-in attached goes back
    // at once.
    std::array<std::uint8_t, kOutputBytes> Compile(std::string_view options = "-cl-fast-relaxed-math",
                                                  std::uint8_t active = 0)
    {
        std::array<std::uint8_t, kOutputBytes> output;
        output.fill(0xCC);
        Ocl().CompileOpenClToSpir(kSource, sizeof kSource, options, output.data(), layout.data(), &extra, active);
        // After a failed load the output is all zero, so the pointers freed here are null. The
        // returned copy still holds the old addresses after a successful compile; callers may look
        // at its bytes but not follow them.
        FreeOutputs(output.data(), layout.data());
        return output;
    }

    // The kernel the stand-in keeps, and the patch tokens and offset table the driver frees.
    static void FreeOutputs(std::uint8_t* output, std::uint8_t* ownLayout)
    {
        // The addresses sit at fixed byte offsets: the kernel at 225 and the patch tokens at 344
        // of the output, the offset table at 4 of the layout.
        FrontEnds().Detach(ReadAt<void*>(output, 225));
        std::free(ReadAt<void*>(output, 344));
        std::free(ReadAt<void*>(ownLayout, 4));
        // The fixture's layout is used again by the next compile. If that one fails before writing
        // it, a stale pointer here would be freed twice.
        WriteAt<void*>(ownLayout, 4, nullptr);
    }

    static bool AllZero(const std::array<std::uint8_t, kOutputBytes>& output)
    {
        return std::all_of(output.begin(), output.end(), [](std::uint8_t b) { return b == 0; });
    }

    std::array<std::uint8_t, 85> layout{};
    std::uint32_t extra[3] = {};
};

// The product code stored in the adapter's record, then the code that each of the four calls is
// expected to be told.
struct PatchCase {
    const char* name;
    std::uint32_t stored;
    std::uint32_t sprvOpen, sprvInit, oclOpen, oclInit;
};

class FrontEndPatches : public FrontEnd, public ::testing::WithParamInterface<PatchCase> {};

TEST_P(FrontEndPatches, EachOpenAndInitTellsTheProductCodeItsOwnWay)
{
    const PatchCase& c = GetParam();
    // Set before Sprv() below, which opens the adapter.
    runtime.Record().Set32(F::ProductFamily, c.stored);
    runtime.Record().Set32(F::RenderCoreCode, 12);
    EXPECT_EQ(Sprv().LoadCompilerFrontEndSprv(), fe::kSprvHandle);
    Compile();
    ASSERT_TRUE(Ocl().Opened());
    // Code 1274 goes with core 3081. Any other code in these cases leaves the core at the 12 set
    // above.
    const auto core = [](std::uint32_t code) { return code == 1274 ? 3081u : 12u; };
    const struct {
        const char* where;
        VANTO::PlatformRecord told;
        std::uint32_t expected;
    } seen[] = {{"SPIR-V open", FrontEnds().Open(fe::Instance::Sprv).platform, c.sprvOpen},
                {"SPIR-V init", FrontEnds().Init(fe::Instance::Sprv).platform, c.sprvInit},
                {"OpenCL open", FrontEnds().Open(fe::Instance::Ocl).platform, c.oclOpen},
                {"OpenCL init", FrontEnds().Init(fe::Instance::Ocl).platform, c.oclInit}};
    for (const auto& s : seen) {
        SCOPED_TRACE(s.where);
        EXPECT_EQ(s.told.words[0], s.expected);
        EXPECT_EQ(s.told.words[3], core(s.expected));
    }
    EXPECT_EQ(FrontEnds().Open(fe::Instance::Ocl).interfaceVersion, 0xC0002u);
    // The replacement affects what a call is told, not the instance's own platform record, which
    // keeps the stored code.
    EXPECT_EQ(Ocl().Platform().words[0], c.stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrontEndPatches,
                         ::testing::Values(PatchCase{"Renamed1277", 1277, 1277, 1274, 1274, 1277},
                                           PatchCase{"Preview", 0x7FFFFFFE, 1274, 1274, 1274, 0x7FFFFFFE},
                                           PatchCase{"Ordinary1272", 1272, 1272, 1272, 1272, 1272}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrontEnd, InitBlocksCarryTheTablesWithAZeroFlagWordAndTheOpenClOptionsTheActiveByte)
{
    // The hardware table as a pattern, but for the queue scratch size it holds.
    for (std::uint32_t i = 0; i < F::SecondCapsBlockSize; ++i) {
        const std::uint32_t at = F::SecondCapsBlock + i;
        // The four bytes of the queue scratch size keep their value, as the pattern would turn
        // them into an arbitrary number.
        if (at < F::QueueScratchMegabytes || at >= F::QueueScratchMegabytes + 4) {
            runtime.Record().Set8(at, static_cast<std::uint8_t>(i * 11 + 2));
        }
    }
    Adapter().AppProfile().SetFlags(0xFFFFFFFFu);  // the front ends never take it
    Sprv().LoadCompilerFrontEndSprv();
    Compile("", 1);
    for (fe::Instance instance : {fe::Instance::Sprv, fe::Instance::Ocl}) {
        // Both instances must receive the same tables, copied from the adapter's record.
        const fe::InitRecord init = FrontEnds().Init(instance);
        EXPECT_EQ(0, std::memcmp(init.block.hardwareTable.data(), GetAdapter().Record().At(F::SecondCapsBlock), 3072));
        EXPECT_EQ(0, std::memcmp(init.block.gpuConfig.data(), GetAdapter().Record().At(F::FirstCapsBlock), 224));
        // Byte 5 of the pattern is 5 * 11 + 2 = 57, which shows that the comparison above didn't
        // merely match two blank tables.
        EXPECT_EQ(init.block.hardwareTable[5], 57u);
        EXPECT_EQ(init.block.profileFlags, 0u);
        EXPECT_EQ(init.block.reserved, 0u);
    }
    EXPECT_EQ(FrontEnds().Init(fe::Instance::Ocl).options.instrumentationActive, 1u);
    // Init receives the address of the front-end object itself, as argument 3 for OpenCL and
    // argument 2 for SPIR-V.
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Ocl, 0).lastArguments[3], Address(&Ocl()));
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Sprv, 0).lastArguments[2], Address(&Sprv()));
    EXPECT_EQ(Ocl().Handle(), fe::kOclHandle);
    EXPECT_EQ(Sprv().Handle(), fe::kSprvHandle);
}

TEST_F(FrontEnd, AnOpenClCompileSendsTheCommandLineTheOptionsAndTheDirectAccessByteAndZeroesTheOutput)
{
    for (bool direct : {true, false}) {
        Ocl().SetDirectAccess(direct);
        const auto output = Compile("-DX=1 -cl-std=CL2.0");
        // Compile() fills the output with 0xCC first, so zeros in these 125 bytes must come from
        // the driver.
        EXPECT_TRUE(std::all_of(output.begin(), output.begin() + 125, [](std::uint8_t b) { return b == 0; }))
            << "zeroed where the front end writes nothing";
        const fe::OclCompile compile = FrontEnds().LastOclCompile();
        EXPECT_EQ(compile.commandLine, CompilerFrontEnd::kCommandLine);
        EXPECT_EQ(compile.request.commandLineLength, 135u);
        EXPECT_EQ(compile.options, "-DX=1 -cl-std=CL2.0");
        EXPECT_EQ(compile.request.optionsLength, compile.options.size());
        EXPECT_EQ(compile.request.source, kSource);
        EXPECT_EQ(compile.request.sourceSize, sizeof kSource);
        EXPECT_EQ(compile.request.directAccess, direct ? 1u : 0u);
        EXPECT_EQ(compile.request.reserved, 0u);
        const fe::EntryCalls calls = FrontEnds().Calls(fe::Instance::Ocl, 1);
        EXPECT_EQ(calls.lastArguments[0], fe::kOclHandle);
        EXPECT_EQ(calls.lastArguments[2], Address(layout.data()));
        EXPECT_EQ(calls.lastArguments[4], Address(extra));
    }
    // Two compiles went through one open. The direct-access setting is read per compile, so
    // changing it needs no new instance.
    EXPECT_EQ(FrontEnds().Open(fe::Instance::Ocl).count, 1u);
}

TEST_F(FrontEnd, AKelpCompileSendsTheSourceOneByteShorter)
{
    // The -kelpc option makes the difference: the 19 bytes of kSource are announced as 18.
    Compile(" -kelpc -I . -I .\\include\\kelp ");
    EXPECT_EQ(FrontEnds().LastOclCompile().request.sourceSize, sizeof kSource - 1);
    // Taking one from an unsigned length of 0 would wrap to a huge size, so the empty source needs
    // its own case.
    Ocl().CallCompilerCompile(kSource, 0, "-kelpc", CompilerFrontEnd::kCommandLine, layout.data(), nullptr, nullptr);
    EXPECT_EQ(FrontEnds().LastOclCompile().request.sourceSize, 0u) << "an empty source stays empty";
}

TEST_F(FrontEnd, WithoutTheLibraryACompileLeavesAZeroOutputAndTheNextOneLoadsAgain)
{
    // The failure is switched off again before the second compile. A library that can't be loaded
    // doesn't mark the instance as failed for good, unlike the failed init tested below.
    platform::SetModuleLoadFailure(u"Tresvane32.dll", true);
    EXPECT_TRUE(AllZero(Compile()));
    EXPECT_FALSE(Ocl().Opened());
    platform::SetModuleLoadFailure(u"Tresvane32.dll", false);
    Compile();
    EXPECT_TRUE(Ocl().Opened());
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Ocl, 1).count, 1u);
}

// An init can fail by its answer or by faulting. In the faults mask bit n stands for entry n, so
// 1u << 0 is init.
struct FailedInit {
    const char* name;
    std::int32_t answer;
    std::uint32_t faults;
};

class FailedInits : public FrontEnd, public ::testing::WithParamInterface<FailedInit> {};

TEST_P(FailedInits, OpenClIsNotTriedAgainAndNothingOfItIsCalledOrClosed)
{
    // Opened first, so the modules the adapter loads itself are already in the count taken next.
    Adapter();
    const int loaded = platform::LiveModuleReferences();
    FrontEnds().knobs[1] = {GetParam().answer, GetParam().faults, {}};
    EXPECT_TRUE(AllZero(Compile()));
    EXPECT_FALSE(Ocl().Opened());
    EXPECT_EQ(Ocl().Entry(0), nullptr) << "entries into an unloaded library are cleared";
    EXPECT_EQ(platform::LiveModuleReferences(), loaded) << "the library was unloaded again";
    FrontEnds().knobs[1] = {};
    EXPECT_TRUE(AllZero(Compile()));
    EXPECT_EQ(Ocl().FreeCompileOutput(extra, layout.data()), 0);
    EXPECT_EQ(FrontEnds().Open(fe::Instance::Ocl).count, 1u);
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Ocl, 1).count, 0u);
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Ocl, 3).count, 0u);
    // Closed inside the test so the calls can be inspected afterwards; TearDown then finds the
    // adapter closed and does nothing. An instance that didn't open gets no close call.
    EXPECT_EQ(runtime.Close(), S_OK);
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Ocl, 4).count, 0u);
}

TEST_P(FailedInits, SpirVIsTriedAgainAtTheNextOpen)
{
    FrontEnds().knobs[0] = {GetParam().answer, GetParam().faults, {}};
    // A handle of 0 reports the failure. Nothing is remembered here, so the load after the knobs
    // are reset starts over, which makes the open count 2.
    EXPECT_EQ(Sprv().LoadCompilerFrontEndSprv(), 0u);
    EXPECT_FALSE(Sprv().Opened());
    EXPECT_EQ(Sprv().Entry(1), nullptr);
    void* result = nullptr;
    EXPECT_EQ(Sprv().CompileSprv(kSource, sizeof kSource, "", &result), 0);
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Sprv, 1).count, 0u) << "an unopened instance is not compiled through";
    FrontEnds().knobs[0] = {};
    EXPECT_EQ(Sprv().LoadCompilerFrontEndSprv(), fe::kSprvHandle);
    EXPECT_EQ(FrontEnds().Open(fe::Instance::Sprv).count, 2u);
    EXPECT_TRUE(Sprv().Opened());
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedInits,
                         ::testing::Values(FailedInit{"NonZeroAnswer", 1, 0}, FailedInit{"Fault", 0, 1u << 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrontEnd, TheAdaptersCloseCallsEntryFourOfTheOpenedInstancesOnly)
{
    Sprv().LoadCompilerFrontEndSprv();
    // Taken before Close(), because calling Sprv() afterwards would open the adapter again.
    const void* sprv = &Sprv();
    EXPECT_EQ(runtime.Close(), S_OK);
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Sprv, 4).count, 1u);
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Sprv, 4).lastArguments[0], Address(sprv));
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Ocl, 4).count, 0u);
    EXPECT_EQ(platform::LiveModuleReferences(), 0);
}

TEST_F(FrontEnd, AFaultInCloseIsIgnored)
{
    Compile();
    // Bit 4 is the close entry. The call is counted although it faults, and the library must still
    // be unloaded afterwards.
    FrontEnds().knobs[1].faultingEntries = 1u << 4;
    EXPECT_EQ(runtime.Close(), S_OK);
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Ocl, 4).count, 1u);
    EXPECT_EQ(platform::LiveModuleReferences(), 0);
}

TEST_F(FrontEnd, AFaultInACompileOrAReleaseIsEFail)
{
    Compile();
    Sprv().LoadCompilerFrontEndSprv();
    // Bits 1 and 3 are compile and release. They are set after both instances have opened, so init
    // isn't affected. A fault here reaches the caller as an exception, while one in init or close
    // is absorbed.
    FrontEnds().knobs[1].faultingEntries = (1u << 1) | (1u << 3);
    FrontEnds().knobs[0].faultingEntries = (1u << 1) | (1u << 3);
    void* result = nullptr;
    const std::function<void()> calls[] = {
        [&] { Compile(); },
        [&] { Ocl().FreeCompileOutput(extra, layout.data()); },
        [&] { Sprv().CompileSprv(kSource, sizeof kSource, "", &result); },
        [&] { Sprv().ReleaseSprv(&result, Sprv().HandleAddress()); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "no fault came through";
        } catch (const VANTO::Exception& e) {
            EXPECT_EQ(e.Result(), E_FAIL);
        }
    }
}

TEST_F(FrontEnd, ReleasesAndSpirVCompilesReachTheirEntriesWithTheirArguments)
{
    // Opens the instance, without which FreeCompileOutput returns before reaching its entry.
    Compile();
    std::array<std::uint8_t, kOutputBytes> record{};
    void* output = record.data();
    Ocl().FreeCompileOutput(output, layout.data());
    const fe::EntryCalls release = FrontEnds().Calls(fe::Instance::Ocl, 3);
    EXPECT_EQ(release.lastArguments[4], Address(output)) << "a copy of the output address";
    EXPECT_EQ(release.lastArguments[1], Address(&Ocl()));
    EXPECT_EQ(release.lastArguments[2], Address(layout.data()));

    ASSERT_EQ(Sprv().LoadCompilerFrontEndSprv(), fe::kSprvHandle);
    void* result = nullptr;
    // The length 7 is shorter than the source, so the check below shows that the caller's size is
    // passed on and not worked out from the text.
    Sprv().CompileSprv(kSource, 7, " -vc-codegen ", &result);
    const fe::SprvCompile compile = FrontEnds().LastSprvCompile();
    EXPECT_EQ(compile.source, kSource);
    EXPECT_EQ(compile.sourceSize, 7u);
    EXPECT_EQ(compile.options, " -vc-codegen ");
    EXPECT_EQ(compile.reserved1 | compile.reserved2, 0u);
    const fe::EntryCalls calls = FrontEnds().Calls(fe::Instance::Sprv, 1);
    EXPECT_EQ(calls.lastArguments[0], fe::kSprvHandle);
    EXPECT_EQ(calls.lastArguments[7], Address(&result));
    // Release takes the address of the result and the address of the handle, where compile took
    // the handle's value.
    Sprv().ReleaseSprv(&result, Sprv().HandleAddress());
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Sprv, 3).lastArguments[0], Address(&result));
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Sprv, 3).lastArguments[1], Address(Sprv().HandleAddress()));
}

TEST_F(FrontEnd, FirstCompilesOnManyThreadsOpenTheInstanceOnce)
{
    // The adapter is opened on this thread because the fixture's open-on-first-use has no lock.
    // The threads then compete for the instance alone.
    Adapter();
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            std::array<std::uint8_t, kOutputBytes> output{};
            // Each thread has its own output and layout, as the fixture's members would be written
            // by all of them at once.
            std::array<std::uint8_t, 85> ownLayout{};
            // The threads wait until all eight have arrived, so that their first compiles overlap
            // as much as possible.
            ++ready;
            while (ready.load() < kThreads) {
            }
            Ocl().CompileOpenClToSpir(kSource, sizeof kSource, "", output.data(), ownLayout.data(), nullptr, 0);
            FreeOutputs(output.data(), ownLayout.data());
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(FrontEnds().Open(fe::Instance::Ocl).count, 1u);
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Ocl, 0).count, 1u);
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Ocl, 1).count, static_cast<std::uint32_t>(kThreads));
}

// The vector code generator's compiles ask whether the SPIR-V instance is open without its lock while
// another thread opens it: a thread that finds it open sees the handle and the entries its opener wrote.
TEST_F(FrontEnd, SpirVCompilesOnManyThreadsSeeTheInstanceTheFirstOneOpened)
{
    Adapter();
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<int> handles{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < kThreads) {
            }
            if (!Sprv().Opened()) {
                Sprv().LoadCompilerFrontEndSprv();
            }
            // Counts the threads that see the finished handle. One that found the instance open
            // too early would read another value and leave the total below 8.
            handles += Sprv().Handle() == fe::kSprvHandle ? 1 : 0;
            void* result = nullptr;
            Sprv().CompileSprv(kSource, sizeof kSource, " -vc-codegen ", &result);
            Sprv().ReleaseSprv(&result, Sprv().HandleAddress());
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(handles.load(), kThreads);
    EXPECT_EQ(FrontEnds().Open(fe::Instance::Sprv).count, 1u);
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Sprv, 1).count, static_cast<std::uint32_t>(kThreads));
    EXPECT_EQ(FrontEnds().LiveOutputs(), 0u);
}

}  // namespace
}  // namespace pipelinetest

#include "CompilerFixture.h"

#include "core/Exception.h"
#include "diagnostics/InstrumentationBridge.h"
#include "platform/kernel/StructuredException.h"
#include "profiles/ApplicationProfile.h"

#include <functional>
#include <string>
#include <vector>

namespace pipelinetest {
namespace {

using VANTO::E_FAIL;
using VANTO::S_OK;
namespace rec = VANTO::compiler_record;

struct ProductCodeCase {
    const char* name;
    std::uint32_t stored;
    std::uint32_t told;
    std::uint32_t toldCore;
};

class ProductCodes : public CompilerFixture, public ::testing::WithParamInterface<ProductCodeCase> {};

TEST_P(ProductCodes, ReachTheLibraryPatchedInTheOpenArgumentAndEntryZeroWhileTheAdapterKeepsItsOwn)
{
    const ProductCodeCase& c = GetParam();
    runtime.Record().Set32(F::ProductFamily, c.stored);
    runtime.Record().Set32(F::RenderCoreCode, 12);
    Compiler& compiler = TheCompiler();

    const VANTO::CompilerOpenArgument open = Ztc().LastOpen();
    EXPECT_EQ(open.interfaceVersion, 0xC0002u);
    EXPECT_EQ(open.platform.words[0], c.told);
    EXPECT_EQ(open.platform.words[3], c.toldCore);
    // Bytes 52..55: the object's table, entry 0 at byte 4 of the object.
    EXPECT_EQ(Address(open.table), Address(&compiler) + 4);
    const VANTO::PlatformRecord init = Ztc().InitPlatform();
    EXPECT_EQ(init.words[0], c.told);
    EXPECT_EQ(init.words[3], c.toldCore);
    EXPECT_EQ(0, std::memcmp(&init.words[4], GetAdapter().Record().At(F::PlatformBlock + 16), 32));
    EXPECT_EQ(GetAdapter().Record().U32(F::ProductFamily), c.stored);
    EXPECT_EQ(GetAdapter().Record().U32(F::RenderCoreCode), 12u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProductCodes,
                         ::testing::Values(ProductCodeCase{"Renamed1277", 1277, 1274, 3081},
                                           ProductCodeCase{"Preview", 0x7FFFFFFE, 1274, 3081},
                                           ProductCodeCase{"Ordinary1272", 1272, 1272, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CompilerFixture, EntryZeroGetsTheHardwareTableTheProfileFlagsTheGpuConfigurationAndTheActiveByte)
{
    TheCompiler();
    VANTO::AdapterRecord& record = GetAdapter().Record();
    for (std::uint32_t i = 0; i < F::SecondCapsBlockSize; ++i) {
        record.At(F::SecondCapsBlock)[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    for (std::uint32_t i = 0; i < F::FirstCapsBlockSize; ++i) {
        record.At(F::FirstCapsBlock)[i] = static_cast<std::uint8_t>(i * 5 + 3);
    }
    std::memset(record.At(F::SettingsBlock), 0xEE, F::SettingsBlockSize);
    VANTO::ApplicationProfile profile(&Entry());
    profile.SetFlags(0xA5A5F00Du);
    VANTO::InstrumentationBridge bridge(GetAdapter());
    bridge.SetActive(true);
    {
        Compiler second(&Entry(), 0xC0002, nullptr, &profile, &bridge);
        const VANTO::CompilerInitBlock block = Ztc().InitBlock();
        EXPECT_EQ(0, std::memcmp(block.hardwareTable.data(), record.At(F::SecondCapsBlock), 3072));
        EXPECT_EQ(block.profileFlags, 0xA5A5F00Du);
        EXPECT_EQ(block.reserved, 0u);
        EXPECT_EQ(0, std::memcmp(block.gpuConfig.data(), record.At(F::FirstCapsBlock), 224));
        const VANTO::CompilerInitOptions options = Ztc().InitOptions();
        EXPECT_EQ(options.reserved, 0u);
        EXPECT_EQ(options.instrumentationActive, 1u);
        EXPECT_EQ(Ztc().InitObject(), &second);
        EXPECT_EQ(second.Handle(), ztc::kHandle);
        for (unsigned i = 0; i < Compiler::kEntryCount; ++i) {
            EXPECT_EQ(second.Entry(i) != nullptr, ztc::Filled(i)) << "entry " << i;
        }
    }
    // Destroying it called entry 1 with the object.
    EXPECT_EQ(Ztc().Calls(1).count, 1u);
    // The adapter's own compiler was told no instrumentation.
    bridge.SetActive(false);
    Compiler third(&Entry(), 0xC0002, nullptr, &profile, &bridge);
    EXPECT_EQ(Ztc().InitOptions().instrumentationActive, 0u);
}

std::int32_t VANTO_STDCALL OpenFillingNothing(VANTO::CompilerOpenArgument*) { return 0; }
std::int32_t VANTO_STDCALL OpenFaulting(VANTO::CompilerOpenArgument*) { platform::RaiseFault(); }

struct RefusedInit {
    const char* name;
    std::function<void()> spoil;
};

class RefusedInits : public CompilerFixture, public ::testing::WithParamInterface<RefusedInit> {};

TEST_P(RefusedInits, FailTheOpenWithEFailAndLeaveNothingLoaded)
{
    GetParam().spoil();
    EXPECT_EQ(runtime.Open(), E_FAIL);
    EXPECT_EQ(platform::LiveModuleReferences(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedInits,
    ::testing::Values(
        RefusedInit{"AnswerZero", [] { ztc::State().knobs.initAnswer = 0; }},
        RefusedInit{"Fault", [] { ztc::State().knobs.faultingEntries = 1u << 0; }},
        RefusedInit{"EntryZeroNotFilled",
                    [] {
                        platform::RegisterModuleDouble(
                            u"ztc32.dll", {{"OpenCompiler12", reinterpret_cast<void*>(&OpenFillingNothing)}});
                    }},
        RefusedInit{"FaultInOpen",
                    [] {
                        platform::RegisterModuleDouble(u"ztc32.dll",
                                                       {{"OpenCompiler12", reinterpret_cast<void*>(&OpenFaulting)}});
                    }},
        RefusedInit{"NoOpenEntry", [] { platform::RegisterModuleDouble(u"ztc32.dll", {{"Other", nullptr}}); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CompilerFixture, AnotherInterfaceVersionGetsNoTableAndFails)
{
    TheCompiler();
    try {
        Compiler other(&Entry(), 0xC0003, nullptr, nullptr, nullptr);
        FAIL() << "opened with an interface the library does not know";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), E_FAIL);
    }
    EXPECT_EQ(Ztc().Calls(0).count, 1u) << "only the adapter's own compiler reached entry 0";
}

// Each wrapper against the entry it calls: a fault raised in the entry is E_FAIL, and the entry has
// received the wrapper's arguments in the table's order.
constexpr std::uintptr_t kAny = ~std::uintptr_t{0};

struct WrapperCase {
    const char* name;
    unsigned entry;
    std::function<void(Compiler&)> call;
    std::vector<std::uintptr_t> expected;
};

template <typename T = void>
T* P(std::uintptr_t value)
{
    return reinterpret_cast<T*>(value);
}

constexpr std::uintptr_t H = ztc::kHandle;
constexpr std::uintptr_t kTokens = 0x1000, kHash = 0x2000, kLayout = 0x3000, kStage = 0x44, kFlags = 0x55,
                         kRecord = 0x6000, kLink = 0x7000, kOut = 0x8000, kOverrides = 0x9000;

alignas(4) std::uint8_t streamOutDescription[64] = {};

std::vector<WrapperCase> WrapperCases()
{
    const std::uintptr_t L = kRecord + rec::kLongHeader, S = kRecord + rec::kShortHeader;
    const auto description = Address(streamOutDescription);
    return {
        {"CreateVertexShader", 2, [](Compiler& c) { c.CreateVertexShader(P(kTokens), P(kHash), P(kLayout), kFlags, P(kRecord)); },
         {H, kTokens, kHash, kLayout, kFlags, L}},
        {"CompileVertexStage", 3, [](Compiler& c) { c.CompileVertexStage(P(kLink), P(kRecord)); }, {H, kLink, kRecord}},
        {"DestroyVertexShader", 4, [](Compiler& c) { c.DestroyVertexShader(P(kRecord)); }, {L}},
        {"FreeVertexShaderOutput", 5, [](Compiler& c) { c.FreeVertexShaderOutput(P(kRecord)); }, {kRecord}},
        {"CompilePreGeometryStage", 6, [](Compiler& c) { c.CompilePreGeometryStage(P(kLink), P(kRecord)); },
         {H, kLink, kRecord}},
        {"CreateGeometryShader", 7,
         [](Compiler& c) { c.CreateGeometryShader(P(kTokens), P(kHash), P(kLayout), kStage, kFlags, P(kRecord)); },
         {H, kTokens, kHash, kLayout, kStage, kFlags, L}},
        {"CompileGeometryStage", 8, [](Compiler& c) { c.CompileGeometryStage(P(kLink), P(kRecord)); }, {H, kLink, kRecord}},
        {"CreateGeometryShaderWithStreamOutput", 9,
         [](Compiler& c) {
             WriteAt<std::uint32_t>(streamOutDescription, 4, kTokens);
             c.CreateGeometryShaderWithStreamOutput(streamOutDescription, P(kLayout), kStage, kFlags, P(kRecord));
         },
         {H, kTokens, description + 24, kLayout, description, kStage, kFlags, L}},
        {"DestroyGeometryShader", 11, [](Compiler& c) { c.DestroyGeometryShader(P(kRecord)); }, {L}},
        {"FreeGeometryShaderOutput", 12, [](Compiler& c) { c.FreeGeometryShaderOutput(P(kRecord)); }, {kRecord}},
        {"CreatePixelShader", 13, [](Compiler& c) { c.CreatePixelShader(P(kTokens), P(kHash), P(kLayout), kFlags, P(kRecord)); },
         {H, kTokens, kHash, kLayout, kFlags, S}},
        {"CompilePixelStage", 14, [](Compiler& c) { c.CompilePixelStage(P(kLink), P(kRecord)); }, {H, kLink, kRecord}},
        {"DestroyPixelShader", 15, [](Compiler& c) { c.DestroyPixelShader(P(kRecord)); }, {S}},
        {"FreePixelShaderOutput", 16, [](Compiler& c) { c.FreePixelShaderOutput(P(kRecord)); }, {kRecord}},
        {"CreateHullShader", 17,
         [](Compiler& c) { c.CreateHullShader(P(kTokens), P(kHash), P(kLayout), kStage, kFlags, P(kRecord)); },
         {H, kTokens, kHash, kLayout, kStage, kFlags, L}},
        {"CompileHullStage", 18, [](Compiler& c) { c.CompileHullStage(P(kLink), P(kRecord)); }, {H, kLink, kRecord}},
        {"DestroyHullShader", 19, [](Compiler& c) { c.DestroyHullShader(P(kRecord)); }, {L}},
        {"FreeHullShaderOutput", 20, [](Compiler& c) { c.FreeHullShaderOutput(P(kRecord)); }, {kRecord}},
        {"CreateDomainShader", 21,
         [](Compiler& c) { c.CreateDomainShader(P(kTokens), P(kHash), P(kLayout), kStage, kFlags, P(kRecord)); },
         {H, kTokens, kHash, kLayout, kStage, kFlags, L}},
        {"CompileDomainStage", 22, [](Compiler& c) { c.CompileDomainStage(P(kLink), P(kRecord)); }, {H, kLink, kRecord}},
        {"DestroyDomainShader", 23, [](Compiler& c) { c.DestroyDomainShader(P(kRecord)); }, {L}},
        {"FreeDomainShaderOutput", 24, [](Compiler& c) { c.FreeDomainShaderOutput(P(kRecord)); }, {kRecord}},
        {"CompileComputeKernel", 25,
         [](Compiler& c) { c.CompileComputeKernel(P(kTokens), P(kHash), P(kLayout), 0, P(kOverrides), P(kRecord)); },
         {H, kTokens, kHash, kLayout, 0, kOverrides, S}},
        {"DestroyComputeKernel", 26, [](Compiler& c) { c.DestroyComputeKernel(P(kRecord)); }, {S}},
        {"CallSlot27", 27, [](Compiler& c) { c.CallSlot27(P(kTokens), P(kHash), P(kLayout), kStage, kFlags, P(kRecord)); },
         {H, kTokens, kHash, kLayout, kStage, kFlags, S}},
        {"CallSlot28", 28, [](Compiler& c) { c.CallSlot28(P(kLink), P(kRecord)); }, {H, kLink, kRecord}},
        {"CallSlot30", 30, [](Compiler& c) { c.CallSlot30(P(kRecord)); }, {kRecord}},
        {"CallSlot31", 31, [](Compiler& c) { c.CallSlot31(P(kTokens), P(kHash), P(kLayout), kStage, kFlags, P(kRecord)); },
         {H, kTokens, kHash, kLayout, kStage, kFlags, S}},
        {"CallSlot32", 32, [](Compiler& c) { c.CallSlot32(P(kLink), P(kRecord)); }, {H, kLink, kRecord}},
        {"CallSlot34", 34, [](Compiler& c) { c.CallSlot34(P(kRecord)); }, {kRecord}},
        {"CompileGraphicsPipelineProgram", 35,
         [](Compiler& c) {
             VANTO::PipelineProgramDescription description{};
             WriteAt<std::uint32_t>(description.bytes, 0, 0x35353535);
             c.CompileGraphicsPipelineProgram(P(kLink), P(kOut), P(kLayout), description);
         },
         {H, kLink, kOut, kLayout, 0x35353535}},
        {"FreeGraphicsPipelineProgram", 36, [](Compiler& c) { c.FreeGraphicsPipelineProgram(P(kOut)); }, {kOut}},
        {"CallSlot37", 37, [](Compiler& c) { c.CallSlot37(P(kRecord), P(kOut), P(kLayout)); }, {H, kRecord, kOut, kLayout}},
        {"CallSlot38", 38, [](Compiler& c) { c.CallSlot38(P(kOut)); }, {kOut}},
        {"CreateRootSignatureLayout", 39,
         [](Compiler& c) { c.CreateRootSignatureLayout(0x99, P<const VANTO::RootLayoutRequest>(kRecord), P(kLayout)); },
         {0x99, kRecord, kLayout}},
        {"CallSlot40", 40, [](Compiler& c) { c.CallSlot40(P(kLayout)); }, {kLayout}},
        {"CallSlot41", 41,
         [](Compiler& c) {
             VANTO::SystemRoutineRecord routine;
             c.CallSlot41(2, routine);
         },
         {H, 2, kAny}},
        {"CallSlot42", 42,
         [](Compiler& c) {
             void* kernel = P(0x4242);
             c.CallSlot42(&kernel);
         },
         {0x4242}},
        {"CallSlot43", 43,
         [](Compiler& c) {
             const std::uint32_t address = 0x12340;
             c.CallSlot43(&address, P(kRecord));
         },
         {H, 0x12340, kRecord}},
        {"CallSlot44", 44, [](Compiler& c) { c.CallSlot44(P(kTokens), P(0x1111), P(kLayout), P(kLink), P(kOut)); },
         {H, kTokens, kLink, kLayout, kOut}},
        {"CallSlot45", 45, [](Compiler& c) { c.CallSlot45(P(kOut)); }, {kOut}},
    };
}

TEST_F(CompilerFixture, EveryWrapperPassesItsArgumentsInTheTablesOrderAndTurnsAFaultIntoEFail)
{
    Compiler& compiler = TheCompiler();
    for (const WrapperCase& c : WrapperCases()) {
        SCOPED_TRACE(c.name);
        Ztc().knobs.faultingEntries = 1ull << c.entry;
        const std::uint32_t before = Ztc().Calls(c.entry).count;
        try {
            c.call(compiler);
            ADD_FAILURE() << "the fault did not come through";
        } catch (const VANTO::Exception& e) {
            EXPECT_EQ(e.Result(), E_FAIL);
        }
        const ztc::EntryCalls calls = Ztc().Calls(c.entry);
        EXPECT_EQ(calls.count, before + 1);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            if (c.expected[i] != kAny) {
                EXPECT_EQ(calls.lastArguments[i], c.expected[i]) << "argument " << i;
            }
        }
    }
}

TEST_F(CompilerFixture, AFaultInEntryOneIsIgnoredAndTheCloseStillReleasesTheLibrary)
{
    TheCompiler();
    Ztc().knobs.faultingEntries = 1u << 1;
    EXPECT_EQ(runtime.Close(), S_OK);
    EXPECT_EQ(Ztc().Calls(1).count, 1u);
    EXPECT_EQ(platform::LiveModuleReferences(), 0);
}

TEST_F(CompilerFixture, ClosingTheAdapterAfterTwoDevicesCallsEntryOneOnceThenReleasesTheLibrary)
{
    TheCompiler();
    const void* object = GetAdapter().Compiler();
    {
        auto first = CreateDevice();
        auto second = CreateDevice();
    }
    EXPECT_EQ(Ztc().Calls(1).count, 0u);
    platform::ClearModuleCallLog();
    EXPECT_EQ(runtime.Close(), S_OK);
    const ztc::EntryCalls close = Ztc().Calls(1);
    EXPECT_EQ(close.count, 1u);
    EXPECT_EQ(close.lastArguments[0], Address(object));
    const std::vector<std::string> log = platform::ModuleCallLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "free ztc32.dll"), log.end());
    EXPECT_EQ(platform::LiveModuleReferences(), 0);
}

TEST_F(CompilerFixture, TheLibraryComesByBareNameOrFromTheDriversFolderAsTheRecordSays)
{
    const auto compilerLoad = [] {
        const std::vector<std::string> log = platform::ModuleCallLog();
        auto load = std::find_if(log.begin(), log.end(),
                                 [](const std::string& line) { return line.find("ztc32.dll") != std::string::npos; });
        return load != log.end() ? *load : std::string();
    };
    platform::ClearModuleCallLog();
    TheCompiler();
    EXPECT_EQ(compilerLoad(), "load ztc32.dll");
    // In process the driver's folder is the test program's, which holds no layout library: a second
    // compiler on the adapter shows the other way.
    GetAdapter().Record().SetU32(F::SiblingFolderWord, GetAdapter().Record().U32(F::SiblingFolderWord) | 0x400);
    platform::ClearModuleCallLog();
    Compiler fromFolder(&Entry(), 0xC0002, nullptr, nullptr, nullptr);
    const std::string load = compilerLoad();
    EXPECT_EQ(load.rfind("load Z:\\", 0), 0u) << load;
    EXPECT_EQ(load.substr(load.size() - 10), "\\ztc32.dll") << load;
}

}  // namespace
}  // namespace pipelinetest

#include "AdapterFixture.h"

#include "entry/AdapterFunctions.h"
#include "pipeline/ShaderCompiler.h"
#include "platform/windows/Paths.h"

#include <filesystem>
#include <sys/stat.h>

namespace entrytest {
namespace {

using VANTO::E_FAIL;
using VANTO::E_INVALIDARG;
using VANTO::S_OK;

std::uint64_t MtimeSeconds(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_mtime) : 0;
}

struct BadOpen {
    const char* name;
    void (*spoil)(platform::runtime::RuntimeAdapter&, ddi::D3D12DDIARG_OPENADAPTER&);
};

class OpenAdapterRejects : public AdapterFixture, public ::testing::WithParamInterface<BadOpen> {};

TEST_P(OpenAdapterRejects, BadArgumentBlocksWithInvalidArgAndLoadsNothing)
{
    auto args = platform::runtime::MakeOpenAdapterArgs(runtime.Info(), nullptr, nullptr);
    ddi::D3D12DDI_ADAPTERFUNCS funcs{};
    args.pAdapterFuncs = &funcs;
    GetParam().spoil(runtime, args);
    void* field1 = args.hAdapter.pDrvPrivate;
    EXPECT_EQ(OpenAdapter_Ryl9(&args), E_INVALIDARG);
    EXPECT_EQ(args.hAdapter.pDrvPrivate, field1);
    EXPECT_EQ(platform::LiveModuleReferences(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenAdapterRejects,
    ::testing::Values(BadOpen{"Stamp20279", [](auto& rt, auto&) { rt.Info().SetStamp(20279); }},
                      BadOpen{"Stamp20281", [](auto& rt, auto&) { rt.Info().SetStamp(20281); }},
                      BadOpen{"NullInfoBlock", [](auto&, auto& a) { a.hAdapter.pDrvPrivate = nullptr; }},
                      BadOpen{"NullFunctionTable", [](auto&, auto& a) { a.pAdapterFuncs = nullptr; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenAdapter, NullArgumentBlockIsInvalidArg) { EXPECT_EQ(OpenAdapter_Ryl9(nullptr), E_INVALIDARG); }

TEST_F(AdapterFixture, OpenMakesOneAdapterInATwelveByteEntry)
{
    runtime.Info().SetCount(3);
    runtime.Record().Set32(F::RuntimeAdapterHandle, 0xDEADBEEF);
    Open();
    EXPECT_EQ(runtime.Info().Count(), 1u);
    const auto* words = static_cast<const std::uint32_t*>(runtime.Handle().pDrvPrivate);
    ASSERT_NE(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(Adapter().Entry(), &Entry());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&Adapter()) % 16, 0u);
    // The record copy holds the runtime's adapter handle, whatever the caller put there.
    EXPECT_EQ(Adapter().Record().U32(F::RuntimeAdapterHandle),
              reinterpret_cast<std::uintptr_t>(platform::runtime::DefaultRuntimeAdapterHandle()));
    for (auto* fn : {reinterpret_cast<void*>(runtime.Functions().pfnCalcPrivateDeviceSize),
                     reinterpret_cast<void*>(runtime.Functions().pfnDestroyDevice)}) {
        EXPECT_NE(fn, nullptr);
    }
}

TEST_F(AdapterFixture, AdapterMembersAreSeededFromTheRecord)
{
    runtime.Record().Set32(F::UnitCount, 24);
    Open();
    VANTO::Adapter& a = Adapter();
    EXPECT_EQ(a.InterfaceVersion(), 0u);
    for (VANTO::CompilerFrontEnd* frontEnd : {&a.SprvFrontEnd(), &a.OclFrontEnd()}) {
        EXPECT_EQ(frontEnd->AdapterContext(), a.Compiler()->AdapterContext());
        EXPECT_EQ(0, std::memcmp(frontEnd->Platform().words.data(), a.Record().At(F::PlatformBlock), 48));
        EXPECT_FALSE(frontEnd->Opened());
        EXPECT_EQ(frontEnd->Entry(0), nullptr);
    }
    EXPECT_TRUE(a.OclFrontEnd().DirectAccess());
    EXPECT_EQ(a.MlBlock().version, "");
    EXPECT_EQ(a.MlBlock().driverVersion, "0.0.0.0");
    EXPECT_EQ(a.MlBlock().unitCount, 24u);
    EXPECT_EQ(a.ControlPanel().Word(3), 1u);
    EXPECT_EQ(a.ControlPanel().Word(10), 50u);
    EXPECT_FALSE(a.InPlaceParts().antiAliasing || a.InPlaceParts().sharpening);
    EXPECT_EQ(a.InPlaceParts().savedFillEntry, nullptr);
    EXPECT_EQ(a.CacheBypassHashes().size(), 98u);
    EXPECT_EQ(a.CacheBypassHashes().count(0xF4796335ED72DB42ull), 1u);
    EXPECT_EQ(a.CacheBypassHashes().count(0x246A50AB665B496Full), 1u);
    EXPECT_NE(a.Compiler(), nullptr);
    EXPECT_NE(a.LayoutLibrary().Client(), nullptr);
}

TEST_F(AdapterFixture, FileTimesComeFromTheFilesAndAnAbsentOneIsZero)
{
    Open();
    // The test program is not the driver: no ztd12umd32.dll lies beside it, and the open still succeeds.
    EXPECT_EQ(Adapter().DriverFileTime(), 0u);
    std::filesystem::path windowsView = *platform::ToLinuxPath(platform::GetModuleFileName(Adapter().Compiler()->Module()));
    EXPECT_EQ(windowsView.filename(), "ztc32.dll");
    std::string compiler = windowsView.replace_filename("ztc32.so").string();
    EXPECT_NE(Adapter().CompilerFileTime(), 0u);
    EXPECT_EQ(Adapter().CompilerFileTime(), MtimeSeconds(compiler));
}

TEST_F(AdapterFixture, MissingLayoutLibraryOrCompilerFailsTheOpenAndLeavesNothing)
{
    for (const char16_t* missing : {u"ztdlmx32.dll", u"ztc32.dll"}) {
        platform::SetModuleLoadFailure(missing, true);
        void* block = runtime.Info().Data();
        EXPECT_EQ(runtime.Open(), E_FAIL);
        EXPECT_EQ(runtime.OpenArgs().hAdapter.pDrvPrivate, block);
        EXPECT_EQ(platform::LiveModuleReferences(), 0);
        platform::SetModuleLoadFailure(missing, false);
    }
    Open();
}

TEST_F(AdapterFixture, CompilerWithoutItsEntryFailsAndIsUnloaded)
{
    platform::RegisterModuleDouble(u"ztc32.dll", {{"SomethingElse", nullptr}});
    EXPECT_EQ(runtime.Open(), E_FAIL);
    EXPECT_EQ(platform::LiveModuleReferences(), 0);
    platform::UnregisterModuleDouble(u"ztc32.dll");
}

TEST(ShaderCompiler, NullEntryIsInvalidArg)
{
    try {
        VANTO::ShaderCompiler<VANTO::AdapterTraits_Ryl9> compiler(nullptr, 0xC0002, nullptr, nullptr, nullptr);
        FAIL() << "constructed without an adapter";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), E_INVALIDARG);
    }
}

TEST_F(AdapterFixture, CloseRejectsANullHandleAndReleasesEverything)
{
    Open();
    EXPECT_GT(platform::LiveModuleReferences(), 0);
    EXPECT_EQ(runtime.Functions().pfnCloseAdapter(ddi::D3D12DDI_HADAPTER{nullptr}), E_INVALIDARG);
    EXPECT_EQ(runtime.Close(), S_OK);
    EXPECT_EQ(platform::LiveModuleReferences(), 0);
}

TEST_F(AdapterFixture, ReleasingAnAdapterClearsItsEntry)
{
    Open();
    VANTO::AdapterEntry* entries = &Entry();
    VANTO::ReleaseAdapters(entries, 1);
    EXPECT_EQ(entries[0].adapter, nullptr);
    // A close of the same entry finds no adapter.
    EXPECT_EQ(runtime.Close(), E_INVALIDARG);
    delete[] entries;
    EXPECT_EQ(platform::LiveModuleReferences(), 0);
}

TEST(OpenAdapter, ManyAdaptersOpenAndCloseWithoutLeftovers)
{
    std::vector<std::unique_ptr<platform::runtime::RuntimeAdapter>> open;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 8; ++i) {
            auto rt = std::make_unique<platform::runtime::RuntimeAdapter>(&OpenAdapter_Ryl9);
            rt->Record().SetBit32(F::SiblingFolderWord, 10, false);
            ASSERT_EQ(rt->Open(), S_OK);
            open.push_back(std::move(rt));
        }
        for (auto& rt : open) {
            EXPECT_EQ(rt->Close(), S_OK);
        }
        open.clear();
        EXPECT_EQ(platform::LiveModuleReferences(), 0);
    }
}

}  // namespace
}  // namespace entrytest

#include "AdapterFixture.h"

#include "entry/VideoBridge.h"
#include "platform/kernel/StructuredException.h"

#include <algorithm>

namespace entrytest {
namespace {

using VANTO::E_INVALIDARG;
using VANTO::HRESULT;
using VANTO::S_OK;

const ddi::DdiFunction kSentinel = reinterpret_cast<ddi::DdiFunction>(std::uintptr_t(0xCDCDCDCD));
constexpr std::uint32_t kVideoTableType = 4;

class VideoBridge : public AdapterFixture {
protected:
    VideoBridge() { runtime.Record().Set8(F::NoVideoByte, 0); }
    ~VideoBridge() override
    {
        // A test may have closed the runtime itself. Closing comes before unregistering because
        // Close still releases the video DLL.
        if (runtime.IsOpen()) {
            runtime.Close();
        }
        platform::UnregisterModuleDouble(u"ztd12dxva32.dll");
    }

    void OpenAt(std::uint64_t version)
    {
        Open();
        runtime.CreateDevice(version);
    }

    HRESULT FillVideo(std::uint32_t type = kVideoTableType)
    {
        // Every call starts from fresh sentinels, so Untouched speaks only of the latest fill.
        table.assign(16, kSentinel);
        return runtime.Functions().pfnFillDdiTable(runtime.Handle(), type, table.data(), 64, 0, {nullptr});
    }

    bool Untouched() const
    {
        // An empty table would also pass, so this means something only after FillVideo.
        return std::all_of(table.begin(), table.end(), [](auto e) { return e == kSentinel; });
    }

    int LoadsOfTheVideoDll() const
    {
        auto log = platform::ModuleCallLog();
        return int(std::count(log.begin(), log.end(), "load ztd12dxva32.dll"));
    }

    std::vector<ddi::DdiFunction> table;
};

// How often the stand-in library was opened, through its own counter.
int StandInOpenings()
{
    // This load and free go through the same platform calls as the bridge's, so they can show up
    // in the module log.
    platform::ModuleHandle module = platform::LoadModule("ztd12dxva32.dll");
    auto openings = reinterpret_cast<int (*)()>(platform::GetProcAddress(module, "VideoStandInOpenings"));
    // With the counter missing both readings are -1, and the caller's check for before + 1
    // compares -1 with 0 and fails instead of passing by accident.
    int n = openings != nullptr ? openings() : -1;
    platform::FreeModule(module);
    return n;
}

TEST_F(VideoBridge, TwoVideoTableFillsOpenTheDllOnce)
{
    OpenAt(Version(0xC0050, 8));
    int before = StandInOpenings();
    // Drops the load made by StandInOpenings, so that the count below holds the bridge's loads
    // only. For the same reason that count is taken before the counter is read again.
    platform::ClearModuleCallLog();
    EXPECT_EQ(FillVideo(), S_OK);
    EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](auto e) { return e == nullptr; }));  // the DLL's fill
    EXPECT_EQ(FillVideo(11), S_OK);
    EXPECT_EQ(LoadsOfTheVideoDll(), 1);
    EXPECT_EQ(StandInOpenings(), before + 1);
}

TEST_F(VideoBridge, ReleasingTheLastOpeningClearsTheVideoTablesAndFreesTheDll)
{
    OpenAt(Version(0xC0050, 8));
    ASSERT_EQ(FillVideo(), S_OK);
    // A reference, so the checks after the release see the adapter's current state and not a copy.
    auto& tables = Adapter().DdiTables();
    ASSERT_NE(tables.videoModule, nullptr);
    ASSERT_NE(tables.videoAdapterFunctions[VANTO::AdapterDdiTables::kVideoFillEntry], nullptr);
    VANTO::ReleaseVideoDll(Adapter());
    EXPECT_EQ(tables.videoModule, nullptr);
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_EQ(tables.videoAdapterFunctions[i], nullptr) << i;
    }
    EXPECT_EQ(platform::GetModuleHandle(u"ztd12dxva32.dll"), nullptr);
}

TEST_F(VideoBridge, CloseReleasesTheVideoDll)
{
    OpenAt(Version(0xC0050, 8));
    ASSERT_EQ(FillVideo(), S_OK);
    EXPECT_EQ(runtime.Close(), S_OK);
    EXPECT_EQ(platform::LiveModuleReferences(), 0);
}

TEST_F(VideoBridge, WithTheRecordsNoVideoBitTheTableIsAnsweredAndLeftAlone)
{
    // Overrides the 0 set by the fixture's constructor, and does so before the adapter opens.
    runtime.Record().Set8(F::NoVideoByte, 1);
    OpenAt(Version(0xC0050, 8));
    platform::ClearModuleCallLog();
    EXPECT_EQ(FillVideo(), S_OK);
    EXPECT_TRUE(Untouched());
    EXPECT_EQ(LoadsOfTheVideoDll(), 0);
    runtime.CreateDevice(Version(0xC001E, 4));
    EXPECT_EQ(FillVideo(), S_OK);
    // The same table type is refused at this version, the lowest of the three used here, although
    // the two above answer S_OK.
    runtime.CreateDevice(Version(0xC0014, 8));
    EXPECT_EQ(FillVideo(), E_INVALIDARG);
    EXPECT_TRUE(Untouched());
}

TEST_F(VideoBridge, AMissingVideoDllAnswersTheTableAndCountsTheOpeningOff)
{
    platform::SetModuleLoadFailure(u"ztd12dxva32.dll", true);
    OpenAt(Version(0xC0050, 8));
    EXPECT_EQ(FillVideo(), S_OK);
    EXPECT_TRUE(Untouched());
    EXPECT_EQ(Adapter().DdiTables().videoOpenCount, 0);
    // The load failure is platform state that outlives the test. The checks above are EXPECTs, so
    // this line is reached even when one fails.
    platform::SetModuleLoadFailure(u"ztd12dxva32.dll", false);
}

// In-process video DLLs.
struct Video {
    // The bridge calls plain function pointers that carry no context, so the doubles record into
    // statics. Register clears fills only; answer keeps its value until a test resets it.
    static inline std::uint64_t openedWith = 0;
    static inline std::vector<std::pair<std::uint32_t, std::uint32_t>> fills;  // (type, size)
    static inline HRESULT answer = S_OK;

    static HRESULT VANTO_STDCALL Fill(ddi::D3D12DDI_HADAPTER, std::uint32_t type, void*, std::uint32_t size,
                                      std::uint32_t variant, ddi::D3D12DDI_HRTTABLE)
    {
        EXPECT_EQ(variant, 0u);
        fills.emplace_back(type, size);
        // Type 0 succeeds whatever answer says, so a refusal set by a test begins with the tables
        // after the device-core one.
        return type == 0 ? S_OK : answer;
    }
    static HRESULT VANTO_STDCALL Open(ddi::DdiFunction* functions, std::uint64_t version)
    {
        openedWith = version;
        functions[VANTO::AdapterDdiTables::kVideoFillEntry] = reinterpret_cast<ddi::DdiFunction>(&Fill);
        return S_OK;
    }
    static HRESULT VANTO_STDCALL OpenWithoutFill(ddi::DdiFunction*, std::uint64_t) { return S_OK; }
    static HRESULT VANTO_STDCALL OpenFaulting(ddi::DdiFunction*, std::uint64_t) { platform::RaiseFault(); }

    static void Register(void* open)
    {
        fills.clear();
        // The stdcall decoration ends in the size of the arguments: a four-byte pointer and an
        // eight-byte version make 12.
        platform::RegisterModuleDouble(u"ztd12dxva32.dll", {{"_OpenDxva12@12", open}});
    }
};

struct OpenSizeCase {
    std::uint64_t version;
    std::uint32_t deviceTableSize;
};

class VideoOpen : public VideoBridge, public ::testing::WithParamInterface<OpenSizeCase> {};

TEST_P(VideoOpen, TheDllIsOpenedWithTheVersionAndFillsItsDeviceTableInTheVersionsSize)
{
    Video::Register(reinterpret_cast<void*>(&Video::Open));
    OpenAt(GetParam().version);
    EXPECT_EQ(FillVideo(), S_OK);
    EXPECT_EQ(Video::openedWith, GetParam().version);
    // At its opening the device-core table and the direct command-list table, then the table asked for.
    ASSERT_EQ(Video::fills.size(), 3u);
    EXPECT_EQ(Video::fills[0], (std::pair{0u, GetParam().deviceTableSize}));
    // 68 entries of four bytes, 272 in all, at every version; only the device-core size varies
    // with the parameter.
    EXPECT_EQ(Video::fills[1], (std::pair{1u, 68u * 4}));
    EXPECT_EQ(Video::fills[2], (std::pair{kVideoTableType, 64u}));
}

// The sizes are in bytes: 368 is 92 four-byte entries and 488 is 122. The last two versions share
// one size.
INSTANTIATE_TEST_SUITE_P(Versions, VideoOpen,
                         ::testing::Values(OpenSizeCase{Version(0xC001E, 4), 368}, OpenSizeCase{Version(0xC0028, 3), 384},
                                           OpenSizeCase{Version(0xC0032, 4), 456}, OpenSizeCase{Version(0xC003C, 4), 460},
                                           OpenSizeCase{Version(0xC0046, 6), 484}, OpenSizeCase{Version(0xC0050, 1), 488},
                                           OpenSizeCase{Version(0xC0051, 0x5C), 488}));

TEST_F(VideoBridge, ATableTheDllRefusesIsRefused)
{
    Video::Register(reinterpret_cast<void*>(&Video::Open));
    Video::answer = E_INVALIDARG;
    OpenAt(Version(0xC0050, 8));
    EXPECT_EQ(FillVideo(), E_INVALIDARG);
    EXPECT_TRUE(Untouched());
    // Later tests share this static and expect fills to succeed.
    Video::answer = S_OK;
}

TEST_F(VideoBridge, ADllWithoutAFillEntryLeavesTheTableAlone)
{
    Video::Register(reinterpret_cast<void*>(&Video::OpenWithoutFill));
    OpenAt(Version(0xC0050, 8));
    EXPECT_EQ(FillVideo(), S_OK);
    EXPECT_TRUE(Untouched());
    // A missing fill entry is no failure to open: the DLL stays loaded, unlike in the two tests
    // below.
    EXPECT_NE(Adapter().DdiTables().videoModule, nullptr);
}

TEST_F(VideoBridge, ADllThatFaultsInItsOpenIsReleased)
{
    Video::Register(reinterpret_cast<void*>(&Video::OpenFaulting));
    OpenAt(Version(0xC0050, 8));
    EXPECT_EQ(FillVideo(), S_OK);
    EXPECT_TRUE(Untouched());
    // The fault has to be caught on the bridge's side, since FillVideo still returns S_OK, and the
    // module loaded before it must be let go.
    EXPECT_EQ(Adapter().DdiTables().videoModule, nullptr);
    EXPECT_EQ(platform::GetModuleHandle(u"ztd12dxva32.dll"), nullptr);
}

TEST_F(VideoBridge, ADllWithoutItsOpenEntryIsReleased)
{
    // The module itself loads; only the lookup of its open entry fails.
    platform::RegisterModuleDouble(u"ztd12dxva32.dll", {{"SomethingElse", nullptr}});
    OpenAt(Version(0xC0050, 8));
    EXPECT_EQ(FillVideo(), S_OK);
    EXPECT_TRUE(Untouched());
    EXPECT_EQ(platform::GetModuleHandle(u"ztd12dxva32.dll"), nullptr);
}

TEST(VideoBridgeOpen, ANullEntryIsInvalidArg) { EXPECT_EQ(VANTO::OpenVideoDll(nullptr), E_INVALIDARG); }

}  // namespace
}  // namespace entrytest

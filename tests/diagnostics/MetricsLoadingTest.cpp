// Loading the two metrics libraries at device creation: the adapter's switch, the context the command
// library creates, the record and tables the session library is opened with, and the context deleted
// with the device. Every failure on the way leaves the device working and the bridge off.
#include "MetricsFixture.h"

#include "commands/QueueSubmission.h"
#include "entry/Adapter.h"
#include "entry/DriverModule.h"
#include "platform/windows/WideString.h"

#include <algorithm>
#include <functional>

namespace diagtest {
namespace {

bool Logged(const std::string& what)
{
    // A bare file name matches any line that mentions the module, while "load ztdmd32.dll" matches
    // only a load by that plain name.
    const auto log = platform::ModuleCallLog();
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.find(what) != std::string::npos; });
}

class MetricsLoading : public MetricsFixture {};

TEST_F(MetricsLoading, WithTheSwitchClearNothingIsLoadedAndNoTableFilled)
{
    // The fixture's constructor set bit 9, so it has to be cleared before the adapter is opened.
    runtime.Record().SetBit32(F::SiblingFolderWord, 9, false);
    OpenAdapter();
    // Loads made while the adapter opened are dropped, so the log holds only what creating the
    // device adds.
    platform::ClearModuleCallLog();
    Create();
    EXPECT_FALSE(Logged("ztdml32")) << "the command library";
    EXPECT_FALSE(Logged("ztdmd32")) << "the session library";
    EXPECT_EQ(Bridge().active, 0u);
    EXPECT_EQ(Bridge().contextCreate, nullptr);
    // The adapter's table has its five entries even with the switch clear; they just stay null.
    const auto& adapterTable = GetAdapter().MetricsListCallbacks();
    EXPECT_EQ(adapterTable.size(), 5u);
    EXPECT_TRUE(std::all_of(adapterTable.begin(), adapterTable.end(), [](auto f) { return f == nullptr; }));
    EXPECT_EQ(Bridge().record.tag, 0u);
}

TEST_F(MetricsLoading, TheLibrariesAreHandedTheClientDataAndTheCallbackRecord)
{
    Create();
    // The records carry 32-bit values, so pointers are compared by their low 32 bits, which is
    // what Word keeps.
    const std::uint32_t handleValue = Word(DeviceHandle().pDrvPrivate);
    const ztdml::Records created = CommandLibrary();
    EXPECT_EQ(created.creates, 1u);
    EXPECT_EQ(created.lastApi, 4u);
    EXPECT_EQ(created.lastGeneration, 1u) << "render core 12";
    const m::ClientData& client = created.lastClient;
    // The client data points at the bridge's own field. The value the library read through that
    // pointer is checked separately on the next line.
    EXPECT_EQ(client.handleValue, &Bridge().handleValue);
    EXPECT_EQ(created.lastHandleValue, handleValue);
    EXPECT_EQ(client.runtimeDevice, Word(device->Args().hRTDevice.handle));
    EXPECT_EQ(client.runtimeAdapter, Word(runtime.OpenArgs().hRTAdapter.handle));
    EXPECT_EQ(client.runtimeCallback, Word(reinterpret_cast<const void*>(host.kernel.Table()->Entries[9])));
    EXPECT_EQ(client.one, 1u);
    EXPECT_EQ(client.three, 3u);
    EXPECT_EQ(std::vector<std::uint32_t>(created.lastOptions.words, created.lastOptions.words + 6),
              (std::vector<std::uint32_t>{0, 0, 1, 0, 2, 0}));
    EXPECT_EQ(created.nonNullClientCallbacks, 0u) << "the driver offers the library no client callbacks";
    EXPECT_EQ(Bridge().libraryContext, created.lastContext);

    const ztdmd::Opened opened = SessionLibrary();
    EXPECT_EQ(opened.opens, 1u);
    EXPECT_EQ(opened.block.version, 256u);
    EXPECT_EQ(opened.block.all, 0xFFFFFFFFu);
    EXPECT_EQ(opened.block.handleValue, handleValue);
    ASSERT_NE(opened.block.record, nullptr);
    const m::MetricsCallbackRecord& record = *opened.block.record;
    EXPECT_EQ(record.tag, 0xFFABCDFFu);
    EXPECT_EQ(record.version, 2u);
    EXPECT_EQ(record.handleValue, handleValue);
    // The comparison runs over the length of the driver's own table, so an entry added there is
    // covered without changing the test.
    const auto& deviceEntries = VANTO::MetricsCallbackEntries().first;
    EXPECT_TRUE(std::equal(deviceEntries.begin(), deviceEntries.end(), record.deviceTable));
    EXPECT_EQ(QueueTable().queueCallback, reinterpret_cast<ddi::DdiFunction>(&VANTO::SetQueueMetricsConfiguration));
    // The slots stay zero until the library registers functions through the device callbacks.
    EXPECT_EQ(std::vector<std::uint32_t>(QueueTable().slots, QueueTable().slots + 3), (std::vector<std::uint32_t>{0, 0, 0}));
    const auto& adapterTable = GetAdapter().MetricsListCallbacks();
    EXPECT_TRUE(std::equal(adapterTable.begin(), adapterTable.end(), record.listTable)) << "the adapter's copy";
    EXPECT_EQ(Bridge().active, 1u);
    EXPECT_EQ(Bridge().open, 0u) << "until the library calls device callback 0";

    const std::uint32_t context = created.lastContext;
    device->Destroy();
    EXPECT_EQ(CommandLibrary().deletes, 1u);
    EXPECT_EQ(CommandLibrary().lastDeleted, context);
}

TEST_F(MetricsLoading, EachDeviceCreatesItsOwnContextFromTheLoadedModules)
{
    Create();
    auto second = CreateDevice(kInterface);
    EXPECT_EQ(CommandLibrary().creates, 2u);
    EXPECT_EQ(DeviceOf(*second).Metrics().libraryContext, Bridge().libraryContext + 1);
    EXPECT_EQ(SessionLibrary().opens, 2u);
    second->Destroy();
    EXPECT_EQ(CommandLibrary().lastDeleted, Bridge().libraryContext + 1);
}

// The pair is the render core code put into the record and the generation the command library must
// then be created with.
class MetricsGeneration : public MetricsFixture, public testing::WithParamInterface<std::pair<std::uint32_t, std::uint32_t>> {};

TEST_P(MetricsGeneration, FollowsTheRenderCore)
{
    // Replaces the 12 set by the fixture's constructor, and must do so before Create passes the
    // generation on.
    runtime.Record().Set32(F::RenderCoreCode, GetParam().first);
    Create();
    EXPECT_EQ(CommandLibrary().lastGeneration, GetParam().second);
}

// Cores 12, 15 and 16 map to generations 1, 4 and 4; the codes 9 and 3077 must still load the
// library, with generation 0.
INSTANTIATE_TEST_SUITE_P(RenderCores, MetricsGeneration,
                         testing::Values(std::pair{12u, 1u}, std::pair{15u, 4u}, std::pair{16u, 4u}, std::pair{9u, 0u},
                                         std::pair{3077u, 0u}));

// Registered as the only entry of a module double, so the delete entry cannot be found. Being
// called at all is the failure: the driver has to look for the delete entry before it creates a
// context.
std::uint32_t VANTO_STDCALL CountedCreate(std::uint32_t, std::uint32_t, const m::CreateData*, std::uint32_t*)
{
    ADD_FAILURE() << "no context without a delete entry";
    return 0;
}

TEST_F(MetricsLoading, AnyFailureOnTheWayLeavesTheBridgeOffAndTheDeviceWorking)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool sessionLoaded;
        std::uint32_t deletes;   // of the stand-in's context delete
        bool contextMade;        // deleted with its context, else with 0
    };
    // The first two cases find no delete entry, so nothing is deleted. The refused context comes
    // after the entry was found, so destroying the device calls it once with 0. In the last two
    // the context exists before the session library fails, so that context is deleted.
    const Case cases[] = {
        {"no command library", [] { platform::SetModuleLoadFailure(u"ztdml32.dll", true); }, false, 0, false},
        {"no context delete entry",
         [] {
             platform::RegisterModuleDouble(u"ztdml32.dll", {{"ContextCreate_1_0", reinterpret_cast<void*>(&CountedCreate)}});
         },
         false, 0, false},
        {"a refused context", [] { SetKnobs({.createAnswer = 1}); }, false, 1, false},
        {"no session library", [] { platform::SetModuleLoadFailure(u"ztdmd32.dll", true); }, false, 1, true},
        {"a refused open", [] { StandIn<ztdmd::AnswerFn>("ztdmd32.dll", ztdmd::kAnswerEntry)(5); }, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Answers outlast a case. Without this reset the createAnswer of 1 from the third case
        // would also refuse the context in the fourth.
        SetKnobs({});
        StandIn<ztdmd::AnswerFn>("ztdmd32.dll", ztdmd::kAnswerEntry)(0);
        // Both counts are taken before the case is arranged, because reading them goes through
        // LoadModule, which a case may make fail.
        const std::uint32_t deletesBefore = CommandLibrary().deletes;
        const std::uint32_t opensBefore = SessionLibrary().opens;
        c.arrange();
        platform::ClearModuleCallLog();
        Create();
        // Read before SessionLibrary below loads the module on the test's own behalf.
        const bool sessionLoaded = Logged("load ztdmd32.dll");
        platform::SetModuleLoadFailure(u"ztdml32.dll", false);
        platform::SetModuleLoadFailure(u"ztdmd32.dll", false);
        platform::UnregisterModuleDouble(u"ztdml32.dll");
        EXPECT_EQ(Bridge().active, 0u);
        EXPECT_EQ(sessionLoaded, c.sessionLoaded);
        EXPECT_EQ(SessionLibrary().opens, opensBefore + (c.sessionLoaded ? 1 : 0));
        const std::uint32_t session = 1;
        // Taken from the driver's own entries, since in most cases the session library was never
        // handed a record to call through.
        EXPECT_EQ(reinterpret_cast<ddi::Pfn<m::shape::OpenMetricsContext>>(VANTO::MetricsCallbackEntries().first[0])(
                      DeviceHandle(), &session),
                  E_ACCESSDENIED)
            << "callback 0 needs the opened session";
        device->Destroy();
        EXPECT_EQ(CommandLibrary().deletes, deletesBefore + c.deletes) << "the delete entry, whenever resolved";
        // With no delete in this round, lastDeleted would still show an earlier one.
        if (c.deletes != 0) {
            EXPECT_EQ(CommandLibrary().lastDeleted, c.contextMade ? CommandLibrary().lastContext : 0u);
        }
        // Leaves TearDown no device to destroy after the last case.
        device.reset();
    }
}

// The value 0x600 is bit 9 (0x200), which switches the metrics libraries on, together with bit 10
// (0x400), which has them loaded from the driver's folder.
TEST_F(MetricsLoading, TheSwitchForTheDriversFolderLoadsBothByFullPath)
{
    OpenAdapter();
    // Only the device's own loads follow it here: the adapter's siblings are loaded already.
    GetAdapter().Record().SetU32(F::SiblingFolderWord, GetAdapter().Record().U32(F::SiblingFolderWord) | 0x600);
    platform::ClearModuleCallLog();
    Create();
    const std::string path = platform::Utf16ToUtf8(VANTO::GetDriverFolderPath("ztdml32.dll"));
    // A search that may only match at position 0 is a test for the prefix.
    EXPECT_EQ(path.rfind("Z:\\", 0), 0u) << path;
    EXPECT_TRUE(Logged(path)) << "by full path from the driver's folder";
    // In a load by full path the folder stands between "load " and the file name, so this text
    // appears only for a load by plain name.
    EXPECT_FALSE(Logged("load ztdml32.dll"));
}

}  // namespace
}  // namespace diagtest

// The metrics libraries end to end: the device loads both stand-ins, the session library starts its
// session, makes a query heap and has a query begun and ended on a direct list through the tables it
// was handed; the list is closed and executed, and the command-stream reader finds the command
// library's two packets in what the GPU runs.
#include "MetricsFixture.h"

#include "commands/MetricsCallbacks.h"
#include "platform/runtime/CommandStreamReader.h"

namespace diagtest {
namespace {

class MetricsEndToEnd : public MetricsFixture {};

TEST_F(MetricsEndToEnd, AQueryRecordedByTheLibraryRunsTheCommandLibrarysPackets)
{
    Create();
    ASSERT_EQ(Activate(0x5E55), S_OK);
    m::BufferDescription description{nullptr, 0, 4, {}};
    ASSERT_EQ(DeviceCallback<m::shape::CreateMetricsQueryBuffer>(1)(DeviceHandle(), &description), S_OK);
    const ddi::D3D12DDI_HQUERYHEAP heap{description.record};

    Submitter s;
    Make(s);
    const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{s.Recorder(), {nullptr}, 0, 0, 0};
    List<sh::ResetCommandList>(1)(s.List(), &reset);
    const VANTO::IhvQueryHeapIssueData slot{1};
    auto issue = [&](unsigned entry) {
        reinterpret_cast<ddi::Pfn<VANTO::shape::MetricsIssue>>(Record().listTable[entry])(s.List(), heap, &slot);
    };
    issue(1);   // begin
    issue(0);   // end
    List<sh::CloseCommandList>(0)(s.List());
    const std::size_t from = host.kmd.Submissions().size();
    Execute(s);
    const auto submissions = host.kmd.Submissions();
    ASSERT_EQ(submissions.size(), from + 1);

    const rt::DecodedStream stream = rt::CommandStreamReader(host.kmd).Read(submissions.back().gpuAddress);
    std::vector<std::uint32_t> requests;
    for (const rt::DecodedPacket& p : stream.packets) {
        if (p.Name() == "RegisterWrite" && p.dwords.at(1) == ztdml::kRegister) {
            requests.push_back(p.dwords.at(2));
        }
    }
    EXPECT_EQ(requests, (std::vector<std::uint32_t>{20000, 20000}));
    EXPECT_EQ(CommandLibrary().writeRequests, 2u);
    EXPECT_TRUE(DeviceErrors().empty());
    EXPECT_TRUE(host.coreLayer.Calls(ddi::CoreLayerCallback::pfnSetCommandListErrorCb).empty());

    Destroy(s);
    const m::QueryBufferRecord* record = description.record;
    EXPECT_EQ(DeviceCallback<m::shape::DestroyMetricsQueryBuffer>(2)(DeviceHandle(), const_cast<m::QueryBufferRecord*>(record)),
              S_OK);
    EXPECT_EQ(CommandLibrary().liveHandles, 0u) << "the heap's query went with it";
}

}  // namespace
}  // namespace diagtest

// The anti-aliasing part on the driver's own entries, no doubles: the part builds (its command signature
// among its objects) and closing a list runs the pass, whose one indirect dispatch is unrolled.
#include "PassFixture.h"

#include "commands/CommandSignature.h"
#include "platform/runtime/CommandStreamReader.h"

#include <algorithm>

namespace passtest {
namespace {

class DriverTablesPass : public PassFixture {};

TEST_F(DriverTablesPass, TheAntiAliasingPartBuildsAndRunsItsIndirectDispatch)
{
    Options options;
    options.sharpening = false;
    // With driverTables set the doubles are not installed, so the part's objects are the driver's
    // own and ObjectAt can read them; a fake's word 0 merely points back at its own handle memory.
    options.driverTables = true;
    OpenPasses(options);
    ASSERT_NE(PartA(), nullptr);
    const VANTO::CommandSignature& signature = ObjectAt<VANTO::CommandSignature>(PartA()->CommandSignature());
    EXPECT_TRUE(signature.Simple());
    EXPECT_TRUE(signature.Dispatch());
    const std::uint64_t control = ObjectAt<VANTO::Resource>(PartA()->ControlBuffer()).GpuAddress();

    Committed target;
    ASSERT_EQ(MakeTarget(target, 64, 64, 87), S_OK);
    ASSERT_NE(PartAOf(target), nullptr);
    ListObjects list;
    MakeList(list);
    // The target has to be handed over while the list is still open, because the pass is recorded
    // when the list closes.
    VANTO::CollectForPostProcessing(list.Object(), ddi::D3D12DDI_HRESOURCE{target.resource.Address()});
    Close(list);
    EXPECT_TRUE(Reported().empty());
    EXPECT_EQ(core.CallCount(C::pfnSetCommandListErrorCb), 0u);

    const VANTO::CommandSegment& first = *list.Object().ModeOrder().at(0);
    const platform::runtime::DecodedStream stream =
        platform::runtime::CommandStreamReader(kmd).Read(first.startNode->GpuAddress() + first.startOffset);
    std::vector<std::uint32_t> loaded;
    for (const platform::runtime::DecodedPacket& p : stream.packets) {
        // The address looked for moves on by 4 with each match, so the loads must read control,
        // control + 4 and control + 8 in that order; loads from elsewhere are passed over. Only
        // the low 32 bits of the address are compared.
        if (p.Name() == "RegisterLoad" && p.dwords[2] == static_cast<std::uint32_t>(control + loaded.size() * 4)) {
            loaded.push_back(p.dwords[1]);
        }
    }
    EXPECT_EQ(loaded, (std::vector<std::uint32_t>{0x2500, 0x2504, 0x2508})) << "the control buffer's group counts";
    // Both bits of 0x500 have to be set in the same packet; one alone, such as 0x400, does not
    // count.
    EXPECT_TRUE(std::any_of(stream.packets.begin(), stream.packets.end(), [](const auto& p) {
        return p.Name() == "ComputeWalker" && (p.dwords[0] & 0x500) == 0x500;
    })) << "a walker taking its counts from the registers";
    DestroyList(list);
    DestroyCommitted(target);
}

}  // namespace
}  // namespace passtest

// Kernel announcements to the instrumentation tool: nothing reaches the tool unless it registered its
// notification operation and set both enable words.
#include "DeviceFixture.h"

#include "diagnostics/InstrumentationBridge.h"
#include "diagnostics/KernelNotification.h"

#include <vector>

namespace {

// Keeps a copy of the record, because the hook gets only a pointer and the checks run after it has
// returned.
struct Seen {
    VANTO::Device* device;
    VANTO::KernelNotification record;
};
// Global because the hook is a plain function and is handed no pointer of the test's own.
std::vector<Seen> g_seen;

void VANTO_FASTCALL Record(VANTO::Device* device, const VANTO::KernelNotification* record)
{
    g_seen.push_back({device, *record});
}

class KernelNotificationTest : public test::DeviceFixture {};

TEST_F(KernelNotificationTest, OnlyARegisteredOperationWithBothEnableWordsSetIsCalled)
{
    auto runtimeDevice = CreateDevice();
    VANTO::Device& device = DeviceOf(*runtimeDevice);
    VANTO::InstrumentationBridge& bridge = GetAdapter().Instrumentation();
    VANTO::KernelNotification record;
    record.stageKind = 5;
    record.simdWidth = 16;
    record.codeAddress = 0x1000;
    record.codeSize = 640;
    // Comes to 0x78: 7 shifted up by four bits is 0x70, and 8 fills the low four.
    record.kernelId = (7ull << 4) | 8;
    record.pipelineId = 7;
    record.word5 = 0xABCD;

    struct Case {
        VANTO::InstrumentationBridge::KernelNotifyHook hook;
        std::uint8_t enable;
        std::uint32_t registration;
        bool called;
    };
    // Each line but the last lacks at least one of the three conditions. The one that is called
    // has to stay last, since its record is read from g_seen after the loop and each case starts
    // by clearing that list.
    const Case cases[] = {
        {nullptr, 0, 0, false},  // a new adapter's bridge
        {Record, 0, 0, false}, {Record, 1, 0, false}, {Record, 0, 1, false},
        {nullptr, 1, 1, false}, {Record, 1, 1, true},
    };
    EXPECT_EQ(bridge.KernelNotifyOperation(), nullptr) << "off by default";
    for (const Case& c : cases) {
        g_seen.clear();
        // Sets hook and both words together, so nothing carries over from the case before.
        bridge.SetKernelNotification(c.hook, c.enable, c.registration);
        VANTO::NotifyKernelCallback(bridge, &device, record);
        ASSERT_EQ(g_seen.size(), c.called ? 1u : 0u) << int(c.enable) << " " << c.registration;
    }
    const Seen& seen = g_seen.front();
    EXPECT_EQ(seen.device, &device);
    EXPECT_EQ(seen.record.stageKind, 5u);
    EXPECT_EQ(seen.record.simdWidth, 16u);
    EXPECT_EQ(seen.record.codeAddress, 0x1000u);
    EXPECT_EQ(seen.record.codeSize, 640u);
    EXPECT_EQ(seen.record.kernelId, 0x78u);
    EXPECT_EQ(seen.record.pipelineId, 7u);
    EXPECT_EQ(seen.record.reserved, 0.0);
    EXPECT_EQ(seen.record.word5, 0xABCDu);
    ASSERT_NE(seen.record.constantTable, nullptr);
    EXPECT_STREQ(seen.record.constantTable, "") << "the tool's constant table is an empty string";
}

TEST(KernelNotificationWidths, WalkerSimdCodesGiveWidths)
{
    // Indexed by the code: 0, 1 and 2 give 8, 16 and 32, and code 3 gives 0.
    const std::uint32_t widths[] = {8, 16, 32, 0};
    for (std::uint32_t code = 0; code < 4; ++code) {
        EXPECT_EQ(VANTO::SimdWidthFromWalkerCode(code), widths[code]) << code;
    }
}

}  // namespace

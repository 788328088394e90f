// Stage usage records: which bindings a stage's program uses, which the root signature declares
// static, and when the records are built at all.
#include "ShaderFixture.h"

#include "diagnostics/ShaderTracker.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "pipeline/StageUsage.h"

#include <memory>

namespace pipelinetest {
namespace {

// The value of the D3D12 data-static flag, which is the same for descriptor ranges and for root
// descriptors, so one constant serves both.
constexpr std::uint32_t kDataStatic = 8;

// 39-byte binding descriptions: kind, then words 1-3.
struct Binding {
    std::uint32_t kind, reg, word2, offset;
};
// Packs the bindings one after another with a stride of 39 bytes. Four words fill the first 16
// bytes, and the other 23 keep the 0xEE filler, so code that wrongly used them would read obvious
// junk. From the second description on the words are not aligned, hence the writes by byte offset.
Bytes Descriptions(std::initializer_list<Binding> list)
{
    Bytes bytes(39 * list.size(), 0xEE);
    std::uint32_t at = 0;
    for (const Binding& d : list) {
        WriteAt(bytes.data(), at, d.kind);
        WriteAt(bytes.data(), at + 4, d.reg);
        WriteAt(bytes.data(), at + 8, d.word2);
        WriteAt(bytes.data(), at + 12, d.offset);
        at += 39;
    }
    return bytes;
}

// Sets up one root signature and one shader, then calls the recording function directly. The
// results land in members, so a test can record twice and look at what the later call left.
class StageUsage : public ShaderFixture {
protected:
    void SetUp() override
    {
        ShaderFixture::SetUp();
        // Parameter 0: a root CBV at b3, static; parameter 1: a table whose range 2 is static, from t1.
        ranges_ = {{pd::DescriptorRangeType::Srv, 1, 1, 0, 0, 0},
                   {pd::DescriptorRangeType::Srv, 1, 2, 0, 0, 1},
                   {pd::DescriptorRangeType::Srv, 1, 3, 0, kDataStatic, 2}};
        // The third parameter is a root CBV at b4 without the static flag, the counterpart to b3
        // in the merge test.
        params_ = {View(pd::RootParameterType::Cbv, 3, 0, kDataStatic), Table(ranges_.data(), 3),
                   View(pd::RootParameterType::Cbv, 4, 0, 0)};
        // The root signature has to exist before the shader, whose creation fields refer to it.
        // TearDown releases them in the opposite order.
        ASSERT_EQ(Create(Description(params_), root), VANTO::S_OK);
        const auto fields = Fields(&tokens, root);
        CreateShader(19, &fields, shader);
        ASSERT_NE(shader.Ptr(), nullptr);
    }
    void TearDown() override
    {
        DestroyShader(shader);
        DestroyIfStanding(root);
        ShaderFixture::TearDown();
    }

    VANTO::PipelineDeviceValues& Values() { return TheDevice().PipelineValues(); }

    void Record(const Bytes& descriptions, std::uint32_t code = 5)
    {
        // The count is derived from the byte length, so an empty buffer becomes a list of zero
        // descriptions.
        VANTO::RecordStageUsage(TheDevice(), code,
                                {descriptions.data(), static_cast<std::uint32_t>(descriptions.size() / 39)},
                                shader.Ptr(), root.Object(), usage, identity, mask);
    }

    Words tokens = TokenStream(8);
    std::vector<pd::D3D12DDI_DESCRIPTOR_RANGE_1_1> ranges_;
    std::vector<pd::D3D12DDI_ROOT_PARAMETER_1_1> params_;
    RootHandle root;
    ShaderHandle shader;
    std::unique_ptr<VANTO::StageUsageRecord> usage;
    std::unique_ptr<VANTO::StageIdentityRecord> identity;
    std::uint32_t mask = 0;
};

TEST_F(StageUsage, AnUntrackedStageOrAnEmptyListGetsNoRecords)
{
    const Bytes list = Descriptions({{2, 3, 0, 0}});
    // Stage code 5 is the default of Record. 0xFFFFFFFF in its slot means untracked, and writing 0
    // below is what turns tracking on.
    EXPECT_EQ(Values().trackerSlots[5], 0xFFFFFFFFu) << "every slot starts unset";
    Record(list);
    EXPECT_EQ(usage, nullptr);
    EXPECT_EQ(mask, 0u);
    Values().trackerSlots[5] = 0;
    Record(Bytes{});
    EXPECT_EQ(usage, nullptr);
    EXPECT_EQ(mask, 0u);
    // The slot is set and the list has one description, so the null shader is the sole reason left
    // for getting no record.
    VANTO::RecordStageUsage(TheDevice(), 5, {list.data(), 1}, nullptr, root.Object(), usage, identity, mask);
    EXPECT_EQ(usage, nullptr) << "no shader";
}

TEST_F(StageUsage, EntriesMergeByKindAndTheRootSignatureMarksStaticOnes)
{
    Values().trackerSlots[5] = 0;
    // The first switch is for kind 0 and the second for kind 1, so table bindings are recorded
    // here and kind 1 is dropped. Kinds 2 and 7 are recorded without a switch of their own.
    Values().bindingTracking = {1, 0};
    Values().usageWord = 10;
    TheDevice().PresentCounter() = 4;
    // Its folder does not exist, so its final reports write nothing.
    auto tracker = std::make_unique<VANTO::ShaderTracker>("C:\\no-such-folder", "stages", 0);
    // The device takes ownership in the next statement, so a reference is kept for reading the
    // counts at the end.
    VANTO::ShaderTracker& counting = *tracker;
    TheDevice().Tracker(5) = std::move(tracker);
    // Nine descriptions become six entries: one is dropped because kind 1 is off, and two merge
    // into an earlier entry.
    Record(Descriptions({{2, 3, 0x77, 0x99},    // root CBV b3: static
                         {2, 3, 0x11, 0x22},    // the same register merges
                         {2, 4, 0, 0},          // b4: not static
                         {1, 9, 9, 9},          // kind 1 is off
                         {0, 1, 0x55, 8},       // table from t1, range 8 / 4 = 2: static
                         {0, 1, 0, 4},          // range 1: not static
                         {0, 1, 0, 4},          // merges with the one before
                         {7, 1, 2, 3},          // other kinds never merge
                         {7, 1, 2, 3}}));
    ASSERT_NE(usage, nullptr);
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(mask, 1u << 5);
    EXPECT_EQ(usage->stageCode, 5u);
    EXPECT_EQ(identity->stageCode, 5u);
    EXPECT_EQ(usage->shaderHash, shader.Obj().ShaderHash());
    EXPECT_EQ(identity->shaderHash, shader.Obj().ShaderHash());
    // The device's usageWord was set to 10, and the record holds it less one.
    EXPECT_EQ(usage->deviceWordMinusOne, 9u);
    struct Expected {
        std::uint32_t kind, w1, w2, w3;
        std::uint8_t isStatic;
    };
    // Shows which words survive. Kind 2 keeps just the register, so 0x77 and 0x11 do not prevent
    // the merge. Kind 0 also keeps its offset, so offsets 8 and 4 stay separate entries. Kind 7
    // keeps its words as given.
    const Expected expected[] = {{2, 3, 0, 0, 1}, {2, 4, 0, 0, 0}, {0, 1, 0, 8, 1}, {0, 1, 0, 4, 0},
                                 {7, 1, 2, 3, 0}, {7, 1, 2, 3, 0}};
    ASSERT_EQ(usage->entries.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const VANTO::BindingEntry& entry = usage->entries[i];
        EXPECT_EQ(entry.kind, expected[i].kind) << i;
        EXPECT_EQ(entry.words[0], expected[i].w1) << i;
        EXPECT_EQ(entry.words[1], expected[i].w2) << i;
        EXPECT_EQ(entry.words[2], expected[i].w3) << i;
        EXPECT_EQ(entry.isStatic, expected[i].isStatic) << i;
        EXPECT_EQ(entry.position, i);
    }
    EXPECT_EQ(usage->mayGrow, 1u);
    EXPECT_EQ(usage->final, 0u);
    EXPECT_EQ(counting.BaseShaderCreateCount(), 1u);
    const VANTO::ShaderTrackingEntry* entry = counting.Entry(shader.Obj().ShaderHash());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->FrameCreated, 4u) << "the device's present count";
    // The instance key is the record's address cut to its low 32 bits.
    EXPECT_EQ(entry->instances.count(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(usage.get()))), 1u)
        << "keyed by the record's identity";
}

TEST_F(StageUsage, AStageWhoseKindsAreAllOffGetsAnEmptyArrayThatMayNotGrow)
{
    // Both kind switches are still 0, and the list holds just kinds 0 and 1, so nothing is left to
    // record although the stage is tracked.
    Values().trackerSlots[1] = 0;
    Record(Descriptions({{0, 1, 0, 0}, {1, 2, 0, 0}}), 1);
    ASSERT_NE(usage, nullptr);
    EXPECT_TRUE(usage->entries.empty());
    EXPECT_EQ(usage->mayGrow, 0u);
    EXPECT_EQ(mask, 1u << 1) << "the stage is tracked all the same";
    // Kind 1: every description shares one entry, its words cleared.
    Values().bindingTracking = {0, 1};
    // Registers 2 and 5 differ, yet one entry results, because for this kind the words are cleared
    // before entries are compared.
    Record(Descriptions({{1, 2, 3, 4}, {1, 5, 6, 7}}), 1);
    ASSERT_EQ(usage->entries.size(), 1u);
    EXPECT_EQ(usage->entries[0].words[0], 0u);
    EXPECT_EQ(usage->entries[0].words[2], 0u);
}

TEST_F(StageUsage, RetiringAgainstTheLargestValueMakesEveryEntryStaticAndTheRecordFinal)
{
    VANTO::StageUsageRecord record;
    record.entries.resize(2);
    // The first words are 5, 2 and 9. Retiring against 4 removes the pair that starts with 2. The
    // second words 1, 2 and 3 all lie below 4, so comparing those by mistake would empty the list.
    record.entries[0].pairs = {{5, 1}, {2, 2}, {9, 3}};
    VANTO::RetireUsage(record, 4);
    ASSERT_EQ(record.entries[0].pairs.size(), 2u) << "pairs below the value retire";
    EXPECT_EQ(record.entries[0].pairs[0].first, 5u);
    EXPECT_EQ(record.entries[0].pairs[1].first, 9u) << "sorted by the first word";
    EXPECT_EQ(record.final, 0u);
    // Marking an entry static also drops its remaining pairs.
    VANTO::MarkStaticBindings(record.entries[0]);
    EXPECT_EQ(record.entries[0].isStatic, 1u);
    EXPECT_TRUE(record.entries[0].pairs.empty());
    // The second entry was not marked by hand and has no pairs. The largest value closes the
    // record whatever its entries held.
    VANTO::RetireUsage(record, 0xFFFFFFFF);
    EXPECT_EQ(record.final, 1u);
}

TEST_F(StageUsage, TrackingNeedsANewEnoughInterfaceAndTheAdaptersSwitch)
{
    EXPECT_TRUE(TheDevice().UsageTracking());
    // The same device answers differently once the switch changes, so the switch is read at the
    // time of the call and not when the device is created.
    TheAdapter().Switches().usageTrackingOff = true;
    EXPECT_FALSE(TheDevice().UsageTracking());
    TheAdapter().Switches().usageTrackingOff = false;
    // Created after the switch was cleared again, so the false answer comes from the interface
    // number alone.
    auto older = CreateDevice(0xC0032);
    EXPECT_FALSE(DeviceOf(*older).UsageTracking());
}

}  // namespace
}  // namespace pipelinetest

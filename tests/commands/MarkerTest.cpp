// Markers and protected sessions through the direct table, on lists with and without timing records.
#include "CommandListTables.h"

#include "commands/CanonicalAddress.h"

namespace {

using namespace VANTO;
using test::DecodedPacket;
using test::DecodedStream;
using test::kDirect;
namespace sh = platform::ddi::shape;
using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t kTimestamps = 0x1;              // creation flags: timing records
constexpr std::uint32_t kTimestampsByRegisters = 0x3;   // and the timing registers as well

class Markers : public test::CommandListTables {
protected:
    void Mark(std::size_t index, std::uint32_t low, std::uint32_t high)
    {
        Slot<sh::SetMarker>(direct, 49)(Handle(index), low, high);
    }

    // The n-th 8-byte slot of the timing buffer's first chunk, behind its 16-byte header.
    static std::uint64_t SlotAddress(CommandListRyl9& list, unsigned n)
    {
        return list.TimingBuffer().Current()->GpuAddress() + kSlotHeaderBytes + 8 * n;
    }
    static std::uint32_t SlotCount(CommandListRyl9& list)
    {
        return *reinterpret_cast<const std::uint32_t*>(list.TimingBuffer().Current()->Cpu());
    }
    // The address a flush or register-store packet writes to, as DW2-DW3 carry it.
    static Words AddressWords(std::uint64_t address)
    {
        const std::uint64_t canonical = CanonicalAddress(address);
        return {static_cast<std::uint32_t>(canonical) & ~3u, static_cast<std::uint32_t>(canonical >> 32)};
    }
    static Words AddressOf(const DecodedPacket& p) { return {p.dwords[2], p.dwords[3]}; }
};

TEST_F(Markers, AListWithoutTimingRecordsIgnoresThem)
{
    CommandListRyl9& list = Create();
    const std::uint32_t written = list.ModeBuffer(PipelineMode::ThreeD).WriteOffset(*list.ModeBuffer(0u).Current());
    Mark(0, 5, 7);
    EXPECT_EQ(list.CurrentMode(), PipelineMode::None);
    EXPECT_EQ(list.ModeBuffer(PipelineMode::ThreeD).WriteOffset(*list.ModeBuffer(0u).Current()), written);
    EXPECT_TRUE(list.TimingRecords().empty());
    Slot<sh::SetMarker>(direct, 49)({nullptr}, 1, 1);   // no list: nothing to do, no one to report to
    EXPECT_TRUE(ListReports().empty());
}

// With flag bit 1 clear a marker is one 24-byte timestamp flush at the next 8-byte slot.
TEST_F(Markers, OneTimestampFlushIntoTheNextSlotPerMarker)
{
    CommandListRyl9& list = Create(kDirect, kTimestamps);
    Mark(0, 5, 7);
    const TimingRecord& record = list.TimingRecords().at(0);
    EXPECT_EQ(record.entries, Words{5});
    EXPECT_EQ(record.tagBase, 7u);
    EXPECT_EQ(SlotCount(list), 2u);   // the record's start and the marker
    Mark(0, 6, 8);
    EXPECT_EQ(record.entries, (Words{5, 6}));
    EXPECT_EQ(record.tagBase, 8u);
    Slot<sh::CloseCommandList>(direct, 0)(Handle(0));

    const DecodedStream stream = Decode(list);
    const auto flushes = All(stream, "Flush");
    std::vector<const DecodedPacket*> timestamps;
    for (const DecodedPacket* p : flushes) {
        if (p->dwords[1] == 0xC000) {
            timestamps.push_back(p);
        }
    }
    ASSERT_EQ(timestamps.size(), 3u);   // the start, then one per marker
    for (unsigned n = 0; n < 3; ++n) {
        EXPECT_EQ(timestamps[n]->dwords.size(), 6u);
        EXPECT_EQ(AddressOf(*timestamps[n]), AddressWords(SlotAddress(list, n))) << n;
    }
    EXPECT_TRUE(All(stream, "RegisterStore").empty());
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(Markers, TheStallingTimestampWordWhenTheSettingAsks)
{
    SetSetting(3, 16);
    CommandListRyl9& list = Create(kDirect, kTimestamps);
    Mark(0, 1, 0);
    Slot<sh::CloseCommandList>(direct, 0)(Handle(0));
    EXPECT_EQ(Flushes(Decode(list)).back(), 0x0010C000u);
}

// With flag bit 1 the marker also stores the timing registers into a second slot.
TEST_F(Markers, WithTheRegisterFlagASecondSlotTakesTheTimingRegisters)
{
    CommandListRyl9& list = Create(kDirect, kTimestampsByRegisters);
    // The start took slots 0 (registers) and 1 (the end's timestamp).
    Mark(0, 5, 7);
    EXPECT_EQ(SlotCount(list), 4u);
    Slot<sh::CloseCommandList>(direct, 0)(Handle(0));

    const DecodedStream stream = Decode(list);
    const auto stores = All(stream, "RegisterStore");
    ASSERT_EQ(stores.size(), 4u);   // two by the start, two by the marker
    EXPECT_EQ(stores[2]->dwords[1], 0x2358u);
    EXPECT_EQ(AddressOf(*stores[2]), AddressWords(SlotAddress(list, 3)));
    EXPECT_EQ(stores[3]->dwords[1], 0x235Cu);
    EXPECT_EQ(AddressOf(*stores[3]), AddressWords(SlotAddress(list, 3) + 4));
    // The marker's own timestamp goes to slot 2, before its register stores.
    const auto flushes = All(stream, "Flush");
    const auto marker = std::find_if(flushes.begin(), flushes.end(),
                                     [](const DecodedPacket* p) { return p->dwords[1] == 0xC000; });
    ASSERT_NE(marker, flushes.end());
    EXPECT_EQ(AddressOf(**marker), AddressWords(SlotAddress(list, 2)));
    EXPECT_LT((*marker)->address, stores[2]->address);
}

TEST_F(Markers, AMarkerInTheComputeModeGoesBackToMode0First)
{
    CommandListRyl9& list = Create(kDirect, kTimestamps);
    list.SwitchPipelineMode(PipelineMode::Compute);
    const std::size_t segments = list.ModeOrder().size();
    Mark(0, 1, 2);
    EXPECT_EQ(list.CurrentMode(), PipelineMode::ThreeD);
    EXPECT_EQ(list.ModeOrder().size(), segments + 1);
}

TEST_F(Markers, ProtectedSessionsEnterOnceAndLeaveOnce)
{
    CommandListRyl9& list = Create();
    const auto session = [](int* s) { return platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{s}; };
    int object = 0;
    auto setSession = Slot<sh::SetProtectedResourceSession>(direct, 55);
    setSession(Handle(0), session(nullptr));   // not protected: nothing to leave
    setSession(Handle(0), session(&object));
    EXPECT_TRUE(list.Protected());
    setSession(Handle(0), session(&object));   // already in
    setSession(Handle(0), session(nullptr));
    EXPECT_FALSE(list.Protected());
    setSession({nullptr}, session(&object));
    Slot<sh::CloseCommandList>(direct, 0)(Handle(0));
    const DecodedStream stream = Decode(list);
    EXPECT_EQ(All(stream, "ApplicationId").size(), 1u);
    EXPECT_EQ(Flushes(stream), (Words{0x00100000, 0x00501000, 0x08101000}));
    EXPECT_TRUE(ListReports().empty());
}

}  // namespace

/*
 * Checks a command list against a fake kernel driver from creation through binding, recording and
 * closing to release. Create makes the list and, unless told otherwise, binds it to the fixture's
 * recorder, which already writes initial state and can start timing. Adapter switches, settings
 * and the device's frame number are therefore set before the Create call they should affect. Tests
 * that look at packets close the list first and then decode its batch; the others read the list's
 * own state, the CPU view of its chunks or the count of chunk requests.
 */
#include "CommandListFixture.h"

#include "commands/PacketWriters.h"
#include "platform/runtime/RuntimeCommandLists.h"

namespace {

using namespace VANTO;
using test::DecodedPacket;
using test::DecodedStream;
using test::kCopy;
using test::kDirect;
using Writes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
using Words = std::vector<std::uint32_t>;

class CommandListLifecycle : public test::CommandListFixture {};

TEST_F(CommandListLifecycle, CreationStoresTheListAndItsBackPointerAndLeavesItUnbound)
{
    // The fixture passes the identifier as two 32-bit halves, here 0x55667788 and 0x11223344, so
    // the 64-bit check below shows that they are joined in the right order.
    CommandListRyl9& list = Create(kDirect, 0, 0, false, 0x1122334455667788);
    EXPECT_EQ(listMemory[0][0], &list);
    EXPECT_EQ(listMemory[0][1], nullptr);
    EXPECT_EQ(list.HandleMemory(), listMemory[0].data());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&list) % 16, 0u);
    EXPECT_FALSE(list.IsBound());
    EXPECT_EQ(list.CurrentMode(), PipelineMode::None);
    EXPECT_EQ(list.ListIdentifier(), 0x1122334455667788u);
    EXPECT_EQ(list.Callbacks(), core.Table());
    EXPECT_EQ(list.RenderTargetSlot(7)[0], 0xE31D4000u);
    EXPECT_EQ(list.RenderTargetSlot(7)[7], 0x09770000u);
    // An unbound list has nowhere to record.
    try {
        list.SwitchPipelineMode(PipelineMode::ThreeD);
        FAIL() << "recorded unbound";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Result(), E_FAIL);
    }
    // Handle memory is where the list pointer gets stored, so creation without it is refused with
    // E_INVALIDARG, unlike the E_FAIL of recording unbound.
    try {
        CreateCommandListState(Device(), 0, nullptr, RuntimeHandle(0), Recorder(), kDirect, 0, 0, 0);
        FAIL() << "no handle memory";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Result(), E_INVALIDARG);
    }
}

// What binding writes into mode buffer 0, decoded once the list has entered mode 0 and closed.
struct InitialStateCase {
    const char* name;
    std::uint32_t queueFlags;
    bool platformScaling;
    bool workaround;
    // Register and value pairs in stream order, compared as a whole, so an extra or reordered
    // write fails the case.
    Writes writes;
    Words flushes;
};

class InitialState : public CommandListLifecycle, public ::testing::WithParamInterface<InitialStateCase> {};

TEST_P(InitialState, BindingWritesTheConfigurationRegisterThenAFlush)
{
    const InitialStateCase& c = GetParam();
    // Both switches must be set before Create, because binding happens inside it and writes the
    // state under test.
    Adapter().Switches().platformScaling = c.platformScaling;
    Adapter().Switches().workaround = c.workaround;
    CommandListRyl9& list = Create(c.queueFlags);
    // Decode starts at the first entry of the list's mode order, so a mode has to be entered
    // before the close.
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    list.Close();
    const DecodedStream stream = Decode(list);
    EXPECT_EQ(RegisterWrites(stream), c.writes);
    EXPECT_EQ(Flushes(stream), c.flushes);
    // On a copy list the two predication writes come first, which puts the configuration write at
    // packet 2 instead of 0.
    const auto& first = c.queueFlags == kCopy ? stream.packets[2] : stream.packets[0];
    // Header, register, value: platform scaling changes only bit 12 of the value, 0x1B000000 to
    // 0x1B001000.
    EXPECT_EQ(first.dwords, (Words{0x11000001, 0x7008, c.platformScaling ? 0x1B001000u : 0x1B000000u}));
    EXPECT_EQ(stream.packets.back().Name(), "BatchEnd");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InitialState,
    ::testing::Values(
        InitialStateCase{"Direct", kDirect, false, false, {{0x7008, 0x1B000000}}, {0x00100000}},
        InitialStateCase{"PlatformScaling", kDirect, true, false, {{0x7008, 0x1B001000}}, {0x00100000}},
        // A copy list starts with predication off; the workaround sequence is for 3D lists only.
        InitialStateCase{"Copy", kCopy, false, true, {{0x2418, 1}, {0x241C, 1}, {0x7008, 0x1B000000}}, {0x00100000}},
        // The workaround sequence needs a command buffer: binding already enters mode 0.
        InitialStateCase{"Workaround",
                         kDirect,
                         false,
                         true,
                         {{0x7008, 0x1B000000}, {0x7000, 0x00200000}},
                         {0x00100000, 0x00101021, 0x00002001, 0x00101021, 0x00100000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandListLifecycle, BindingBeginsTheModeSegmentsAndTakesTheFirstSurfaceStateChunk)
{
    Device().SetFrameNumber(41);
    CommandListRyl9& list = Create();
    EXPECT_TRUE(list.IsBound());
    EXPECT_EQ(list.FrameNumber(), 41u);
    EXPECT_EQ(list.CurrentMode(), PipelineMode::None);
    EXPECT_EQ(list.Segments().size(), 3u);
    EXPECT_NE(list.ModeSegment(PipelineMode::Blit), nullptr);
    EXPECT_EQ(list.ModeSegment(PipelineMode::MetaCommand), nullptr);
    // The placeholder surface states lie at the start of the surface-state buffer's first chunk.
    const CommandBufferNode* surfaces = list.SurfaceStates().Current();
    // An assertion that stops the test, since the loop below reads through the chunk's CPU
    // address.
    ASSERT_TRUE(surfaces->HasMemory());
    const auto* dw = reinterpret_cast<const std::uint32_t*>(surfaces->Cpu());
    for (unsigned state = 0; state < 5; ++state) {
        // A state takes 16 dwords, so state 3 starts at dword 48. Bits 3 to 5 of its dword 4 carry
        // its index: 3 << 3 is 0x18.
        EXPECT_EQ(dw[16 * state], 0xE31D4000u);
        EXPECT_EQ(dw[16 * state + 4] & 0x38, state << 3);
    }

    // Set only after the first list was bound: that list keeps its three segments, while the next
    // one gets a fourth for metacommands.
    Adapter().SetMetaCommandCapsQueried();
    CommandListRyl9& meta = Create();
    EXPECT_EQ(meta.Segments().size(), 4u);
    meta.SwitchPipelineMode(PipelineMode::MetaCommand);
    EXPECT_TRUE(meta.ComputeUsed());
    EXPECT_EQ(meta.State().metaCommandEntered, 1);
    try {
        // The adapter has the caps by now, but the segments were fixed when this list was bound,
        // so the switch is still refused.
        list.SwitchPipelineMode(PipelineMode::MetaCommand);   // no metacommand segment
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Result(), E_INVALIDARG);
    }
}

TEST_F(CommandListLifecycle, ARecorderWithoutAnAllocatorCannotBind)
{
    CommandRecorder lone(&device, kDirect, 0);
    CommandListRyl9& list = Create(kDirect, 0, 0, false);
    try {
        list.Bind(lone);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Result(), E_INVALIDARG);
    }
    // The failed bind must not leave the list half bound.
    EXPECT_FALSE(list.IsBound());
}

// Timing records: a start slot and what fills it, and at close the end.
TEST_F(CommandListLifecycle, TimingRecordsWriteTimestampsIntoTheTimingBufferSlots)
{
    EXPECT_TRUE(Create(kDirect, 0).TimingRecords().empty());

    CommandListRyl9& stamped = Create(kDirect, 1);
    EXPECT_EQ(stamped.CurrentMode(), PipelineMode::ThreeD);   // binding entered mode 0 for it
    ASSERT_EQ(stamped.TimingRecords().size(), 1u);
    const TimingRecord& record = stamped.TimingRecords()[0];
    EXPECT_EQ(record.startSlot.offset, 16u);   // behind the chunk's slot header
    stamped.Close();
    const DecodedStream stream = Decode(stamped);
    const auto flushes = All(stream, "Flush");
    // One flush comes from the initial state and one writes the start timestamp; closing adds none
    // for this creation flag.
    ASSERT_EQ(flushes.size(), 2u);
    EXPECT_EQ(flushes[1]->dwords[1], 0x0000C000u);
    // Dwords 2 and 3 are the low and high halves of the address, compared in canonical form.
    EXPECT_EQ(flushes[1]->dwords[2] | (std::uint64_t{flushes[1]->dwords[3]} << 32),
              CanonicalAddress(record.startSlot.gpuAddress));
    EXPECT_EQ(record.endNode, stamped.TimingBuffer().Current());

    SetSetting(3, 16);
    CommandListRyl9& registers = Create(kDirect, 2);
    const TimingRecord& byRegisters = registers.TimingRecords()[0];
    const auto* header = reinterpret_cast<const std::uint32_t*>(registers.TimingBuffer().Current()->Cpu());
    EXPECT_EQ(header[0], 2u);   // the start slot and the end slot
    registers.Close();
    // Read again through the same pointer: closing lowers the chunk's first dword from 2 to 1.
    EXPECT_EQ(header[0], 1u);
    const DecodedStream timed = Decode(registers);
    const auto stores = All(timed, "RegisterStore");
    // The start time is stored as two dwords, register 0x2358 and then 0x235C, the second landing
    // 4 bytes into the start slot.
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(stores[0]->dwords[1], 0x2358u);
    EXPECT_EQ(stores[1]->dwords[1], 0x235Cu);
    EXPECT_EQ(stores[1]->dwords[2], static_cast<std::uint32_t>(byRegisters.startSlot.gpuAddress + 4));
    const auto end = All(timed, "Flush").back();
    // This is the 0xC000 of the timestamp flush above combined with the 0x00100000 of the initial
    // state's flush.
    EXPECT_EQ(end->dwords[1], 0x0010C000u);
    EXPECT_EQ(end->dwords[2], static_cast<std::uint32_t>(byRegisters.endSlot.gpuAddress));
}

TEST_F(CommandListLifecycle, ReleasingAListGivesEveryChunkBackForTheAllocatorsReset)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::Compute);
    list.Close();
    // Counts the chunk requests made so far; the same work repeated after the reset must not add
    // to it.
    const std::size_t made = RequestedSizes().size();
    DestroyCommandListState(ListAt(0));
    // Teardown destroys whatever list the handle memory still points to, so the slot is cleared to
    // avoid a second destruction.
    listMemory[0][0] = nullptr;
    // The reset comes after the release, once the list has given its chunks back, so that the next
    // list can take them.
    allocator->Reset();
    CommandListRyl9& again = Create();
    again.SwitchPipelineMode(PipelineMode::Compute);
    again.Close();
    EXPECT_EQ(RequestedSizes().size(), made);   // every chunk came from the pools
}

TEST_F(CommandListLifecycle, TheRuntimeGetsTheTableOfTheListsType)
{
    platform::runtime::RuntimeCommandLists lists(core);
    // Only the addresses of these two integers matter: they serve as distinct table handles.
    int direct = 0, bundle = 0;
    Adapter().SetCommandListTableHandle(0, {&direct});
    Adapter().SetCommandListTableHandle(1, {&bundle});
    // The third argument is the list type, which selects the handle: type 0 gets the first table
    // and type 1 the second.
    SetCommandListDdiTable(Create(kDirect, 0, 0));
    SetCommandListDdiTable(Create(kDirect, 0, 1));
    EXPECT_EQ(lists.TableOf(RuntimeHandle(0)).handle, &direct);
    EXPECT_EQ(lists.TableOf(RuntimeHandle(1)).handle, &bundle);
}

}  // namespace

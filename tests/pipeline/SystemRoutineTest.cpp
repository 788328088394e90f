/*
 * Checks that a device installs the system routine at creation when the settings ask for it, and
 * releases it at teardown. The tests set the record's bits and the fault knob first, create the
 * device, then count the calls that reached entries 41 and 42. Entry 42 is expected only after a
 * successful install.
 */
#include "CompilerFixture.h"

namespace pipelinetest {
namespace {

class SystemRoutine : public CompilerFixture {
protected:
    void AskForTheRoutine(bool ask)
    {
        // Must run before CreateDevice, which acts on these bits. The second bit is cleared either
        // way, so the tests differ in the first alone.
        runtime.Record().SetBit32(F::EngineWord, 14, ask);
        runtime.Record().SetBit32(F::RoutineSettingsWord, 12, false);
    }
};

TEST_F(SystemRoutine, AskedForItADeviceInstallsEntry41sRoutineAndItsTeardownReleasesItOnce)
{
    AskForTheRoutine(true);
    auto device = CreateDevice();
    VANTO::SystemRoutineBlock& routine = DeviceOf(*device).SystemRoutine();
    ASSERT_TRUE(routine.Installed());
    EXPECT_EQ(Ztc().Calls(41).count, 1u);
    EXPECT_EQ(Ztc().Calls(41).lastArguments[1], ztc::kRoutineKind);
    // The routine's address counts from the first-range window, as the instruction base does.
    const std::uint64_t window = DeviceOf(*device).FirstRangePool(2).WindowBase();
    const std::vector<std::uint8_t> placed = host.kmd.ReadGpu(window + routine.RoutineAddress(), ztc::kRoutineBytes);
    for (std::uint32_t i = 0; i < ztc::kRoutineBytes; ++i) {
        ASSERT_EQ(placed[i], ztc::PatternByte(i)) << "byte " << i;
    }
    EXPECT_EQ(Ztc().LiveAttachments(), 2u) << "the pair and its data stay with the device";

    // Destroys the device, leaving the routine reference above dangling; only the entry counters
    // may be read from here on.
    device.reset();
    const ztc::EntryCalls release = Ztc().Calls(42);
    EXPECT_EQ(release.count, 1u);
    EXPECT_NE(release.lastArguments[0], 0u);
    EXPECT_EQ(Ztc().LiveAttachments(), 0u);
}

TEST_F(SystemRoutine, NotAskedForNeitherEntryIsCalled)
{
    AskForTheRoutine(false);
    auto device = CreateDevice();
    EXPECT_FALSE(DeviceOf(*device).SystemRoutine().Installed());
    device.reset();
    EXPECT_EQ(Ztc().Calls(41).count, 0u);
    EXPECT_EQ(Ztc().Calls(42).count, 0u);
}

TEST_F(SystemRoutine, AFaultInEntry41LeavesTheRoutineOutAndTheDeviceCreated)
{
    AskForTheRoutine(true);
    // One bit per entry number, so entry 41 needs a 64-bit shift.
    Ztc().knobs.faultingEntries = 1ull << 41;
    auto device = CreateDevice();
    EXPECT_FALSE(DeviceOf(*device).SystemRoutine().Installed());
    device.reset();
    EXPECT_EQ(Ztc().Calls(42).count, 0u);
}

}  // namespace
}  // namespace pipelinetest

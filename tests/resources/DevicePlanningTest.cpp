// Planning on a device created through the runtime stand-in: the device's client, interface and
// switches, and reserved resources whose ranges the layout library reserves through the driver's
// service callback.
#include "ResourceDescriptions.h"
#include "device/DeviceFixture.h"

#include "platform/kernel/Module.h"
#include "resources/AdapterFacts.h"
#include "resources/ResourceInfo.h"
#include "resources/SurfacePlanning.h"

namespace {

using namespace VANTO;
namespace F = platform::ddi::AdapterRecordField;

constexpr DxgiFormat kBgra = 87;
constexpr DxgiFormat kRgba16 = 11;   // both kinds of compression

// The fixture keeps the runtime device in device_, because the driver's device and the
// environments planned from it are used through references and raw pointers that stay good just as
// long as that object lives.
class DevicePlanning : public test::DeviceFixture {
protected:
    VANTO::Device& Make(std::uint32_t interface = test::kNewestInterface)
    {
        // Assigning a second device destroys the first, so a reference from an earlier Make must
        // not be used after another call. Tests that change the adapter record or the executable
        // path do so before calling Make, so that the device is created with those values in
        // place.
        device_ = CreateDevice(interface);
        return DeviceOf(*device_);
    }

    std::unique_ptr<platform::runtime::RuntimeDevice> device_;
};

TEST_F(DevicePlanning, TheEnvironmentComesFromTheDeviceAndItsAdapter)
{
    // NoDualCompression needs both the settings bit and the capability bit.
    runtime.Record().SetBit32(F::CompressionSettings, 2, true);
    // An interface other than the fixture's default is passed, so the check on env.interface shows
    // that the number travelled from device creation into the environment.
    VANTO::Device& device = Make(0xC0046);
    const PlanningEnvironment env = PlanningEnvironmentOf(device);
    EXPECT_EQ(env.client, GetAdapter().LayoutLibrary().Client());
    EXPECT_EQ(env.interface, 0xC0046u);
    EXPECT_EQ(env.device, &device);
    EXPECT_NE(env.serviceCallback, nullptr);
    // Bit 31 of DualCompressionWord is left alone here, so the settings bit set above is not
    // enough to turn the switch on.
    EXPECT_FALSE(env.switches.noDualCompression);
    EXPECT_FALSE(env.switches.rtCompressionArrayLimit || env.switches.noPlacedSurfaceCompression ||
                 env.switches.hizExclusionsOn);
    // This is 524288 + 8192 = 532480 bytes, 4096 more than the same texture gives in
    // NoDualCompressionDropsTheClearColour; the difference is the clear colour.
    EXPECT_EQ(PlanResourceSurfacesTemporary(test::Texture(kRgba16, ResourceFlag::RenderTarget), env, 0)
                  .resourceDataSize,
              512u * 1024 + 8192);
}

// The profile's workaround records 5, 7 and 8 are HiZFormatExclusions (with its formats),
// RtCompressionArrayLimit and NoPlacedSurfaceCompression; a browser has 5 and 8 built in.
TEST_F(DevicePlanning, TheProfilesWorkaroundRecordsAreThePlanningSwitches)
{
    // The path has to be in place before Make, since the checks expect the browser's profile on
    // the new device.
    platform::SetExecutablePath(u"C:\\Program Files\\chrome.exe");
    VANTO::Device& device = Make();
    PlanningEnvironment env = PlanningEnvironmentOf(device);
    EXPECT_TRUE(env.switches.hizExclusionsOn);
    // The formats are compared as a sequence, so their order counts as well as their values.
    EXPECT_EQ(std::vector<DxgiFormat>(env.switches.hizExcludedFormats.begin(), env.switches.hizExcludedFormats.end()),
              (std::vector<DxgiFormat>{55, 45, 40, 20}));
    EXPECT_TRUE(env.switches.noPlacedSurfaceCompression);
    EXPECT_TRUE(NoPlacedSurfaceCompression(device));
    EXPECT_FALSE(env.switches.rtCompressionArrayLimit);
    // This is a reference to the adapter's own profile, so the edits below reach the existing
    // device without creating it again.
    ApplicationProfile& profile = GetAdapter().AppProfile();
    // Each of the three records is flipped from its state above (5 and 8 go off, 7 goes on), which
    // shows that each switch follows its own record.
    profile.workaround5.enabled = false;
    profile.workaround7.enabled = true;
    profile.workaround8.enabled = false;
    // The environment holds the switches as they were when it was built, so it is built again to
    // pick up the edited profile.
    env = PlanningEnvironmentOf(device);
    EXPECT_FALSE(env.switches.hizExclusionsOn);
    EXPECT_TRUE(env.switches.rtCompressionArrayLimit);
    EXPECT_FALSE(env.switches.noPlacedSurfaceCompression);
    EXPECT_FALSE(NoPlacedSurfaceCompression(device));
    // The checks above are EXPECTs, which let the test go on after a failure, so this reset is
    // still reached; a failing ASSERT would return before it.
    platform::ResetProcessIdentityOverrides();
}

TEST_F(DevicePlanning, NoDualCompressionDropsTheClearColour)
{
    runtime.Record().SetBit32(F::CompressionSettings, 2, true);
    runtime.Record().SetBit32(F::DualCompressionWord, 31, true);
    const PlanningEnvironment env = PlanningEnvironmentOf(Make());
    EXPECT_TRUE(env.switches.noDualCompression);
    ResourceSurfaces s;
    PlanResourceSurfaces(s, test::Texture(kRgba16, ResourceFlag::RenderTarget), env, {false, false, true}, 0, false);
    // Equality, not a bit test, makes an extra auxiliary surface fail the check too.
    EXPECT_EQ(s.auxMask, kAuxSurfaceCompression | kAuxCompressionInMain);
    EXPECT_EQ(s.allocationInfo.resourceDataSize, 512u * 1024 + 4096);   // compression, no clear colour
    DestroySurfaceLayouts(s, env.client);
}

TEST_F(DevicePlanning, ReservedSurfacesGetRangesOfTheStandardSwizzleWindow)
{
    VANTO::Device& device = Make();
    const PlanningEnvironment env = PlanningEnvironmentOf(device);
    // Taking the count before planning lets the last check find a leaked layout without assuming
    // that none existed beforehand.
    const int layoutsBefore = LiveLayouts();
    ResourceSurfaces s;
    PlanResourceSurfaces(s, test::Texture(kBgra, ResourceFlag::RenderTarget, 256, 256, 4), env, {true, false, true},
                         0, false);
    ASSERT_EQ(s.auxMask, kAuxMultisampleControl);
    const auto reservations = TranslationTablesOf(device).Reservations();
    // One range belongs to the main surface and one to its multisample control surface, in that
    // order. The check is an ASSERT because both entries are indexed below.
    ASSERT_EQ(reservations.size(), 2u);
    const std::uint64_t window = device.Memory().AddressRange(5).base;
    EXPECT_EQ(reservations[0].request.MinimumAddress, window);
    const SurfaceRecord& mcs = s.aux[kSlotColourCompression];
    EXPECT_EQ(s.main.chunk.gpuAddress, reservations[0].request.VirtualAddress);
    // The auxiliary record's address is the start of its range plus the record's offset, whereas
    // the main surface sits at the very start of its own range.
    EXPECT_EQ(mcs.chunk.gpuAddress, reservations[1].request.VirtualAddress + mcs.offset);
    EXPECT_EQ(reservations[0].request.Size, s.main.chunk.size);
    EXPECT_TRUE(s.main.chunk.layout->HasReservedAddress());

    // Giving a range back clears the layout's address.
    env.client->ReleaseLayoutAddress(env.runtimeAdapter, env.device, nullptr, nullptr, s.main.chunk.layout,
                                     env.serviceCallback, 0);
    EXPECT_EQ(s.main.chunk.layout->ReservedAddress(), 0u);
    EXPECT_FALSE(s.main.chunk.layout->HasReservedAddress());
    // Two ranges were reserved and one has been given back, so the layouts destroyed next are one
    // without an address and one that has not been released by hand.
    EXPECT_EQ(TranslationTablesOf(device).Releases().size(), 1u);
    DestroySurfaceLayouts(s, env.client);
    EXPECT_EQ(LiveLayouts(), layoutsBefore);
}

}  // namespace

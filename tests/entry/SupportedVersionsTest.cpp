#include "AdapterFixture.h"

namespace entrytest {
namespace {

using VANTO::E_INVALIDARG;
using VANTO::S_OK;

struct VersionCase {
    std::uint32_t bits;
    std::uint32_t count;
};

class SupportedVersions : public AdapterFixture, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(SupportedVersions, CountFollowsTheFirstMatchingBitsAndThePrefixIsCopied)
{
    runtime.Record().Set32(F::InterfaceBits, GetParam().bits);
    Open();
    std::uint32_t count = 0;
    std::vector<std::uint64_t> versions;
    ASSERT_EQ(runtime.SupportedVersions(count, &versions), S_OK);
    EXPECT_EQ(count, GetParam().count);
    const std::uint64_t all[] = {
        Version(0xC0002, 8), Version(0xC000A, 5), Version(0xC0014, 8),    Version(0xC001E, 4),
        Version(0xC0028, 3), Version(0xC0032, 4), Version(0xC003C, 4),    Version(0xC0046, 6),
        Version(0xC0050, 1), Version(0xC0050, 4), Version(0xC0050, 6),    Version(0xC0050, 8),
        Version(0xC0050, 9), Version(0xC0050, 0x5A), Version(0xC0050, 0x5B), Version(0xC0050, 0x5C),
    };
    EXPECT_EQ(versions, std::vector<std::uint64_t>(all, all + GetParam().count));
}

INSTANTIATE_TEST_SUITE_P(Bits, SupportedVersions,
                         ::testing::Values(VersionCase{0x20, 3}, VersionCase{0x40, 4}, VersionCase{0x80, 5},
                                           VersionCase{0x100, 6}, VersionCase{0x200, 7}, VersionCase{0x400, 8},
                                           VersionCase{0x800, 9}, VersionCase{0x1000 | 0x2000, 10},
                                           VersionCase{0x1000 | 0x2000 | 0x7E0, 10}, VersionCase{0x4000, 16},
                                           VersionCase{0x4000 | 0x20, 16}, VersionCase{0x1000 | 0x40, 4},
                                           VersionCase{0x2000, 2}, VersionCase{0, 2}));

TEST_F(AdapterFixture, SupportedVersionsWithoutAnArrayWritesOnlyTheCount)
{
    runtime.Record().Set32(F::InterfaceBits, 0x20);
    Open();
    std::uint32_t count = 0;
    EXPECT_EQ(runtime.Functions().pfnGetSupportedVersions(runtime.Handle(), &count, nullptr), S_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(runtime.Functions().pfnGetSupportedVersions(runtime.Handle(), nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(runtime.Functions().pfnGetSupportedVersions(ddi::D3D12DDI_HADAPTER{nullptr}, &count, nullptr),
              E_INVALIDARG);
}

TEST_F(AdapterFixture, NoOptionalTablesAndTheThirdArgumentIsLeftAlone)
{
    Open();
    std::uint32_t count = 7;
    std::uint32_t third = 0xABCD;
    EXPECT_EQ(runtime.Functions().pfnGetOptionalDdiTables(runtime.Handle(), &count, &third), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(third, 0xABCDu);
    EXPECT_EQ(runtime.Functions().pfnGetOptionalDdiTables(runtime.Handle(), nullptr, &third), E_INVALIDARG);
    EXPECT_EQ(runtime.Functions().pfnGetOptionalDdiTables(ddi::D3D12DDI_HADAPTER{nullptr}, &count, nullptr),
              E_INVALIDARG);
}

TEST_F(AdapterFixture, CreateDeviceStoresTheVersionOnlyWhenItIsValid)
{
    Open();
    EXPECT_EQ(runtime.CreateDevice(Version(0xC0050, 8)), E_INVALIDARG);  // no handle memory, no device
    EXPECT_EQ(Adapter().InterfaceVersion(), Version(0xC0050, 8));
    EXPECT_EQ(runtime.CreateDevice(Version(0xD0002, 1)), E_INVALIDARG);
    EXPECT_EQ(Adapter().InterfaceVersion(), Version(0xC0050, 8));
    EXPECT_EQ(runtime.Functions().pfnCreateDevice(runtime.Handle(), nullptr), E_INVALIDARG);
    EXPECT_EQ(Adapter().InterfaceVersion(), Version(0xC0050, 8));
    // A size query without arguments and a destruction without a device answer nothing and report nothing.
    EXPECT_EQ(runtime.Functions().pfnCalcPrivateDeviceSize(runtime.Handle(), nullptr), 0u);
    runtime.Functions().pfnDestroyDevice(ddi::D3D12DDI_HDEVICE{nullptr});
}

}  // namespace
}  // namespace entrytest

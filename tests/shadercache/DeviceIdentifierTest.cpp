/*
 * Pins down the text, byte and packed forms of a PCI address and of the device identifier that
 * contains one, then the identifier's ordering and the configuration defaults. The byte and packed
 * forms are each written, read back and compared through Equals. Because the expected values are
 * literals, a changed field order or width fails here even if writing and reading still agree with
 * each other.
 */
#include "shadercache/ShaderCache.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ShaderCache::DeviceIdentifier;
using ShaderCache::PciBusAddress;

TEST(PciBusAddress, TextBytesAndPackedValue)
{
    PciBusAddress address(255, 31, 7);
    EXPECT_EQ(address.ToString(), "255.31.7");
    std::vector<std::uint8_t> bytes;
    address.Serialize(bytes);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xFF, 0x1F, 0x07}));
    // The bus is the lowest byte, then the device, then the function: 255, 31 and 7 give 0xFF,
    // 0x1F00 and 0x070000.
    EXPECT_EQ(address.GetPackedValue(), 0x071FFFu);

    PciBusAddress unpacked;
    unpacked.SetPackedValue(0xAA071FFFu);  // the top byte is not part of an address
    EXPECT_TRUE(unpacked.Equals(address));
}

TEST(DeviceIdentifier, TextFormNamesCacheFiles)
{
    EXPECT_EQ(DeviceIdentifier(0x1A2B, 4, PciBusAddress(0, 2, 0)).ToString(),
              "DeviceId=1A2B_DeviceRevisionId=0004_DevicePciAddr=0.2.0");
    EXPECT_EQ(DeviceIdentifier(0xABC, 0x1F, PciBusAddress(3, 0, 1)).ToString(),
              "DeviceId=0ABC_DeviceRevisionId=001F_DevicePciAddr=3.0.1");
}

TEST(DeviceIdentifier, SerialisesSevenBytesAndRoundTrips)
{
    DeviceIdentifier id(0x1A2B, 4, PciBusAddress(0, 2, 0));
    std::vector<std::uint8_t> bytes;
    id.Serialize(bytes);
    // Device id and revision are two bytes each, low byte first, followed by one byte each for
    // bus, device and function.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x2B, 0x1A, 0x04, 0x00, 0x00, 0x02, 0x00}));
    DeviceIdentifier read;
    read.Deserialize(bytes);
    EXPECT_TRUE(read.Equals(id));
    // The address occupies the bits from 32 up, the revision bits 16 to 31 and the device id the
    // low 16: 0x200, 4 and 0x1A2B.
    EXPECT_EQ(read.GetPackedValue(), 0x0000020000041A2Bull);

    DeviceIdentifier unpacked;
    unpacked.SetPackedValue(id.GetPackedValue());
    EXPECT_TRUE(unpacked.Equals(id));
    EXPECT_FALSE(DeviceIdentifier(0x1A2B, 5, PciBusAddress(0, 2, 0)).Equals(id));
    EXPECT_FALSE(DeviceIdentifier(0x1A2B, 4, PciBusAddress(0, 2, 1)).Equals(id));
    // A bare address never equals an identifier here, even when it is the one the identifier
    // contains.
    EXPECT_FALSE(id.Equals(PciBusAddress(0, 2, 0)));
}

TEST(DeviceIdentifier, OrdersByAddressThenRevisionThenDeviceId)
{
    // The largest revision and device id on the lower bus still sort before zeros on the higher
    // one, so the address decides first.
    const DeviceIdentifier bus0(0xFFFF, 0xFFFF, PciBusAddress(0, 2, 0));
    const DeviceIdentifier bus1(0x0000, 0x0000, PciBusAddress(1, 2, 0));
    EXPECT_TRUE(bus0 < bus1);
    EXPECT_FALSE(bus1 < bus0);
    // The bus is the low byte of the address's packed value: function, then device, outrank it.
    EXPECT_TRUE(DeviceIdentifier(0, 0, PciBusAddress(255, 0, 0)) < DeviceIdentifier(0, 0, PciBusAddress(0, 1, 0)));
    EXPECT_TRUE(DeviceIdentifier(0, 0, PciBusAddress(0, 31, 0)) < DeviceIdentifier(0, 0, PciBusAddress(0, 0, 1)));
    EXPECT_TRUE(DeviceIdentifier(0xFFFF, 1, PciBusAddress()) < DeviceIdentifier(0, 2, PciBusAddress()));
    EXPECT_TRUE(DeviceIdentifier(1, 2, PciBusAddress()) < DeviceIdentifier(2, 2, PciBusAddress()));
    EXPECT_FALSE(bus0 < bus0);
}

TEST(ShaderCacheConfig, DefaultsAndChainedSetters)
{
    ShaderCache::ShaderCacheConfig config;
    config.SetEvictionPolicy(1);
    EXPECT_EQ(config.GetEvictionPolicy(), 1);
    EXPECT_EQ(config.GetReserved1(), 0u);
    EXPECT_EQ(config.GetMode(), 0u);
    EXPECT_EQ(config.GetFolderSizeLimit(), 0x40000000u);
    EXPECT_EQ(config.GetMaxFileSize(), 0x10000000u);
    EXPECT_EQ(config.GetReserved2(), 0u);
    EXPECT_EQ(config.GetStoreViaUpdate(), 0u);
    EXPECT_EQ(config.GetCheckBuildStamp(), 1);
    EXPECT_EQ(config.GetWriteStatistics(), 0);

    // Each setter returns the configuration, and the value given to SetField18 is the one
    // GetStoreViaUpdate reads.
    config.SetField18(1).SetMode(1).SetMaxFileSize(4096);
    EXPECT_EQ(config.GetStoreViaUpdate(), 1u);
    EXPECT_EQ(config.GetMode(), 1u);
    EXPECT_EQ(config.GetMaxFileSize(), 4096u);
}

}  // namespace

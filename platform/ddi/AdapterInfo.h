// The caller-prepared adapter information that OpenAdapter_Ryl9 receives in the driver-adapter-handle
// field of its argument block: a size stamp, a count and one AdapterRecord per adapter.
#pragma once

#include <cstdint>

namespace platform::ddi {

// AdapterInfoBlock: u32 stamp, u32 count, then `count` records of kAdapterRecordSize bytes.
inline constexpr std::uint32_t kAdapterRecordSize = 5068;
inline constexpr std::uint32_t kAdapterInfoRecordsOffset = 8;
inline constexpr std::uint32_t kAdapterInfoStampOffset = 0;
inline constexpr std::uint32_t kAdapterInfoCountOffset = 4;
// The stamp is the size of a block with room for four records.
inline constexpr std::uint32_t kAdapterInfoStamp = 20280;
static_assert(kAdapterInfoStamp == kAdapterInfoRecordsOffset + 4 * kAdapterRecordSize);

constexpr std::uint32_t AdapterRecordOffset(std::uint32_t index)
{
    return kAdapterInfoRecordsOffset + index * kAdapterRecordSize;
}

// Byte offsets inside an AdapterRecord of the fields the driver reads. Several are unaligned.
namespace AdapterRecordField {
inline constexpr std::uint32_t PlatformBlock = 520;       // 48 bytes; first u32: product family
inline constexpr std::uint32_t PlatformBlockSize = 48;
inline constexpr std::uint32_t ProductFamily = 520;       // u32, compared with 1270
inline constexpr std::uint32_t RenderCoreCode = 532;      // u32
inline constexpr std::uint32_t FirstCapsBlock = 568;      // 224 bytes
inline constexpr std::uint32_t FirstCapsBlockSize = 224;
inline constexpr std::uint32_t DualCompressionWord = 568; // u32, bit 31: NoDualCompression applies
inline constexpr std::uint32_t FirstCapsWord = 576;       // u32, bit 8
inline constexpr std::uint32_t EngineWord = 616;          // u32, bits 14 and 31
inline constexpr std::uint32_t AddressingWord = 620;      // u32, bits 0, 1, 20, 21
inline constexpr std::uint32_t GtConfigWordA = 600;      // u32: the GT configuration bits that size
inline constexpr std::uint32_t GtConfigWordB = 604;      // u32: the URB and the pixel dispatch
inline constexpr std::uint32_t AdapterFlags = 624;        // u32, bit 6 discrete graphics, bit 2 for the workarounds
inline constexpr std::uint32_t QueueWord = 628;           // u32, bit 21: hardware-queue submission
inline constexpr std::uint32_t CapsByte631 = 631;         // u8, bit 0
inline constexpr std::uint32_t CapsWord648 = 648;         // u32, bit 10
inline constexpr std::uint32_t CapsWord652 = 652;         // u32, bit 1
inline constexpr std::uint32_t NoVideoByte = 696;         // u8, bit 0: the video DLL is not used
inline constexpr std::uint32_t ProtectionWord = 704;      // u32, bit 14: protected content
inline constexpr std::uint32_t InterfaceBits = 732;       // u32, feature and interface-version bits
inline constexpr std::uint32_t SettingsBlock = 792;       // the AdapterSettingsBlock, 320 bytes
inline constexpr std::uint32_t SettingsBlockSize = 320;
inline constexpr std::uint32_t SetupSettingsWord = 840;   // settings word, bits 0, 4, 28: queue set-up packets
inline constexpr std::uint32_t RoutineSettingsWord = 896; // settings word, bit 12: no system routine
inline constexpr std::uint32_t ExtensionWords = 1124;     // four u32 the vendor extension's replies copy
inline constexpr std::uint32_t CompressionSettings = 928; // u32, bit 1 DiscardMsaaClearValues, bit 2 NoDualCompression
inline constexpr std::uint32_t UnitCount = 1140;          // u32
inline constexpr std::uint32_t SiblingFolderWord = 1485;  // u32 (unaligned), bit 10: siblings from the driver's folder
inline constexpr std::uint32_t SecondCapsBlock = 1513;    // 3072 bytes
inline constexpr std::uint32_t SecondCapsBlockSize = 3072;
inline constexpr std::uint32_t QueueScratchMegabytes = 1605;  // u32 (unaligned): a queue's scratch buffer
inline constexpr std::uint32_t RuntimeAdapterHandle = 4677;  // u32 (unaligned), written by the driver
inline constexpr std::uint32_t AddressRanges = 4685;      // 11 x {u64 base, u64 end} (unaligned)
inline constexpr std::uint32_t NoContextAreaBytes = 4861; // two u8: either non-zero hides the context area
}  // namespace AdapterRecordField

inline constexpr std::uint32_t kAdapterAddressRangeCount = 11;
inline constexpr std::uint32_t kAdapterAddressRangeSize = 16;
static_assert(AdapterRecordField::SettingsBlock + AdapterRecordField::SettingsBlockSize == 1112);
static_assert(AdapterRecordField::AddressRanges + kAdapterAddressRangeCount * kAdapterAddressRangeSize == 4861);

// Ranges of the GPU address-range table with a fixed role.
namespace AddressRange {
inline constexpr std::uint32_t General = 0;           // heaps and buffers with 4 KB pages
inline constexpr std::uint32_t LargePages = 1;        // allocations with 64 KB pages
inline constexpr std::uint32_t StandardSwizzle = 5;   // reserved ranges of standard-swizzle layouts
inline constexpr std::uint32_t FirstRange = 6;        // windows of the first-range chunk pools
inline constexpr std::uint32_t PagePool = 8;          // windows of the page-pool chunk pools
}  // namespace AddressRange

// Every bit of the interface-version word (0x20 .. 0x4000): all interface versions allowed.
inline constexpr std::uint32_t kAllInterfaceBits = 0x7FE0;

}  // namespace platform::ddi

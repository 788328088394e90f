// The AdapterRecord of a Ryl9 part as the runtime stand-in prepares it. Every field not listed is 0:
// the settings block, the capability blocks at 568 and 1513, the protected-content word, the handle
// at 4677 (the driver writes it) and every word the driver treats as opaque.
#include "platform/runtime/AdapterInfoBlock.h"

#include <array>
#include <cstring>

namespace platform::runtime {

namespace {

namespace F = ddi::AdapterRecordField;

struct FieldDefault {
    std::uint32_t offset;
    std::uint8_t width;  // 1 or 4 bytes
    std::uint32_t value;
};

constexpr std::array kFieldDefaults{
    // A product family at or above 1270: the newer branch of the capability answers.
    FieldDefault{F::ProductFamily, 4, 1272},
    // Render core 12: the generation that registers kernel escapes when the engine word asks for it.
    FieldDefault{F::RenderCoreCode, 4, 12},
    // Bit 20: GPU-virtual-address mode, which the fake kernel driver serves (bit 21 clear, bit 0 clear:
    // page-table work stays with the driver, not kernel escapes).
    FieldDefault{F::AddressingWord, 4, 1u << 20},
    // Bit 0: no video DLL, so a part opens without the video sibling; tests clear it to load one.
    FieldDefault{F::NoVideoByte, 1, 1},
    // Every interface-version bit: the driver offers all sixteen versions and the newest tables.
    FieldDefault{F::InterfaceBits, 4, ddi::kAllInterfaceBits},
    // A unit count of 32.
    FieldDefault{F::UnitCount, 4, 32},
    // Bit 10: siblings load from the driver's own folder, where the build puts every stand-in.
    FieldDefault{F::SiblingFolderWord, 4, 1u << 10},
};

// Disjoint canonical ranges, ends exclusive. Every range lies at or above 4 GB so that no GPU
// address can be mistaken for a 32-bit CPU address (CPU-page mode uses CPU addresses as GPU ones);
// the windows of ranges 6 and 8 are 2 GB, so their sizes fit the 32-bit size fields of the
// state-base-address packet; ranges 9 and 10 lie in the upper canonical half.
constexpr std::array<AddressRange, ddi::kAdapterAddressRangeCount> kRanges{{
    {0x0000000100000000ull, 0x0000100000000000ull},  // 0: heaps and buffers, 4 KB pages
    {0x0000100000000000ull, 0x0000200000000000ull},  // 1: 64 KB pages
    {0x0000200000000000ull, 0x0000210000000000ull},  // 2
    {0x0000210000000000ull, 0x0000220000000000ull},  // 3
    {0x0000220000000000ull, 0x0000230000000000ull},  // 4
    {0x0000300000000000ull, 0x0000310000000000ull},  // 5: standard-swizzle window
    {0x0000400000000000ull, 0x0000400080000000ull},  // 6: first-range pools
    {0x0000400100000000ull, 0x0000400180000000ull},  // 7
    {0x0000400200000000ull, 0x0000400280000000ull},  // 8: page-pool pools
    {0xFFFF800000000000ull, 0xFFFF810000000000ull},  // 9
    {0xFFFF810000000000ull, 0xFFFF820000000000ull},  // 10
}};

}  // namespace

const std::array<AddressRange, ddi::kAdapterAddressRangeCount>& Ryl9AddressRanges()
{
    return kRanges;
}

void AdapterRecordView::ApplyRyl9Defaults()
{
    std::memset(bytes_, 0, ddi::kAdapterRecordSize);
    for (const FieldDefault& f : kFieldDefaults) {
        if (f.width == 1) {
            Set8(f.offset, static_cast<std::uint8_t>(f.value));
        } else {
            Set32(f.offset, f.value);
        }
    }
    for (std::uint32_t i = 0; i < kRanges.size(); ++i) {
        SetRange(i, kRanges[i]);
    }
}

}  // namespace platform::runtime

#include "platform/runtime/AdapterInfoBlock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace platform::runtime;
namespace ddi = platform::ddi;
namespace F = ddi::AdapterRecordField;

std::uint32_t RawU32(const AdapterInfoBlock& block, std::size_t at)
{
    std::uint32_t v;
    std::memcpy(&v, const_cast<AdapterInfoBlock&>(block).Data() + at, 4);
    return v;
}

TEST(AdapterInfoBlock, StampCountAndRecordsAtTheirOffsets)
{
    AdapterInfoBlock block(3);
    EXPECT_EQ(RawU32(block, 0), 20280u);
    EXPECT_EQ(RawU32(block, 4), 3u);
    EXPECT_EQ(block.Size(), 20280u);  // room for four records
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(block.Record(i).Bytes(), block.Data() + 8 + 5068 * i);
        EXPECT_EQ(RawU32(block, 8 + 5068 * i + F::InterfaceBits), 0x7FE0u);
    }
    EXPECT_THROW(block.Record(4), std::out_of_range);
    EXPECT_EQ(AdapterInfoBlock(6).Size(), 8u + 6 * 5068);
}

TEST(AdapterInfoBlock, Ryl9DefaultRecord)
{
    AdapterInfoBlock block;
    AdapterRecordView r = block.Record();
    struct Case {
        std::uint32_t offset;
        std::uint32_t value;
    };
    for (const Case& c : {Case{F::ProductFamily, 1272}, Case{F::RenderCoreCode, 12}, Case{F::AddressingWord, 1u << 20},
                          Case{F::InterfaceBits, 0x7FE0}, Case{F::UnitCount, 32}, Case{F::SiblingFolderWord, 1u << 10},
                          Case{F::RuntimeAdapterHandle, 0}, Case{F::ProtectionWord, 0}}) {
        EXPECT_EQ(r.Get32(c.offset), c.value) << "offset " << c.offset;
    }
    EXPECT_EQ(r.Get8(F::NoVideoByte), 1);
    for (std::uint32_t at = F::SettingsBlock; at < F::SettingsBlock + F::SettingsBlockSize; ++at) {
        ASSERT_EQ(r.Get8(at), 0) << "settings byte " << at;
    }
}

bool Canonical(std::uint64_t a)
{
    const std::uint64_t top = a >> 47;
    return top == 0 || top == 0x1FFFF;
}

TEST(AdapterInfoBlock, AddressRangesAreDisjointCanonicalAndAboveTheCpuRange)
{
    AdapterInfoBlock block;
    AdapterRecordView r = block.Record();
    for (std::uint32_t i = 0; i < ddi::kAdapterAddressRangeCount; ++i) {
        const AddressRange a = r.Range(i);
        EXPECT_LT(a.base, a.end) << i;
        EXPECT_TRUE(Canonical(a.base) && Canonical(a.end - 1)) << i;
        EXPECT_EQ(a.base >> 47, (a.end - 1) >> 47) << "range " << i << " crosses the canonical hole";
        EXPECT_GE(a.base, 0x100000000ull) << i;
        for (std::uint32_t j = i + 1; j < ddi::kAdapterAddressRangeCount; ++j) {
            const AddressRange b = r.Range(j);
            EXPECT_TRUE(a.end <= b.base || b.end <= a.base) << i << " overlaps " << j;
        }
    }
    EXPECT_LE(r.Range(ddi::AddressRange::FirstRange).end - r.Range(ddi::AddressRange::FirstRange).base, 0xFFFFF000u);
    EXPECT_LE(r.Range(ddi::AddressRange::PagePool).end - r.Range(ddi::AddressRange::PagePool).base, 0xFFFFF000u);
}

TEST(AdapterInfoBlock, SettersWriteLittleEndianAtUnalignedOffsets)
{
    AdapterInfoBlock block;
    AdapterRecordView r = block.Record();
    r.Set32(F::RuntimeAdapterHandle, 0x11223344);
    const std::uint8_t* p = r.Bytes() + 4677;
    EXPECT_EQ((std::vector<std::uint8_t>(p, p + 4)), (std::vector<std::uint8_t>{0x44, 0x33, 0x22, 0x11}));
    r.SetBit32(F::AddressingWord, 20, false);
    r.SetBit32(F::AddressingWord, 0, true);
    EXPECT_EQ(r.Get32(F::AddressingWord), 1u);
    r.SetRange(10, {0x1000, 0x2000});
    EXPECT_EQ(r.Get64(4685 + 160 + 8), 0x2000u);
    EXPECT_THROW(r.Set32(5065, 0), std::out_of_range);
}

TEST(AdapterInfoBlock, OpenAdapterArgsCarryTheBlockInTheAdapterField)
{
    AdapterInfoBlock block;
    ddi::D3DDDI_ADAPTERCALLBACKS callbacks{};
    ddi::D3D12DDI_ADAPTERFUNCS funcs{};
    const auto args = MakeOpenAdapterArgs(block, &callbacks, &funcs);
    EXPECT_EQ(args.hRTAdapter.handle, DefaultRuntimeAdapterHandle());
    EXPECT_EQ(args.hAdapter.pDrvPrivate, block.Data());
    EXPECT_EQ(args.pAdapterCallbacks, &callbacks);
    EXPECT_EQ(args.pAdapterFuncs, &funcs);
}

}  // namespace

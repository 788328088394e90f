/*
 * Checks which driver functions end up in the tables handed to the runtime, and at which table
 * sizes and versions. Most tests open an adapter, negotiate a version by creating a device, and
 * then fill a table prefilled with a sentinel, so that an untouched slot can be told from one
 * written as null. That order matters, because the device and command-list tables are refused
 * until a version is known. The variant cases bypass the entry point and ask the catalogues which
 * named body serves a slot in a layout. The last tests look at the tables the adapter fills for
 * itself when it opens, which follow the interface bits in the runtime's record.
 */
#include "AdapterFixture.h"

#include "entry/ddi/TableCatalogue.h"
#include "platform/runtime/DdiTableSizes.h"

#include <set>

namespace entrytest {
namespace {

using VANTO::E_INVALIDARG;
using VANTO::HRESULT;
using VANTO::S_OK;
using VANTO::ddi::Layout;

// Differs from null on purpose, because null is a legitimate table entry. It is compared and never
// called.
const ddi::DdiFunction kSentinel = reinterpret_cast<ddi::DdiFunction>(std::uintptr_t(0xCDCDCDCD));

class TableFill : public AdapterFixture {
protected:
    void OpenAt(std::uint64_t version)
    {
        Open();
        runtime.CreateDevice(version);
    }

    // Fills a sentinel-prefilled table of the given size.
    HRESULT Fill(std::uint32_t type, std::uint32_t size, std::uint32_t variant = 0)
    {
        // An entry is four bytes, and two spare ones follow the table to catch a write past its
        // end. For size 28 the vector has 9 entries, of which 7 and 8 must keep the sentinel.
        // Assigning afresh also wipes what an earlier Fill left behind.
        table.assign(size / 4 + 2, kSentinel);
        return runtime.Functions().pfnFillDdiTable(runtime.Handle(), type, table.data(), size, variant,
                                                   ddi::D3D12DDI_HRTTABLE{nullptr});
    }

    unsigned Written(unsigned entries) const
    {
        // An entry written as null counts as written too, so this measures how far the fill
        // reached and not how many functions it placed. FilledSlots answers the other question.
        unsigned n = 0;
        for (unsigned i = 0; i < entries; ++i) {
            n += table[i] != kSentinel;
        }
        return n;
    }

    std::vector<ddi::DdiFunction> table;
};

// The sizes the tables of each interface and build accept, and some they refuse.
struct SizeCase {
    std::uint32_t interface;
    std::uint32_t build;
    std::uint32_t type;
    // In bytes, at four for each slot.
    std::uint32_t size;
    HRESULT result;
};

class TableSizes : public TableFill, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TableSizes, AcceptedSizesFillEveryEntryAndOthersWriteNothing)
{
    const SizeCase& c = GetParam();
    OpenAt(Version(c.interface, c.build));
    EXPECT_EQ(Fill(c.type, c.size), c.result);
    // A fill is all or nothing. With 0xC0002 a size of 356 must write 89 entries, while the
    // refused 368 must leave the table untouched and not fill the part that would fit.
    EXPECT_EQ(Written(c.size / 4), c.result == S_OK ? c.size / 4 : 0);
    // The first spare entry, just behind the size that was passed, shows whether the fill ran over
    // the end.
    EXPECT_EQ(table[c.size / 4], kSentinel);
}

// The size has to match the negotiated interface exactly: 368 bytes, or 92 slots, is right for
// 0xC000A but refused for both 0xC0002 and 0xC0028. Interface 0xC0015 is refused although its
// neighbour 0xC0014 accepts the same size, so an unknown interface is not rounded down to a known
// one.
INSTANTIATE_TEST_SUITE_P(
    DeviceCore, TableSizes,
    ::testing::Values(SizeCase{0xC0002, 8, 0, 356, S_OK}, SizeCase{0xC0002, 8, 0, 368, E_INVALIDARG},
                      SizeCase{0xC000A, 5, 0, 368, S_OK}, SizeCase{0xC0014, 8, 0, 368, S_OK},
                      SizeCase{0xC001E, 4, 0, 368, S_OK}, SizeCase{0xC0028, 3, 0, 384, S_OK},
                      SizeCase{0xC0028, 3, 0, 368, E_INVALIDARG}, SizeCase{0xC0032, 4, 0, 456, S_OK},
                      SizeCase{0xC003C, 4, 0, 460, S_OK}, SizeCase{0xC0046, 6, 0, 484, S_OK},
                      SizeCase{0xC0046, 6, 0, 488, E_INVALIDARG}, SizeCase{0xC0050, 1, 0, 488, S_OK},
                      SizeCase{0xC0050, 7, 0, 488, S_OK}, SizeCase{0xC0050, 0x5C, 0, 488, S_OK},
                      SizeCase{0xC0051, 0x5C, 0, 488, S_OK}, SizeCase{0xC0015, 8, 0, 368, E_INVALIDARG},
                      SizeCase{0xC0014, 8, 0, 364, E_INVALIDARG}));

// Here the build matters as well as the interface. Under 0xC0050 the table has 68 slots at build
// 7, 69 from build 8 to 0x5B and 70 at 0x5C, and at each step the size of the neighbouring build
// is refused.
INSTANTIATE_TEST_SUITE_P(
    CommandList, TableSizes,
    ::testing::Values(SizeCase{0xC0002, 8, 1, 204, S_OK}, SizeCase{0xC000A, 5, 1, 204, S_OK},
                      SizeCase{0xC0014, 8, 1, 220, S_OK}, SizeCase{0xC0014, 8, 1, 204, E_INVALIDARG},
                      SizeCase{0xC001E, 4, 1, 232, S_OK}, SizeCase{0xC0028, 3, 1, 232, S_OK},
                      SizeCase{0xC0032, 4, 1, 260, S_OK}, SizeCase{0xC003C, 4, 1, 268, S_OK},
                      SizeCase{0xC0046, 6, 1, 272, S_OK}, SizeCase{0xC0050, 7, 1, 272, S_OK},
                      SizeCase{0xC0050, 7, 1, 276, E_INVALIDARG}, SizeCase{0xC0050, 8, 1, 276, S_OK},
                      SizeCase{0xC0050, 0x5B, 1, 276, S_OK}, SizeCase{0xC0050, 0x5B, 1, 280, E_INVALIDARG},
                      SizeCase{0xC0050, 0x5C, 1, 280, S_OK}, SizeCase{0xC0050, 0x5C, 1, 276, E_INVALIDARG},
                      SizeCase{0xC0015, 8, 1, 220, E_INVALIDARG}));

// The queue table and the small tables do not depend on the version, not even on an unknown one.
INSTANTIATE_TEST_SUITE_P(
    Fixed, TableSizes,
    ::testing::Values(SizeCase{0xC0015, 8, 2, 28, S_OK}, SizeCase{0xC0050, 8, 2, 32, E_INVALIDARG},
                      SizeCase{0xC0015, 8, 3, 84, S_OK}, SizeCase{0xC0050, 8, 3, 80, E_INVALIDARG},
                      SizeCase{0xC0015, 8, 8, 12, S_OK}, SizeCase{0xC0015, 8, 8, 16, S_OK},
                      SizeCase{0xC0050, 8, 8, 20, E_INVALIDARG}, SizeCase{0xC0015, 8, 9, 28, S_OK},
                      SizeCase{0xC0050, 8, 9, 24, E_INVALIDARG}, SizeCase{0xC0015, 8, 20, 8, S_OK},
                      SizeCase{0xC0050, 8, 20, 12, E_INVALIDARG}));

// Most of these use a size of 28, which types 2 and 9 accept, so the refusal is due to the type
// and not to the size.
INSTANTIATE_TEST_SUITE_P(
    UnknownTypes, TableSizes,
    ::testing::Values(SizeCase{0xC0050, 8, 5, 28, E_INVALIDARG}, SizeCase{0xC0050, 8, 7, 28, E_INVALIDARG},
                      SizeCase{0xC0050, 8, 10, 28, E_INVALIDARG}, SizeCase{0xC0050, 8, 18, 28, E_INVALIDARG},
                      SizeCase{0xC0050, 8, 19, 28, E_INVALIDARG}, SizeCase{0xC0050, 8, 23, 28, E_INVALIDARG},
                      SizeCase{0xC0014, 8, 4, 28, E_INVALIDARG}, SizeCase{0xC0014, 8, 11, 28, E_INVALIDARG}));

TEST_F(TableFill, EveryTableOfEverySupportedVersionFillsAtTheRuntimesSize)
{
    Open();
    std::uint32_t count = 0;
    std::vector<std::uint64_t> versions;
    ASSERT_EQ(runtime.SupportedVersions(count, &versions), S_OK);
    // Asserted so that the loop below cannot pass on an empty or shortened list.
    ASSERT_EQ(count, 16u);
    for (std::uint64_t version : versions) {
        runtime.CreateDevice(version);
        for (std::uint32_t type : platform::runtime::kDdiTableTypes) {
            // Both variants are tried for each type, so a table other than the command list's must
            // accept variant 1 as well.
            for (std::uint32_t variant : {0u, 1u}) {
                // The size comes from the runtime's side and not from the driver's catalogues, so
                // the two are checked against each other.
                std::uint32_t size = platform::runtime::DdiTableSize(type, version);
                EXPECT_EQ(Fill(type, size, variant), S_OK) << std::hex << version << " type " << type;
                EXPECT_EQ(Written(size / 4), size / 4);
            }
        }
    }
}

TEST_F(TableFill, WithoutANegotiatedVersionTheVersionedTablesAreRefused)
{
    Open();
    EXPECT_EQ(Fill(0, 488), E_INVALIDARG);
    EXPECT_EQ(Fill(1, 280), E_INVALIDARG);
    // The queue table has one fixed size, so it can be filled before any version is known.
    EXPECT_EQ(Fill(2, 28), S_OK);
}

TEST_F(TableFill, NullTableOrAdapterIsInvalidArg)
{
    OpenAt(Version(0xC0050, 8));
    EXPECT_EQ(runtime.Functions().pfnFillDdiTable(runtime.Handle(), 2, nullptr, 28, 0, {nullptr}), E_INVALIDARG);
    // Seven entries are the 28 bytes the queue table needs, so nothing but the null adapter handle
    // can cause the refusal.
    std::vector<ddi::DdiFunction> entries(7);
    EXPECT_EQ(runtime.Functions().pfnFillDdiTable(ddi::D3D12DDI_HADAPTER{nullptr}, 2, entries.data(), 28, 0, {nullptr}),
              E_INVALIDARG);
}

TEST_F(TableFill, CommandListVariantsAndTheirRuntimeHandles)
{
    OpenAt(Version(0xC0050, 8));
    // Just their addresses are used, as two handles that can be told apart.
    int direct = 0, bundle = 0;
    table.assign(69, kSentinel);
    EXPECT_EQ(runtime.Functions().pfnFillDdiTable(runtime.Handle(), 1, table.data(), 276, 0, {&direct}), S_OK);
    EXPECT_EQ(runtime.Functions().pfnFillDdiTable(runtime.Handle(), 1, table.data(), 276, 1, {&bundle}), S_OK);
    // Each variant keeps the runtime handle it was filled with. The second fill must not replace
    // the handle of the first, although both wrote to the same memory. Variant 2 lies beyond the
    // two that exist and is refused.
    EXPECT_EQ(Adapter().CommandListTableHandle(0).handle, &direct);
    EXPECT_EQ(Adapter().CommandListTableHandle(1).handle, &bundle);
    EXPECT_EQ(runtime.Functions().pfnFillDdiTable(runtime.Handle(), 1, table.data(), 276, 2, {&bundle}),
              E_INVALIDARG);
}

// Meant for a table after a successful fill, because the sentinel is not null and would count as
// filled. The count must not exceed the number of entries.
std::set<unsigned> FilledSlots(const std::vector<ddi::DdiFunction>& entries, unsigned count)
{
    std::set<unsigned> slots;
    for (unsigned i = 0; i < count; ++i) {
        if (entries[i] != nullptr) {
            slots.insert(i);
        }
    }
    return slots;
}

TEST_F(TableFill, TheBundleTableHoldsExactlyTheRecordingSlots)
{
    OpenAt(Version(0xC0050, 0x5C));
    ASSERT_EQ(Fill(1, 280, 1), S_OK);
    std::set<unsigned> expected = {0, 1, 2, 3, 4, 16, 52, 53, 55, 56, 57, 59, 65, 66, 67};
    // Slots 24 to 50 are 27 in number and join the 15 listed above, which gives the 42 checked
    // below. As a set drops duplicates silently, that check also guards against a slot being
    // listed twice.
    for (unsigned s = 24; s <= 50; ++s) {
        expected.insert(s);
    }
    EXPECT_EQ(expected.size(), 42u);
    EXPECT_EQ(FilledSlots(table, 70), expected);
    EXPECT_EQ(table[15], nullptr);  // bundles cannot nest

    ASSERT_EQ(Fill(1, 280, 0), S_OK);
    EXPECT_NE(table[68], nullptr);
    EXPECT_EQ(table[69], nullptr);
    // 280 bytes are 70 slots. With slot 69 null and 69 filled, each slot from 0 to 68 must hold a
    // function in the direct table.
    EXPECT_EQ(FilledSlots(table, 70).size(), 69u);
}

TEST_F(TableFill, TheBundleTableOfInterface0xC0014CutsAtItsSize)
{
    OpenAt(Version(0xC0014, 8));
    // 220 bytes are 55 slots, so slot 54 is the last. Recording slots from 55 upwards, which the
    // newest bundle table has, fall outside this one.
    ASSERT_EQ(Fill(1, 220, 1), S_OK);
    EXPECT_EQ(table[51], nullptr);
    EXPECT_EQ(table[54], nullptr);
    EXPECT_NE(table[52], nullptr);
    EXPECT_NE(table[53], nullptr);
}

TEST_F(TableFill, SmallTablesHoldTheirNamedEntries)
{
    OpenAt(Version(0xC0050, 8));
    ASSERT_EQ(Fill(3, 84), S_OK);
    // The other 18 of the 21 slots are written as null. They are not left alone, which the size
    // tests above confirm by counting written entries.
    EXPECT_EQ(FilledSlots(table, 21), (std::set<unsigned>{1, 2, 17}));
    ASSERT_EQ(Fill(2, 28), S_OK);
    EXPECT_EQ(FilledSlots(table, 7), (std::set<unsigned>{0, 3, 4, 5, 6}));
    ASSERT_EQ(Fill(8, 12), S_OK);
    EXPECT_EQ(FilledSlots(table, 3).size(), 3u);
    // Type 8 comes in two sizes. At 12 bytes the fourth entry must stay untouched, since a caller
    // using the short form has no room for it.
    EXPECT_EQ(table[3], kSentinel);
    ASSERT_EQ(Fill(8, 16), S_OK);
    EXPECT_EQ(FilledSlots(table, 4).size(), 4u);
    ASSERT_EQ(Fill(9, 28), S_OK);
    EXPECT_EQ(FilledSlots(table, 7).size(), 7u);
    ASSERT_EQ(Fill(20, 8), S_OK);
    EXPECT_EQ(FilledSlots(table, 2).size(), 2u);
}

// Which body serves a slot, by layout: the older variants stand where the tables put them.
struct VariantCase {
    // Held as a function pointer, so the catalogue is fetched in the test body and not while the
    // case list is put together.
    const VANTO::ddi::TableCatalogue& (*catalogue)();
    unsigned slot;
    Layout layout;
    const char* body;
};

class Variants : public ::testing::TestWithParam<VariantCase> {};

TEST_P(Variants, SlotHoldsTheBodyOfItsLayout)
{
    const VariantCase& c = GetParam();
    // Gives null when no row covers the slot in that layout, hence the assertion before the name
    // is read.
    const VANTO::ddi::SlotRow* row = VANTO::ddi::RowFor(c.catalogue(), c.slot, c.layout);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->name, c.body);
}

using VANTO::ddi::BundleCommandListCatalogue;
using VANTO::ddi::DeviceCoreCatalogue;
using VANTO::ddi::DirectCommandListCatalogue;

// A slot can change its body from layout to layout: slot 75 goes from the _000A body through _0014
// and _0046 to the plain one at I0050B8. A body can also move, as CheckResourceAllocationInfo_000A
// stands at slot 79 in I0002 but at 75 in I000A. Slot and layout therefore have to be looked up
// together.
INSTANTIATE_TEST_SUITE_P(
    DeviceCore, Variants,
    ::testing::Values(VariantCase{DeviceCoreCatalogue, 60, Layout::I0050, "CreateHeapAndResource_0046"},
                      VariantCase{DeviceCoreCatalogue, 75, Layout::I0050, "CheckResourceAllocationInfo_0046"},
                      VariantCase{DeviceCoreCatalogue, 60, Layout::I0050B8, "CreateHeapAndResource"},
                      VariantCase{DeviceCoreCatalogue, 75, Layout::I0050B8, "CheckResourceAllocationInfo"},
                      VariantCase{DeviceCoreCatalogue, 75, Layout::I0014, "CheckResourceAllocationInfo_0014"},
                      VariantCase{DeviceCoreCatalogue, 75, Layout::I000A, "CheckResourceAllocationInfo_000A"},
                      VariantCase{DeviceCoreCatalogue, 79, Layout::I0002, "CheckResourceAllocationInfo_000A"},
                      VariantCase{DeviceCoreCatalogue, 61, Layout::I0002, "MapHeap"},
                      VariantCase{DeviceCoreCatalogue, 57, Layout::I0002, "GetCachedBlob"},
                      VariantCase{DeviceCoreCatalogue, 33, Layout::I0014, "PlainPrivateSize"},
                      VariantCase{DeviceCoreCatalogue, 33, Layout::I001E, "CalcPrivatePipelineStateSize"},
                      VariantCase{DeviceCoreCatalogue, 26, Layout::I000A, "PlainPrivateSize"},
                      VariantCase{DeviceCoreCatalogue, 54, Layout::I0002, "PlainPrivateSize"},
                      VariantCase{DeviceCoreCatalogue, 54, Layout::I000A, "CalcPrivateRootSignatureSize"},
                      VariantCase{DeviceCoreCatalogue, 22, Layout::I000A, "CalcPrivateTessellationShaderSize_000A"},
                      VariantCase{DeviceCoreCatalogue, 34, Layout::I0028, "CreatePipelineState_001E"},
                      VariantCase{DeviceCoreCatalogue, 37, Layout::I001E, "CreateCommandList_0002"},
                      VariantCase{DeviceCoreCatalogue, 37, Layout::I0028, "CreateCommandList"},
                      VariantCase{DeviceCoreCatalogue, 113, Layout::I0032, "SetPipelineStackSize"}));

// The command-list tables follow the table of the command-list code, where the two disagree.
INSTANTIATE_TEST_SUITE_P(
    CommandList, Variants,
    ::testing::Values(VariantCase{DirectCommandListCatalogue, 1, Layout::I000A, "DdiResetCommandListLegacy"},
                      VariantCase{DirectCommandListCatalogue, 1, Layout::I0014, "DdiResetCommandListLegacy"},
                      VariantCase{DirectCommandListCatalogue, 1, Layout::I001E, "DdiResetCommandList"},
                      VariantCase{DirectCommandListCatalogue, 17, Layout::I000A, "DdiResourceBarrierLegacy"},
                      VariantCase{DirectCommandListCatalogue, 17, Layout::I0014, "DdiResourceBarrier"},
                      VariantCase{DirectCommandListCatalogue, 19, Layout::I0002, "DdiPresentOldest"},
                      VariantCase{DirectCommandListCatalogue, 19, Layout::I000A, "DdiPresentOldest"},
                      VariantCase{DirectCommandListCatalogue, 19, Layout::I0014, "DdiPresent"},
                      VariantCase{DirectCommandListCatalogue, 19, Layout::I001E, "DdiPresentLegacy"},
                      VariantCase{DirectCommandListCatalogue, 19, Layout::I0028, "DdiPresentLegacy"},
                      VariantCase{DirectCommandListCatalogue, 19, Layout::I0032, "DdiPresent"},
                      VariantCase{DirectCommandListCatalogue, 68, Layout::I0050B8, "DdiNoOp"},
                      VariantCase{BundleCommandListCatalogue, 1, Layout::I0002, "DdiBundleResetCommandList"},
                      VariantCase{BundleCommandListCatalogue, 1, Layout::I0050B5C, "DdiBundleResetCommandList"},
                      VariantCase{BundleCommandListCatalogue, 0, Layout::I0046, "DdiNoOp"},
                      VariantCase{BundleCommandListCatalogue, 30, Layout::I0046, "DdiNoOp"}));

TEST(Catalogues, NoSlotIsClaimedTwiceAndEveryDeviceSlotHasABody)
{
    using namespace VANTO::ddi;
    for (auto catalogue : {DeviceCoreCatalogue, DirectCommandListCatalogue, BundleCommandListCatalogue,
                           CommandQueueCatalogue, DxgiCatalogue, ExtendedFeaturesCatalogue, Type9Catalogue,
                           Type20Catalogue, AdapterFunctionCatalogue}) {
        // Compared with an empty list instead of testing for emptiness, so a failure prints the
        // faults themselves.
        EXPECT_EQ(CatalogueFaults(catalogue()), std::vector<std::string>{}) << catalogue().name;
    }
    // Just the device table is held to having no gaps in any layout. Others have null slots by
    // design, such as slots 1 and 2 of the queue table.
    for (unsigned l = 0; l < kLayoutCount; ++l) {
        std::vector<DdiFunction> entries = TableEntries(DeviceCoreCatalogue(), Layout(l));
        for (unsigned slot = 0; slot < entries.size(); ++slot) {
            EXPECT_NE(entries[slot], nullptr) << "layout " << l << " slot " << slot;
        }
    }
}

TEST_F(TableFill, TheAdapterKeepsItsOwnTablesFilled)
{
    Open();
    auto& tables = Adapter().DdiTables();
    // All version bits: the newest table the bits allow is the 0xC0050 one, in entry 8.
    EXPECT_EQ(tables.deviceCoreByVersion[8], tables.deviceCore.data());
    for (unsigned i = 3; i < 8; ++i) {
        EXPECT_EQ(tables.deviceCoreByVersion[i], nullptr);
    }
    EXPECT_NE(tables.deviceCoreByVersion[1], nullptr);
    EXPECT_EQ(tables.deviceCoreByVersion[1], tables.deviceCoreByVersion[2]);
    // 122 slots are the 488 bytes of the newest device table. By the same sum the list table's 68
    // slots are 272 bytes and the internal table's 92 are 368.
    EXPECT_EQ(FilledSlots(tables.deviceCore, 122).size(), 122u);
    EXPECT_EQ(FilledSlots(Adapter().CommandListTable(), 68).size(), 68u);
    EXPECT_EQ(FilledSlots(Adapter().InternalDeviceCoreTable(), 92).size(), 92u);
    EXPECT_EQ(tables.videoOpenCount, 1);
}

TEST_F(TableFill, TheAdaptersOwnDeviceTableFollowsTheNewestAllowedBit)
{
    // Has to be set before Open, because the adapter fills its own tables while opening.
    runtime.Record().Set32(F::InterfaceBits, 0x20 | 0x40 | 0x100);
    Open();
    auto& tables = Adapter().DdiTables();
    EXPECT_EQ(tables.deviceCoreByVersion[5], tables.deviceCore.data());
    // The search covers all 122 slots, but this layout fills just 114 of them, which is 456 / 4.
    // The 8 behind them stay null.
    EXPECT_EQ(FilledSlots(tables.deviceCore, 122).size(), 114u);  // the 0xC0032 layout
}

TEST_F(TableFill, WithoutAnyAllowingBitTheAdaptersOwnDeviceTableStaysEmpty)
{
    // The bit 0x20 is also set in the test above, where a table was chosen. Here it leads to none,
    // so that bit does not select a table by itself.
    runtime.Record().Set32(F::InterfaceBits, 0x20 | 0x4000);
    Open();
    auto& tables = Adapter().DdiTables();
    EXPECT_TRUE(FilledSlots(tables.deviceCore, 122).empty());
    // Entries 3 to 8 must be null and not point at the empty table, so that a reader can tell from
    // the pointer that no table was chosen.
    for (unsigned i = 3; i < 9; ++i) {
        EXPECT_EQ(tables.deviceCoreByVersion[i], nullptr);
    }
}

}  // namespace
}  // namespace entrytest

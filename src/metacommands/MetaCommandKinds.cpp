/*
 * Keeps one constant table of metacommand kinds and answers from it which GUID belongs to which
 * kind and which kinds an adapter offers. The GUID, name and minimum version arrays are columns
 * derived from that table, so one index means the same kind in all of them. Enumeration compares
 * each minimum with the adapter's interface version and works in two calls: the first, without an
 * array, yields the count, the second fills the array. The name pointers it hands out lead into a
 * function-local static array.
 */
#include "metacommands/MetaCommandKinds.h"

#include "entry/EntryLayer.h"
#include "entry/ddi/InterfaceLayout.h"
#include "metacommands/CreateDescriptions.h"

namespace VANTO {

namespace {

using platform::ddi::GUID;

// Minimums are compared numerically, so a later interface also offers every earlier row. Of kinds
// 0 to 8, 0xC0032 offers four, 0xC003C eight and 0xC0046 all nine.
constexpr std::uint32_t kI0032 = 0xC0032;
constexpr std::uint32_t kI003C = 0xC003C;
constexpr std::uint32_t kI0046 = 0xC0046;

// Shared by the V1 row and its successor, since both kinds are built as the same object type.
constexpr std::uint32_t kConvolutionPrivateSize = 118752;
constexpr std::uint32_t kGemmPrivateSize = 34544;
constexpr std::uint32_t kPoolingPrivateSize = 17520;

// Rows must not be reordered: the index is the kind stored in each object and switched on
// elsewhere. Names do not identify a row, as convolution, GEMM and pooling each appear twice under
// one name.
constexpr std::array<MetaCommandKindRow, kMetaCommandKindCount> kKinds = {{
    {{0x8D5FAE79, 0x108F, 0x42D7, {0xA9, 0x0A, 0x08, 0xDB, 0x67, 0xC8, 0x12, 0xB0}}, u"Conv (Convolution)", kI0032,
     sizeof(LegacyConvolutionDesc), kConvolutionPrivateSize},
    {{0x88685729, 0x4AEF, 0x42F5, {0xB3, 0x55, 0xEC, 0x7E, 0xB2, 0xA3, 0xC8, 0x1C}},
     u"GEMM (General matrix multiply)", kI0032, sizeof(LegacyGemmDesc), kGemmPrivateSize},
    {{0x5428B5ED, 0x9F25, 0x4016, {0x80, 0x9D, 0x99, 0xB3, 0xE9, 0x8D, 0xBA, 0x86}}, u"Pooling", kI0032,
     sizeof(LegacyPoolingDesc), kPoolingPrivateSize},
    {{0x17804D6B, 0xEBFE, 0x426F, {0x88, 0xFC, 0xFE, 0xA7, 0x2E, 0x3F, 0x33, 0x56}}, u"Conv (Convolution)", kI003C,
     kConvolutionBlockBytes, kConvolutionPrivateSize},
    {{0x1E52EBAB, 0x25BA, 0x463A, {0xA2, 0x85, 0x0A, 0x78, 0x8E, 0xEF, 0x5D, 0x01}},
     u"GEMM (General matrix multiply)", kI003C, sizeof(GemmDesc), kGemmPrivateSize},
    {{0x71FDE7BE, 0x1295, 0x4E13, {0x84, 0x7C, 0x40, 0x16, 0x45, 0xF8, 0x23, 0x5E}},
     u"MVN (Mean Variance Normalization)", kI003C, sizeof(MvnDesc), 17792},
    {{0xFAF24E4F, 0xC6D0, 0x418F, {0xAE, 0xE1, 0x3D, 0xAE, 0xC7, 0xB6, 0x29, 0x1B}}, u"Pooling", kI003C,
     sizeof(PoolingDesc), kPoolingPrivateSize},
    {{0xDC6D11D0, 0x1264, 0x4DE4, {0xB6, 0x38, 0xB5, 0xBC, 0x22, 0xFC, 0x36, 0x1D}},
     u"LSTM (Long Short-Term Memory)", kI0046, sizeof(LstmDesc), 104736},
    {{0xCF72C406, 0x3DB8, 0x4FA4, {0xB9, 0x7D, 0x06, 0x49, 0x06, 0xCC, 0xEA, 0xEA}}, u"DStorageCustom Metacommand",
     kI0032, 0, 0},
    {{0x9C365CB6, 0xAF13, 0x49B6, {0xBA, 0x9C, 0x4B, 0x74, 0xE1, 0x0F, 0xCD, 0xE1}}, u"", kI0032, 0, 0},
}};

// Running a metacommand overwrites the compute root signature (0x20) and the pipeline state (0x1000).
constexpr std::uint32_t kMetaCommandDirtyState = 0x1020;

// One field of every row, index = kind.
template <typename T, typename Field>
constexpr std::array<T, kMetaCommandKindCount> Column(Field MetaCommandKindRow::*field)
{
    std::array<T, kMetaCommandKindCount> out{};
    for (unsigned kind = 0; kind < kMetaCommandKindCount; ++kind) {
        // The explicit conversion lets one template serve all columns: it builds a u16string from
        // the name pointer and widens the 32-bit minimum to 64 bits.
        out[kind] = T(kKinds[kind].*field);
    }
    return out;
}

}  // namespace

const std::array<MetaCommandKindRow, kMetaCommandKindCount>& MetaCommandKindTable() { return kKinds; }

std::span<const GUID> GetMetaCommandGuidTable()
{
    // Static because the returned span only refers to the array, which has to outlive the call.
    static const auto table = Column<GUID>(&MetaCommandKindRow::guid);
    return table;
}

const std::array<std::u16string, kMetaCommandKindCount>& GetMetaCommandNames()
{
    static const auto names = Column<std::u16string>(&MetaCommandKindRow::name);
    return names;
}

const std::array<std::uint64_t, kMetaCommandKindCount>& MetaCommandMinInterfaceVersion()
{
    static constexpr auto versions = Column<std::uint64_t>(&MetaCommandKindRow::minInterface);
    return versions;
}

// Returns the kind, or -1 for a GUID not in the table. It searches all ten rows regardless of the
// interface version, so a match does not mean the kind is offered.
std::int32_t FindMetaCommandGuid(const GUID& guid)
{
    const std::span<const GUID> table = GetMetaCommandGuidTable();
    for (std::size_t kind = 0; kind < table.size(); ++kind) {
        if (GuidEquals(table[kind], guid)) {
            return std::int32_t(kind);
        }
    }
    return -1;
}

void FillMetaCommandDescs(std::uint32_t* count, platform::ddi::D3D12DDI_META_COMMAND_DESC* descs,
                          const Adapter& adapter)
{
    if (count == nullptr) {
        return;
    }
    const std::uint64_t version = ddi::InterfaceOf(adapter.InterfaceVersion());
    const auto& minimums = MetaCommandMinInterfaceVersion();
    if (descs == nullptr) {
        std::uint32_t offered = 0;
        for (unsigned kind = 0; kind < MetaCommandKind::Forwarded; ++kind) {   // kind 9 is never counted
            offered += minimums[kind] <= version ? 1 : 0;
        }
        *count = offered;
        return;
    }
    // Kind 9 is written only when the caller asks for more than were counted and every earlier kind fits.
    const auto& names = GetMetaCommandNames();
    // Entries are packed, so an array index is not a kind. At 0xC003C kind 7 is skipped and kind 8
    // lands at index 7; a count of 8 ends there, while a count of 10 also gets kind 9 at index 8.
    std::uint32_t written = 0;
    for (unsigned kind = 0; kind < kMetaCommandKindCount && written < *count; ++kind) {
        if (minimums[kind] <= version) {
            descs[written++] = {kKinds[kind].guid, names[kind].c_str(), kMetaCommandDirtyState, kMetaCommandDirtyState};
        }
    }
}

}  // namespace VANTO

/*
 * Holds the interface versions the driver can report, and derives from the adapter record's
 * interface bits how many of them apply.
 */
#include "entry/SupportedVersions.h"

#include "entry/AdapterRecord.h"
#include "platform/ddi/AdapterInterface.h"

namespace VANTO {

namespace {

using platform::ddi::MakeInterfaceVersion;

// The first row whose bits are all set decides; without any, the two oldest versions.
struct CountRow {
    std::uint32_t bits;
    std::uint32_t count;
};
constexpr CountRow kCountRows[] = {
    {0x4000, 16}, {0x1000 | 0x2000, 10}, {0x800, 9}, {0x400, 8}, {0x200, 7},
    {0x100, 6},   {0x80, 5},             {0x40, 4},  {0x20, 3},
};
constexpr std::uint32_t kFewestVersions = 2;

}  // namespace

// Ordered oldest first, because a count selects from the front: new versions go at the end, and
// the largest count in kCountRows must not exceed the array's size.
const std::array<std::uint64_t, 16> kSupportedVersions = {
    MakeInterfaceVersion(0xC0002, 8),    MakeInterfaceVersion(0xC000A, 5),    MakeInterfaceVersion(0xC0014, 8),
    MakeInterfaceVersion(0xC001E, 4),    MakeInterfaceVersion(0xC0028, 3),    MakeInterfaceVersion(0xC0032, 4),
    MakeInterfaceVersion(0xC003C, 4),    MakeInterfaceVersion(0xC0046, 6),    MakeInterfaceVersion(0xC0050, 1),
    MakeInterfaceVersion(0xC0050, 4),    MakeInterfaceVersion(0xC0050, 6),    MakeInterfaceVersion(0xC0050, 8),
    MakeInterfaceVersion(0xC0050, 9),    MakeInterfaceVersion(0xC0050, 0x5A), MakeInterfaceVersion(0xC0050, 0x5B),
    MakeInterfaceVersion(0xC0050, 0x5C),
};

std::uint32_t SupportedVersionCount(const AdapterRecord& record)
{
    std::uint32_t word = record.U32(RecordField::InterfaceBits);
    for (const CountRow& row : kCountRows) {
        // Every bit of the row must be set, so 0x1000 without 0x2000 does not match the second
        // row: a word of 0x1400 falls through to the 0x400 row and gives 8.
        if ((word & row.bits) == row.bits) {
            return row.count;
        }
    }
    return kFewestVersions;
}

}  // namespace VANTO

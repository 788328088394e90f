/*
 * Gives the byte size of a driver table from its type and version. Two table types change with the
 * version and are looked up in rows by interface and build; the others come from a fixed list. An
 * unlisted type, or a version older than every row, gives 0.
 */
#include "platform/runtime/DdiTableSizes.h"

#include "platform/ddi/DeviceShapes.h"

namespace platform::runtime {

namespace {

// By interface: the first row whose interface and build the version reaches.
struct VersionSize {
    std::uint32_t interface;
    std::uint32_t build;
    std::uint32_t bytes;
};

constexpr VersionSize kDeviceCoreSizes[] = {
    {0xC0050, 0, 488}, {0xC0046, 0, 484}, {0xC003C, 0, 460}, {0xC0032, 0, 456},
    {0xC0028, 0, 384}, {0xC000A, 0, 368}, {0xC0002, 0, 356},
};

// Rows must stay in descending order, since the first one reached wins.
constexpr VersionSize kCommandListSizes[] = {
    {0xC0050, 0x5C, 280}, {0xC0050, 8, 276}, {0xC0050, 0, 272}, {0xC0046, 0, 272}, {0xC003C, 0, 268},
    {0xC0032, 0, 260},    {0xC001E, 0, 232}, {0xC0014, 0, 220}, {0xC0002, 0, 204},
};

template <std::size_t N>
std::uint32_t ByVersion(const VersionSize (&rows)[N], std::uint64_t version)
{
    // The low 16 bits of the version are ignored. For a command list, interface 0xC0050 build 9
    // misses the 0x5C row and gets 276; interface 0xC0040 gets 268 whatever its build.
    std::uint32_t interface = std::uint32_t(version >> 32);
    std::uint32_t build = std::uint32_t(version >> 16) & 0xFFFF;
    for (const VersionSize& row : rows) {
        if (interface > row.interface || (interface == row.interface && build >= row.build)) {
            return row.bytes;
        }
    }
    return 0;
}

struct FixedSize {
    std::uint32_t type;
    std::uint32_t bytes;
};
constexpr FixedSize kFixedSizes[] = {{2, 28}, {3, 84}, {8, 16}, {9, 28}, {20, 8}};

}  // namespace

std::uint32_t DdiTableSize(std::uint32_t tableType, std::uint64_t version)
{
    if (tableType == ddi::TableType::DeviceCore) {
        return ByVersion(kDeviceCoreSizes, version);
    }
    if (tableType == ddi::TableType::CommandList) {
        return ByVersion(kCommandListSizes, version);
    }
    for (const FixedSize& row : kFixedSizes) {
        if (row.type == tableType) {
            return row.bytes;
        }
    }
    return 0;
}

}  // namespace platform::runtime

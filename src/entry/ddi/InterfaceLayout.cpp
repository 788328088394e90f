#include "entry/ddi/InterfaceLayout.h"

namespace VANTO::ddi {

namespace {

struct InterfaceRow {
    std::uint32_t interface;
    Layout layout;
};

constexpr InterfaceRow kInterfaces[] = {
    {0xC0002, Layout::I0002}, {0xC000A, Layout::I000A}, {0xC0014, Layout::I0014},
    {0xC001E, Layout::I001E}, {0xC0028, Layout::I0028}, {0xC0032, Layout::I0032},
    {0xC003C, Layout::I003C}, {0xC0046, Layout::I0046},
};

// Within the newest interface the build picks the layout: the first row whose lower bound it reaches.
struct BuildRow {
    std::uint32_t minBuild;
    Layout layout;
};

constexpr BuildRow kNewestBuilds[] = {{0x5C, Layout::I0050B5C}, {8, Layout::I0050B8}, {0, Layout::I0050}};

constexpr std::uint32_t kNewestInterface = 0xC0050;

}  // namespace

std::optional<Layout> LayoutOf(std::uint64_t version)
{
    std::uint32_t interface = InterfaceOf(version);
    if (interface >= kNewestInterface) {
        for (const BuildRow& row : kNewestBuilds) {
            if (BuildOf(version) >= row.minBuild) {
                return row.layout;
            }
        }
    }
    for (const InterfaceRow& row : kInterfaces) {
        if (row.interface == interface) {
            return row.layout;
        }
    }
    return std::nullopt;
}

}  // namespace VANTO::ddi

// The DDI interface version the runtime negotiates, (Interface << 32) | (build << 16), and the table
// layout it selects. Interface 0xC0050 and later share one family of layouts, told apart by the build.
#pragma once

#include <cstdint>
#include <optional>

namespace VANTO::ddi {

enum class Layout : std::uint8_t {
    I0002,
    I000A,
    I0014,
    I001E,
    I0028,
    I0032,
    I003C,
    I0046,
    I0050,      // 0xC0050 and later, build below 8
    I0050B8,    // builds 8 to 0x5B
    I0050B5C,   // build 0x5C and later
};
inline constexpr unsigned kLayoutCount = 11;

using LayoutSet = std::uint16_t;
inline constexpr LayoutSet kAllLayouts = (1u << kLayoutCount) - 1;

constexpr LayoutSet Only(Layout l) { return LayoutSet(1u << unsigned(l)); }
constexpr LayoutSet From(Layout l) { return LayoutSet(kAllLayouts & ~((1u << unsigned(l)) - 1)); }
constexpr LayoutSet Between(Layout first, Layout last)
{
    return LayoutSet(From(first) & ~From(Layout(unsigned(last) + 1)));
}
constexpr bool Contains(LayoutSet set, Layout l) { return (set & Only(l)) != 0; }

constexpr std::uint32_t InterfaceOf(std::uint64_t version) { return std::uint32_t(version >> 32); }
constexpr std::uint32_t BuildOf(std::uint64_t version) { return std::uint32_t(version >> 16) & 0xFFFF; }

// The layout of a negotiated version; none for an interface between two supported ones.
std::optional<Layout> LayoutOf(std::uint64_t version);

}  // namespace VANTO::ddi

// The DDI tables as data: per table, the entry count of each layout and one row per slot and layout set
// naming the entry function that serves it. A slot that no row names for a layout holds null.
#pragma once

#include "entry/ddi/EntryBody.h"
#include "entry/ddi/InterfaceLayout.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace VANTO::ddi {

using platform::ddi::DdiFunction;

struct SlotRow {
    std::uint16_t slot;
    LayoutSet layouts;
    DdiFunction entry;
    const char* name;  // the body's name, variants told apart by the oldest layout they serve
};

struct TableCatalogue {
    const char* name;
    std::span<const SlotRow> rows;
    std::array<std::uint8_t, kLayoutCount> entryCount;  // by layout; 0: the table has no such layout
};

// Tables of one layout only give it for every layout.
constexpr std::array<std::uint8_t, kLayoutCount> SameCount(std::uint8_t count)
{
    std::array<std::uint8_t, kLayoutCount> counts{};
    counts.fill(count);
    return counts;
}

template <std::size_t N>
TableCatalogue MakeCatalogue(const char* name, const SlotRow (&rows)[N],
                             const std::array<std::uint8_t, kLayoutCount>& entryCount)
{
    return TableCatalogue{name, {rows, N}, entryCount};
}

// The row serving a slot in a layout; null when none does.
const SlotRow* RowFor(const TableCatalogue& table, unsigned slot, Layout layout);

// The entries of a table in a layout: entryCount values, null where no row serves the slot.
std::vector<DdiFunction> TableEntries(const TableCatalogue& table, Layout layout);

// Rows that claim the same slot for the same layout, or a slot beyond every layout's count.
std::vector<std::string> CatalogueFaults(const TableCatalogue& table);

// The catalogues (DeviceCoreRows.cpp, CommandListRows.cpp, SmallTableRows.cpp).
const TableCatalogue& DeviceCoreCatalogue();
const TableCatalogue& DirectCommandListCatalogue();
const TableCatalogue& BundleCommandListCatalogue();
const TableCatalogue& CommandQueueCatalogue();
const TableCatalogue& DxgiCatalogue();
const TableCatalogue& ExtendedFeaturesCatalogue();  // the 16-byte form; the 12-byte form is its first three
const TableCatalogue& Type9Catalogue();
const TableCatalogue& Type20Catalogue();
const TableCatalogue& AdapterFunctionCatalogue();

}  // namespace VANTO::ddi

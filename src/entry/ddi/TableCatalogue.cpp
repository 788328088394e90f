#include "entry/ddi/TableCatalogue.h"

namespace VANTO::ddi {

const SlotRow* RowFor(const TableCatalogue& table, unsigned slot, Layout layout)
{
    if (slot >= table.entryCount[unsigned(layout)]) {
        return nullptr;
    }
    for (const SlotRow& row : table.rows) {
        if (row.slot == slot && Contains(row.layouts, layout)) {
            return &row;
        }
    }
    return nullptr;
}

std::vector<DdiFunction> TableEntries(const TableCatalogue& table, Layout layout)
{
    std::vector<DdiFunction> entries(table.entryCount[unsigned(layout)], nullptr);
    for (const SlotRow& row : table.rows) {
        if (row.slot < entries.size() && Contains(row.layouts, layout)) {
            entries[row.slot] = row.entry;
        }
    }
    return entries;
}

std::vector<std::string> CatalogueFaults(const TableCatalogue& table)
{
    std::vector<std::string> faults;
    unsigned widest = 0;
    for (std::uint8_t count : table.entryCount) {
        widest = count > widest ? count : widest;
    }
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const SlotRow& row = table.rows[i];
        std::string where = std::string(table.name) + " slot " + std::to_string(row.slot) + " (" + row.name + ")";
        if (row.slot >= widest) {
            faults.push_back(where + " lies beyond every layout");
        }
        if (row.layouts == 0 || row.entry == nullptr) {
            faults.push_back(where + " has no layout or no entry");
        }
        for (std::size_t j = i + 1; j < table.rows.size(); ++j) {
            if (table.rows[j].slot == row.slot && (table.rows[j].layouts & row.layouts) != 0) {
                faults.push_back(where + " is claimed twice for one layout");
            }
        }
    }
    return faults;
}

}  // namespace VANTO::ddi

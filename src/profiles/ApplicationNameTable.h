// The built-in table of executable base names: 80 rows, each a list of names or the one regular
// expression, and the application id the row gives. Names compare whole and without regard to ASCII
// case; the expression must match the whole name.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace VANTO {

struct NameTableRow {
    std::uint32_t applicationId;
    // The row's names, separated by '|'; empty for the expression row.
    std::string_view names;
};

// ECMAScript grammar, case-insensitive.
inline constexpr const char* kNameTableExpression = "wow(classic)?[bpigdt]*[m]*";

std::span<const NameTableRow> ApplicationNameTable();

// The id of the first row that matches the base name, 0 when none does. The expression is compiled
// anew on each call that reaches its row and dropped before the next row; only allocation can fail.
std::uint32_t MatchNameTable(std::string_view baseName);

}  // namespace VANTO

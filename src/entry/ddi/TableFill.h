// FillDdiTable: the runtime asks for each table it needs after creating a device; the driver fills the
// runtime's table in the layout of the negotiated version and checks its size. Video tables are first
// offered to the video DLL.
#pragma once

#include "core/Core.h"
#include "entry/ddi/TableCatalogue.h"
#include "platform/ddi/DdiTypes.h"

#include <cstdint>

namespace VANTO {

class Adapter;

namespace ddi {

HRESULT FillDdiTable(Adapter& adapter, std::uint32_t type, void* table, std::uint32_t size, std::uint32_t variant,
                     platform::ddi::D3D12DDI_HRTTABLE runtimeTable);

// Writes a table of one layout into memory the driver owns (the adapter's own tables).
void FillLayout(const TableCatalogue& catalogue, Layout layout, DdiFunction* out, unsigned capacity);

// The table types the video DLL serves (under interface 0xC001E and later).
bool IsVideoTableType(std::uint32_t type);

}  // namespace ddi
}  // namespace VANTO

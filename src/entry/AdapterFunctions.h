// The eight-entry adapter function table the open fills, through which the runtime negotiates the
// interface version, asks for capabilities, creates devices, obtains every DDI table and closes the
// adapter; and the adapter's own tables filled with it.
#pragma once

#include "core/Core.h"
#include "platform/ddi/AdapterInterface.h"

namespace VANTO {

class Adapter;
struct AdapterEntry;

// Fills the runtime's adapter function table and the adapter's own tables. Field 1 of the argument
// block names the adapter's entry for the duration of the open.
void FillAdapterFunctionTable(const platform::ddi::D3D12DDIARG_OPENADAPTER& args, Adapter& adapter);

// CloseAdapter's work on an entry array: each adapter released, destroyed and its entry cleared.
void ReleaseAdapters(AdapterEntry* entries, unsigned count);

}  // namespace VANTO

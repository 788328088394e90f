// One call of the runtime's kernel callbacks as a queue makes it: the table and runtime device handle
// of its callback reference, a missing table or entry E_FAIL, a failed call thrown with its HRESULT.
#pragma once

#include "core/Exception.h"
#include "platform/ddi/CallbackTables.h"
#include "resources/memory/DeviceMemoryContext.h"

namespace VANTO {

template <unsigned Position, typename Block>
void CallKernel(const CallbackReference& kernel, Block& block)
{
    const auto* table = static_cast<const platform::ddi::D3DDDI_DEVICECALLBACKS*>(kernel.table);
    if (table == nullptr || table->Entries[Position] == nullptr) {
        Throw(E_FAIL);
    }
    ThrowIfFailed(platform::ddi::CallbackAt<Position>(*table)(kernel.runtimeDevice, &block));
}

}  // namespace VANTO

// One call of the runtime's kernel callbacks as a queue makes it: the table and runtime device handle
// of its callback reference, a missing table or entry E_FAIL, a failed call thrown with its HRESULT.
#pragma once

#include "core/Exception.h"
#include "platform/ddi/CallbackTables.h"
#include "resources/memory/DeviceMemoryContext.h"

namespace VANTO {

// The same call answering its HRESULT, for callers that return results instead of throwing.
template <unsigned Position, typename Block>
HRESULT TryCallKernel(const CallbackReference& kernel, Block& block)
{
    const auto* table = static_cast<const platform::ddi::D3DDDI_DEVICECALLBACKS*>(kernel.table);
    if (table == nullptr || table->Entries[Position] == nullptr) {
        return E_FAIL;
    }
    return platform::ddi::CallbackAt<Position>(*table)(kernel.runtimeDevice, &block);
}

template <unsigned Position, typename Block>
void CallKernel(const CallbackReference& kernel, Block& block)
{
    ThrowIfFailed(TryCallKernel<Position>(kernel, block));
}

}  // namespace VANTO

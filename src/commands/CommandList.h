// The command list, as far as the entry layer reads it: the runtime's core-layer callback table it
// copied from its device and its own runtime handle, the route of every command-list error.
// Recording state, buffers and the rest come with the command-list code.
#pragma once

#include "core/AdapterTraits.h"
#include "platform/ddi/CallbackTables.h"

namespace VANTO {

template <typename Traits>
class alignas(16) CommandList {
public:
    CommandList(const platform::ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* callbacks,
                platform::ddi::D3D12DDI_HRTCOMMANDLIST runtimeHandle)
        : callbacks_(callbacks), runtimeHandle_(runtimeHandle)
    {
    }

    const platform::ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* Callbacks() const { return callbacks_; }
    platform::ddi::D3D12DDI_HRTCOMMANDLIST RuntimeHandle() const { return runtimeHandle_; }

private:
    const platform::ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* callbacks_;
    platform::ddi::D3D12DDI_HRTCOMMANDLIST runtimeHandle_;
};

using CommandListRyl9 = CommandList<AdapterTraits_Ryl9>;

}  // namespace VANTO

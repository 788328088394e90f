// The runtime's side of the command-list callbacks of the core-layer table: it keeps the DDI table the
// driver gives each command list (pfnSetCommandListDDITableCb) and the failures the driver reports for
// each list (pfnSetCommandListErrorCb), by the list's runtime handle.
#pragma once

#include "platform/runtime/CallbackTable.h"

#include <map>
#include <mutex>
#include <vector>

namespace platform::runtime {

class RuntimeCommandLists {
public:
    // Serves the two positions of the table for as long as this object lives.
    explicit RuntimeCommandLists(CoreLayerCallbackTable& core);
    ~RuntimeCommandLists();
    RuntimeCommandLists(const RuntimeCommandLists&) = delete;
    RuntimeCommandLists& operator=(const RuntimeCommandLists&) = delete;

    // The table last set for the list; null when none was.
    ddi::D3D12DDI_HRTTABLE TableOf(ddi::D3D12DDI_HRTCOMMANDLIST list) const;
    // Every failure reported for the list, in order.
    std::vector<HRESULT> ErrorsOf(ddi::D3D12DDI_HRTCOMMANDLIST list) const;

private:
    CoreLayerCallbackTable& core_;
    mutable std::mutex mutex_;
    std::map<const void*, const void*> tables_;
    std::map<const void*, std::vector<HRESULT>> errors_;
};

}  // namespace platform::runtime

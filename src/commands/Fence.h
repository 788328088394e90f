// The object behind a runtime fence handle: the create arguments' records, copied, and whether any of
// them asks for bit 0 of its flags. Queues and command lists read it; the runtime signals fences itself.
#pragma once

#include "platform/ddi/ChildArgs.h"

#include <cstdint>
#include <memory>

namespace VANTO {

class alignas(16) Fence {
public:
    // A count without records is taken as no records.
    Fence(const platform::ddi::D3D12DDIARG_CREATE_FENCE& args, void* handleMemory);

    std::uint32_t Count() const { return count_; }
    const platform::ddi::D3D12DDIARG_FENCE_RECORD* Records() const { return records_.get(); }
    bool Flag() const { return flag_ != 0; }
    void* HandleMemory() const { return handleMemory_; }

private:
    std::uint32_t count_;
    std::unique_ptr<platform::ddi::D3D12DDIARG_FENCE_RECORD[]> records_;
    std::uint8_t flag_ = 0;
    void* handleMemory_;
};

}  // namespace VANTO

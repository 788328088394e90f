#include "commands/Fence.h"

#include <algorithm>

namespace VANTO {

Fence::Fence(const platform::ddi::D3D12DDIARG_CREATE_FENCE& args, void* handleMemory)
    : count_(args.pRecords != nullptr ? args.Count : 0), handleMemory_(handleMemory)
{
    if (count_ == 0) {
        return;
    }
    // new[] turns a count whose 24-byte records overflow into the allocator's out-of-memory failure.
    records_.reset(new platform::ddi::D3D12DDIARG_FENCE_RECORD[count_]);
    std::copy_n(args.pRecords, count_, records_.get());
    flag_ = std::any_of(records_.get(), records_.get() + count_, [](const auto& r) { return (r.Flags & 1) != 0; });
}

}  // namespace VANTO

#include "resources/postprocess/ChildBlock.h"

#include "core/Exception.h"

#include <cstring>
#include <new>

namespace VANTO::postprocess {

namespace {

constexpr std::align_val_t kBlockAlignment{16};
// Handle memory keeps the driver object's pointer in its first word, within the driver's 12 bytes.
constexpr std::size_t kHandleAlignment = 4;
constexpr std::size_t kHandleRecordBytes = 12;

}  // namespace

void PrivateBlockDelete::operator()(std::byte* block) const { ::operator delete(block, kBlockAlignment); }

PrivateBlock AllocatePrivateBlock(std::size_t size)
{
    auto* block = static_cast<std::byte*>(::operator new(size != 0 ? size : 1, kBlockAlignment, std::nothrow));
    if (block != nullptr) {
        std::memset(block, 0, size);
    }
    return PrivateBlock(block);
}

void* ChildBlock::Take(std::size_t bytes)
{
    // A size query that failed answers less than the driver's own record: nothing can be made there.
    if (bytes < kHandleRecordBytes) {
        Throw(E_FAIL);
    }
    const std::size_t at = used_;
    // Every private size the driver answers is a multiple of 4; a stranger one still keeps the next
    // handle aligned.
    const std::size_t next = at + (bytes + kHandleAlignment - 1) / kHandleAlignment * kHandleAlignment;
    if (next < at) {
        Throw(E_FAIL);
    }
    used_ = next;
    if (!Building()) {
        return nullptr;
    }
    if (next > size_) {
        Throw(E_FAIL);
    }
    return memory_ + at;
}

}  // namespace VANTO::postprocess

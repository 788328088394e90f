// The copy that writes initial data into mapped GPU memory: 16-byte streaming stores that bypass the
// caches (the memory is write-combined), a masked store for the unaligned head and for the tail.
#pragma once

#include <cstddef>

namespace VANTO::postprocess {

void StreamingCopy(void* destination, const void* source, std::size_t bytes);

}  // namespace VANTO::postprocess

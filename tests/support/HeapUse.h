// The bytes the process's heap holds now: the sanitizer allocator's count under AddressSanitizer,
// otherwise the C library's (small blocks and mapped ones). Every allocation counts, the driver's own
// malloc calls included.
#pragma once

#include <cstddef>

namespace test {

std::size_t HeapInUse();

}  // namespace test

// The test program's over-aligned operator new can be told to fail once for one object size, so a test
// reaches the path where the driver cannot allocate a 16-byte aligned object of its own. Every form is
// replaced, so that each allocation meets its own delete.
#pragma once

#include <cstddef>

namespace test {

// The next over-aligned allocation of exactly `size` bytes on this thread throws std::bad_alloc.
void FailNextAlignedAllocationOf(std::size_t size);

}  // namespace test

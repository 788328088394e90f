// The test program's operator new can be told to fail once for one object size, so a test can reach
// the path where the driver cannot allocate an object of its own, or to fail every allocation for a
// while; it also counts what it allocates.
#pragma once

#include <cstddef>

namespace test {

// The next allocation of exactly `size` bytes on this thread throws std::bad_alloc.
void FailNextAllocationOf(std::size_t size);
// While set, every allocation on this thread throws std::bad_alloc (a nothrow one answers null).
void FailAllocationsOnThisThread(bool fail);
// Allocations made on this thread so far.
std::size_t AllocationsOnThisThread();

}  // namespace test

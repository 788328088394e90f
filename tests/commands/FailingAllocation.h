// The test program's operator new can be told to fail once for one object size, so a test can reach
// the path where the driver cannot allocate an object of its own, to fail the n-th allocation from
// now, or to fail every allocation for a while (the aligned forms included); it also counts what it
// allocates and the bytes it holds.
#pragma once

#include <cstddef>

namespace test {

// The next allocation of exactly `size` bytes on this thread throws std::bad_alloc.
void FailNextAllocationOf(std::size_t size);
// The allocation `after` allocations from now on this thread (0: the next) throws std::bad_alloc (a
// nothrow one answers null), once; taken tells whether it came. Clear drops a failure still waiting.
// The runtime stand-in's allocations while it serves a callback, and those of the libraries the build
// made beside the driver (sibling stand-ins, platform), are not counted: they are not the driver's.
void FailAllocationAfter(std::size_t after);
bool AllocationFailureTaken();
void ClearAllocationFailure();
// While set, every allocation on this thread throws std::bad_alloc (a nothrow one answers null).
void FailAllocationsOnThisThread(bool fail);
// Allocations made on this thread so far.
std::size_t AllocationsOnThisThread();
// The bytes every thread's operator new allocations hold now (the stand-ins' too); the C library's own
// blocks, which it may keep cached after a free, are not in it.
std::size_t HeldBytes();

}  // namespace test

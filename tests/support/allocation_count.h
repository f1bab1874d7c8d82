#pragma once
// Counts the allocations the calling thread makes between start and stop, by
// standing in front of the C allocator (operator new ends there too). Built
// only where ORVALIS_COUNT_ALLOCATIONS is defined, the plain native tests:
// the sanitizers bring their own allocators, and the static 32-bit build
// cannot replace the C library's.
namespace allocation_count {

void start();  // counts this thread's allocations from zero
int stop();    // the number counted since start

// What the counter makes of one malloc on this thread: 1 when it works.
int countOneAllocation();

}  // namespace allocation_count

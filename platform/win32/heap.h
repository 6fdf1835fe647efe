// The process heap. The device library takes its records (contexts, device lists, buffers)
// from it zeroed and gives them back with HeapFree.
#pragma once

#include <cstddef>

#include "platform/win32/types.h"

inline constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

// The one process heap; HeapAlloc and HeapFree accept only this value.
HANDLE GetProcessHeap();
// A block of `bytes` bytes, zeroed when flags hold HEAP_ZERO_MEMORY; null when none can be had.
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
// Gives a block back; a null block is accepted and does nothing.
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);

namespace vxplat {
// Test hook: the allocation `n` allocations from now (1 = the next one) fails; 0 disarms.
void FailHeapAllocation(unsigned n);
// Number of blocks taken with HeapAlloc and not yet given back.
std::size_t LiveHeapBlocks();
}  // namespace vxplat

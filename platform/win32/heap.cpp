/*
 * The process heap is the address of a private tag that both calls check; blocks come from malloc
 * or calloc and are counted while live.
 */
#include "platform/win32/heap.h"

#include <atomic>
#include <cstdlib>

namespace {
int g_processHeapTag;
std::atomic<unsigned> g_failCountdown{0};
std::atomic<std::size_t> g_liveBlocks{0};

bool ShouldFail() {
  unsigned n = g_failCountdown.load();
  while (n != 0) {
    // Only the call that takes the countdown from 1 to 0 fails: after FailHeapAllocation(2), the
    // first call leaves 1, the second fails and disarms.
    if (g_failCountdown.compare_exchange_weak(n, n - 1)) return n == 1;
  }
  return false;
}
}  // namespace

HANDLE GetProcessHeap() { return &g_processHeapTag; }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (heap != &g_processHeapTag || ShouldFail()) return nullptr;
  void* block = (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (block) ++g_liveBlocks;
  return block;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
  if (heap != &g_processHeapTag) return FALSE;
  if (block) {
    std::free(block);
    --g_liveBlocks;
  }
  return TRUE;
}

namespace vxplat {
void FailHeapAllocation(unsigned n) { g_failCountdown = n; }
std::size_t LiveHeapBlocks() { return g_liveBlocks.load(); }
}  // namespace vxplat

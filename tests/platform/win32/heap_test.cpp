/*
 * Checks the process heap functions: blocks taken with HEAP_ZERO_MEMORY come back zeroed, each
 * free lowers LiveHeapBlocks by one, and FailHeapAllocation(2) makes the second allocation after
 * it fail while the first and third succeed.
 */
#include "platform/win32/heap.h"

#include <gtest/gtest.h>

TEST(ProcessHeap, ZeroedBlocksAndFailureHook) {
  auto* block = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 64));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0) << i;
  const auto live = vxplat::LiveHeapBlocks();
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, block));
  EXPECT_EQ(vxplat::LiveHeapBlocks(), live - 1);

  vxplat::FailHeapAllocation(2);
  void* first = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 8);
  void* second = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 8);
  void* third = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  HeapFree(GetProcessHeap(), 0, first);
  HeapFree(GetProcessHeap(), 0, third);
  // Freeing null counts as success, and a null heap handle gives no block.
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, nullptr));
  EXPECT_EQ(HeapAlloc(nullptr, 0, 8), nullptr);
}

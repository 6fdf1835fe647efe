/*
 * Checks that vxplat::srand and rand repeat one fixed sequence. After seed 1 it starts 41, 18467.
 * The same seed gives the same draws, and each value lies within [0, kCrtRandMax]. Every thread
 * starts seeded with 1.
 */
#include "platform/win32/crt_random.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

std::vector<int> Draw(int n) {
  std::vector<int> values;
  for (int i = 0; i < n; ++i) values.push_back(vxplat::rand());
  return values;
}

TEST(CrtRandom, TheRuntimesSequenceIn15Bits) {
  vxplat::srand(1);
  EXPECT_EQ(Draw(5), (std::vector<int>{41, 18467, 6334, 26500, 19169}));
  vxplat::srand(12345);
  const auto first = Draw(1000);
  vxplat::srand(12345);
  EXPECT_EQ(Draw(1000), first);  // the same seed gives the same draws
  for (int value : first) {
    EXPECT_GE(value, 0);
    EXPECT_LE(value, vxplat::kCrtRandMax);
  }
}

TEST(CrtRandom, EachThreadStartsSeededWithOne) {
  vxplat::srand(99);
  std::vector<int> other;
  // The new thread ignores the srand(99) made here, so the seed is held per thread.
  std::thread([&] { other = Draw(2); }).join();
  EXPECT_EQ(other, (std::vector<int>{41, 18467}));
}

}  // namespace

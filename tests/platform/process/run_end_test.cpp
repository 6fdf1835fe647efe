#include "platform/process/run_end.h"

#include <gtest/gtest.h>

// The libusb host cancels its read in flight from its watch: the watch must be told at every end
// while it lives, once, and never after it has gone.
TEST(RunEnd, AWatchIsToldOnceAtEachEndWhileItLives) {
  int told = 0;
  {
    vxplat::RunEndWatch watch([&] { ++told; });
    vxplat::EndRun();
    vxplat::EndRun();  // ended already
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(vxplat::WaitForRunEnd(0));
    vxplat::StartRun();
    EXPECT_FALSE(vxplat::WaitForRunEnd(0));
    vxplat::EndRun();
    EXPECT_EQ(told, 2);
    vxplat::StartRun();
  }
  vxplat::EndRun();
  vxplat::StartRun();
  EXPECT_EQ(told, 2);
}

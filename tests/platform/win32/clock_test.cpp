/*
 * Checks that Sleep and GetLocalTime go to whatever vxplat::Clock SetClock installed, and that
 * ending the run makes sleeps return, both new ones and one already waiting. SetClock hands back
 * the clock it replaced, so each test can put it back.
 */
#include "platform/win32/clock.h"

#include <gtest/gtest.h>

#include "platform/process/run_end.h"

#include <thread>
#include <vector>

namespace {

class RecordingClock final : public vxplat::Clock {
 public:
  void Sleep(DWORD ms) override { sleeps.push_back(ms); }
  // SYSTEMTIME fields in order: 2024-03-03, 09:05:07.045, with day of week 0.
  SYSTEMTIME LocalTime() override { return SYSTEMTIME{2024, 3, 0, 3, 9, 5, 7, 45}; }
  std::vector<DWORD> sleeps;
};

}  // namespace

TEST(Clock, ReplaceableClockTakesSleepsAndTime) {
  RecordingClock clock;
  vxplat::Clock* previous = vxplat::SetClock(&clock);
  Sleep(1000);
  Sleep(2000);
  SYSTEMTIME t{};
  GetLocalTime(&t);
  // Put back before the expectations, so later tests use the real clock even if one fails.
  vxplat::SetClock(previous);
  EXPECT_EQ(clock.sleeps, (std::vector<DWORD>{1000, 2000}));
  EXPECT_EQ(t.wYear, 2024);
  EXPECT_EQ(t.wMilliseconds, 45);
}

TEST(Clock, OnceTheRunHasEndedSleepsReturnAtOnce) {
  vxplat::EndRun();
  // Would hang the test run if the end did not hold.
  Sleep(INFINITE);
  std::thread([] { Sleep(INFINITE); }).join();
  // Reopens the run so that later sleeps wait again.
  vxplat::StartRun();
  EXPECT_FALSE(vxplat::RunEnded());
}

TEST(Clock, TheEndOfTheRunWakesARunningSleep) {
  std::thread sleeper([] { Sleep(INFINITE); });
  vxplat::EndRun();
  // Returns once EndRun has woken the sleeper, or once it finds the run already over.
  sleeper.join();
  EXPECT_TRUE(vxplat::RunEnded());
  vxplat::StartRun();
}

TEST(Clock, RealLocalTimeIsPlausible) {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  EXPECT_GE(t.wYear, 2024);
  EXPECT_GE(t.wMonth, 1);
  EXPECT_LE(t.wMonth, 12);
  EXPECT_LE(t.wMilliseconds, 999);
}

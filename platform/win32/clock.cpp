#include "platform/win32/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>

#include "platform/process/run_end.h"

namespace {

class SystemClock final : public vxplat::Clock {
 public:
  // Once the run has ended nobody waits for what comes after the pause.
  void Sleep(DWORD ms) override { vxplat::WaitForRunEnd(ms); }

  SYSTEMTIME LocalTime() override {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(local.tm_year + 1900);
    t.wMonth = static_cast<WORD>(local.tm_mon + 1);
    t.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    t.wDay = static_cast<WORD>(local.tm_mday);
    t.wHour = static_cast<WORD>(local.tm_hour);
    t.wMinute = static_cast<WORD>(local.tm_min);
    t.wSecond = static_cast<WORD>(local.tm_sec);
    t.wMilliseconds = static_cast<WORD>(ms);
    return t;
  }
};

std::atomic<vxplat::Clock*> g_clock{nullptr};  // null: the real clock

vxplat::Clock& CurrentClock() {
  vxplat::Clock* clock = g_clock.load();
  return clock ? *clock : vxplat::RealClock();
}

}  // namespace

void Sleep(DWORD ms) { CurrentClock().Sleep(ms); }

void GetLocalTime(SYSTEMTIME* time) {
  if (time) *time = CurrentClock().LocalTime();
}

namespace vxplat {

// Never destroyed: a worker may still pause on it while exit() runs the static destructors.
Clock& RealClock() {
  static auto* clock = new SystemClock;
  return *clock;
}

Clock* SetClock(Clock* clock) {
  Clock* previous = g_clock.exchange(clock == &RealClock() ? nullptr : clock);
  return previous ? previous : &RealClock();
}

}  // namespace vxplat

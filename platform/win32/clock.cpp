#include "platform/win32/clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>

namespace {

std::mutex g_sleepMutex;
std::condition_variable g_sleepWake;
bool g_interrupted = false;  // guarded by g_sleepMutex

class SystemClock final : public vxplat::Clock {
 public:
  void Sleep(DWORD ms) override {
    std::unique_lock lock(g_sleepMutex);
    if (ms == INFINITE) {
      g_sleepWake.wait(lock, [] { return g_interrupted; });
    } else {
      g_sleepWake.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_interrupted; });
    }
  }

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

SystemClock g_systemClock;
std::atomic<vxplat::Clock*> g_clock{&g_systemClock};

}  // namespace

void Sleep(DWORD ms) { g_clock.load()->Sleep(ms); }

void GetLocalTime(SYSTEMTIME* time) {
  if (time) *time = g_clock.load()->LocalTime();
}

namespace vxplat {

Clock& RealClock() { return g_systemClock; }

Clock* SetClock(Clock* clock) { return g_clock.exchange(clock ? clock : &g_systemClock); }

void InterruptSleeps(bool interrupted) {
  {
    std::lock_guard lock(g_sleepMutex);
    g_interrupted = interrupted;
  }
  g_sleepWake.notify_all();
}

bool SleepsInterrupted() {
  std::lock_guard lock(g_sleepMutex);
  return g_interrupted;
}

}  // namespace vxplat

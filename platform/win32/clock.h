// Time: Sleep for the operations' pauses and GetLocalTime for log stamps and the banner.
// Both go through a replaceable clock so that tests neither wait nor depend on the date.
#pragma once

#include "platform/win32/types.h"

// Pauses the calling thread for `ms` milliseconds (through the current clock).
void Sleep(DWORD ms);
// The local date and time, to the millisecond (through the current clock).
void GetLocalTime(SYSTEMTIME* time);

namespace vxplat {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void Sleep(DWORD ms) = 0;
  virtual SYSTEMTIME LocalTime() = 0;
};

// The real clock: pauses that end early when the run ends (run_end.h), and the system's local time.
Clock& RealClock();

// Makes `clock` the current clock; null brings back the real clock. Returns the previous one.
Clock* SetClock(Clock* clock);

}  // namespace vxplat

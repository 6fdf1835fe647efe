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

// The real clock: sleeps that InterruptSleeps can end early, and the system's local time.
Clock& RealClock();

// Makes `clock` the current clock; null brings back the real clock. Returns the previous one.
Clock* SetClock(Clock* clock);

// While interrupted, every pause on the real clock (running or new) returns at once. Used when
// the dialog ends so that a worker in its pause finishes without delay.
void InterruptSleeps(bool interrupted);
bool SleepsInterrupted();

}  // namespace vxplat

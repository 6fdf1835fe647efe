// A clock that always reads one local time and never sleeps, installed for the object's lifetime.
#pragma once

#include "platform/win32/clock.h"

namespace vxtest {

class FixedClock final : public vxplat::Clock {
 public:
  explicit FixedClock(SYSTEMTIME time) : m_time(time), m_previous(vxplat::SetClock(this)) {}
  ~FixedClock() override { vxplat::SetClock(m_previous); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;
  void Sleep(DWORD) override {}
  SYSTEMTIME LocalTime() override { return m_time; }

 private:
  SYSTEMTIME m_time;
  vxplat::Clock* m_previous;
};

}  // namespace vxtest

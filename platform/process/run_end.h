// The end of a run: the moment the dialog's modal loop ends, however it ends (the dialog closed,
// or exit() called from inside the loop, as Qt's X11 platform does when its display goes). From
// then on, until the next run starts, the work still under way winds down without waiting:
//   - every pause on the real clock (Sleep, clock.h) returns at once, running ones included;
//   - no new device request begins: the device file and WinUSB stand-ins fail it at once with
//     ERROR_OPERATION_ABORTED, as an aborted transfer fails;
//   - the watches below are told, so that a host ends a read it has in flight (a write in flight
//     is left to complete: the chip then holds the old record or the new one, never a torn one).
// Everything here may be used from any thread, and lives until the process ends.
#pragma once

#include <functional>

#include "platform/win32/types.h"

namespace vxplat {

// Starts a run: pauses and device requests work as usual again.
void StartRun();
// Ends the run: wakes every pause and calls every watch, once (ending it again does nothing).
void EndRun();
bool RunEnded();
// Waits until the run has ended, at most `ms` milliseconds (INFINITE: no limit). True when it has.
bool WaitForRunEnd(DWORD ms);

// While it lives, `onEnd` is called when the run ends, on the thread that ends it. It must return
// quickly and must neither end the run nor make or destroy a watch. Destroying the watch waits
// for a call under way.
class RunEndWatch {
 public:
  explicit RunEndWatch(std::function<void()> onEnd);
  ~RunEndWatch();
  RunEndWatch(const RunEndWatch&) = delete;
  RunEndWatch& operator=(const RunEndWatch&) = delete;

 private:
  std::function<void()> m_onEnd;
};

}  // namespace vxplat

// The run of one modal loop, and its end, reached the same way however the loop ends: when the
// loop returns (the dialog closed), or when something calls exit() from inside it (Qt's X11
// platform does when its display connection breaks). The end refuses the workers' window requests,
// marks the dialog ended and ends the run for pauses and device requests (run_end.h), so that
// every worker gets through the rest of its operation without waiting.
//
// exit() runs the static destructors next, and a worker still inside the device library would use
// what they destroy. So the first run registers an exit handler, which then comes before the
// destructors of everything that exists by that time: it ends the running loop's run and waits for
// the dialog's workers (not for the thread that called exit(), if it is one of them), at most
// kExitWaitMs, before exit() goes on. The process-wide objects that workers use are never
// destroyed besides (the host in force, the clock, the run's state, the logger).
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/dispatcher.h"

namespace vxui::detail {

// Longer than any one transfer's time-out (5 s), so that a write in flight completes; a worker
// held longer is left to the end of the process.
inline constexpr DWORD kExitWaitMs = 10000;

class ModalRun {
 public:
  // Starts the run of `dialog`'s loop, whose workers' window requests `dispatcher` serves; from now
  // until it is destroyed this is the process's running loop.
  ModalRun(CDialog& dialog, Dispatcher& dispatcher);
  ~ModalRun();
  ModalRun(const ModalRun&) = delete;
  ModalRun& operator=(const ModalRun&) = delete;

  // Ends the run (again: nothing more happens). Any thread.
  void End();
  CDialog& Dialog() const { return m_dialog; }

 private:
  CDialog& m_dialog;
  Dispatcher& m_dispatcher;
};

// Closes the running loop's dialog as its close box does (WM_SYSCOMMAND SC_CLOSE, which a dialog
// takes as IDCANCEL); nothing when no loop runs. On the user-interface thread.
void CloseRunningDialog();

}  // namespace vxui::detail

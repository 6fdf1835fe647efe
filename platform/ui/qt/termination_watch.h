// The termination signals (platform/process/termination_signals.h) on the user-interface thread.
// While a TerminationWatch lives, the first SIGHUP, SIGTERM or SIGINT closes the running dialog as
// its close box does, as soon as the dialog's loop runs (a signal that came before it waits for
// it). That ends the dialog's run (modal_run.h): a read still waiting for a chip is given up, a
// write in flight completes. The program's main makes one once the QApplication exists, and
// ends the process by the signal (vxplat::EndByCaughtTerminationSignal) once it has nothing left
// to do. Dialog tests make none: there the signals keep their default.
#pragma once

#include <memory>

class QSocketNotifier;

namespace vxui {

class TerminationWatch {
 public:
  // Catches the signals, for the rest of the process, and watches for them on the calling thread,
  // the one that runs the dialogs. When the signals cannot be caught, they keep their default.
  TerminationWatch();
  ~TerminationWatch();
  TerminationWatch(const TerminationWatch&) = delete;
  TerminationWatch& operator=(const TerminationWatch&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace vxui

// The signals that ask the program to end: SIGHUP (its terminal or its ssh session went away),
// SIGTERM (a logout, kill) and SIGINT (Ctrl+C). At their default they end the process at once,
// abandoning a write on its way to a chip. Caught here, the first of them only wakes the
// user-interface thread (through a descriptor that it watches), which then closes the dialog as its
// close box does (platform/ui/qt/termination_watch.h), ending the run (run_end.h). Once the
// program has nothing left to do, EndByCaughtTerminationSignal ends the process by that signal
// after all, so that its parent sees it killed by it, as before. A second one while the program
// winds down, or one that comes after that point, ends the process at once, by that signal.
//
// The handler does nothing but lock-free atomic operations and one write() to a pipe, so a signal
// may come to any thread, a worker's included. A signal that was ignored when the program started
// (SIGHUP under nohup, SIGINT in a shell's background job) stays ignored.
#pragma once

namespace vxplat {

// Catches the termination signals from now on (once: later calls return the same descriptor).
// Returns a descriptor that becomes readable when the first one has come, and stays so; -1 when
// the pipe cannot be made, the signals then keeping their default. Call it on the main thread.
int CatchTerminationSignals();

// For the end of main: when a termination signal has been caught, or comes from now on, the
// process ends by it, with the signal's default action. Returns when none has come.
void EndByCaughtTerminationSignal();

}  // namespace vxplat

#include "platform/process/termination_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace vxplat {
namespace {

constexpr int kTerminationSignals[] = {SIGHUP, SIGTERM, SIGINT};

// Lock-free, so that the handler may use them on any thread.
std::atomic<int> g_caught{0};       // the first termination signal that came
std::atomic<bool> g_ending{false};  // main has nothing left to do: a signal ends the process at once
std::atomic<int> g_wakeWrite{-1};   // the write end of the pipe that the user-interface thread watches
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// Ends the process by `signal`, with its default action: the parent sees it killed by it. Only
// async-signal-safe calls, as a handler may make it.
[[noreturn]] void EndBy(int signal) {
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  sigaction(signal, &defaults, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);  // inside its own handler the signal is blocked
  raise(signal);
  _exit(128 + signal);  // not reached: the signal's default action ends the process
}

void OnTerminationSignal(int signal) {
  int none = 0;
  const bool first = g_caught.compare_exchange_strong(none, signal);
  // EndByCaughtTerminationSignal stores g_ending, then loads g_caught; this does the opposite, so
  // that at least one of the two sees the other's store and a signal is never lost at the end.
  if (!first || g_ending.load()) EndBy(signal);
  const int savedErrno = errno;  // the interrupted code may be about to read it
  const char wake = 1;
  [[maybe_unused]] const ssize_t written = ::write(g_wakeWrite.load(), &wake, 1);
  errno = savedErrno;
}

}  // namespace

int CatchTerminationSignals() {
  static const int wakeRead = [] {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    g_wakeWrite.store(ends[1]);
    struct sigaction caught {};
    caught.sa_handler = &OnTerminationSignal;
    // Workers' system calls go on rather than failing with EINTR; those that fail all the same
    // (poll in Qt's and libusb's event handling) are tried again where they are made.
    caught.sa_flags = SA_RESTART;
    sigemptyset(&caught.sa_mask);
    for (int signal : kTerminationSignals) sigaddset(&caught.sa_mask, signal);
    for (int signal : kTerminationSignals) {
      struct sigaction before {};
      const bool ignored = sigaction(signal, nullptr, &before) == 0 && !(before.sa_flags & SA_SIGINFO) &&
                           before.sa_handler == SIG_IGN;
      if (!ignored) sigaction(signal, &caught, nullptr);
    }
    return ends[0];
  }();
  return wakeRead;
}

void EndByCaughtTerminationSignal() {
  g_ending.store(true);
  if (const int caught = g_caught.load()) EndBy(caught);
}

}  // namespace vxplat

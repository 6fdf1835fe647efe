#include "platform/win32/quiet_write.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace vxplat {
namespace {

sigset_t QuietSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  sigaddset(&set, SIGXFSZ);
  sigaddset(&set, SIGTTOU);
  return set;
}

// The kernel sends SIGPIPE and SIGXFSZ to the thread whose write failed; blocked, it waits there
// to be taken back. One that was pending before the write is the caller's and stays.
void TakeBack(int signal, const sigset_t& pendingBefore) {
  if (sigismember(&pendingBefore, signal)) return;
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  const timespec now{};
  while (sigtimedwait(&one, nullptr, &now) < 0 && errno == EINTR) {
  }
}

}  // namespace

ssize_t QuietWrite(int fd, const void* bytes, std::size_t size) {
  static const sigset_t quiet = QuietSignals();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &quiet, &previous);
  // Only a signal the caller had blocked can be pending now (unblocked, it would have been
  // delivered): one more system call in that case alone.
  sigset_t pendingBefore;
  sigemptyset(&pendingBefore);
  if (sigismember(&previous, SIGPIPE) || sigismember(&previous, SIGXFSZ)) sigpending(&pendingBefore);
  const ssize_t written = ::write(fd, bytes, size);
  const int error = errno;
  if (written < 0 && error == EPIPE) TakeBack(SIGPIPE, pendingBefore);
  if (written < 0 && error == EFBIG) TakeBack(SIGXFSZ, pendingBefore);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return written;
}

}  // namespace vxplat

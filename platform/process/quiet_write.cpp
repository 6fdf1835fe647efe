#include "platform/process/quiet_write.h"

#include <pthread.h>
#include <sys/syscall.h>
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

// The kernel sends the SIGPIPE or SIGXFSZ of a failed write to the writing thread as if the process
// had sent it itself: SI_USER with the process's own id. Another process's kill() or tgkill() names
// that process; sigqueue() comes as SI_QUEUE.
bool RaisedByAWrite(const siginfo_t& info) { return info.si_code == SI_USER && info.si_pid == ::getpid(); }

// Makes a signal taken by mistake pending again, under its sender's name: at this thread when it
// was a tgkill() (SI_TKILL), else at the process. Only the main thread may put another process's
// kill() back under that process's name; elsewhere kill() puts it back under ours.
void PutBack(siginfo_t info) {
  if (info.si_code == SI_TKILL) {
    ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::gettid(), info.si_signo, &info);
  } else if (::syscall(SYS_rt_sigqueueinfo, ::getpid(), info.si_signo, &info) != 0) {
    ::kill(::getpid(), info.si_signo);
  }
}

// Takes back the signal that the failed write raised, blocked and pending in this thread. Not every
// EPIPE or EFBIG raises one (a file system's largest file size, a device file's own EPIPE): the
// signal taken is then another sender's, which is put back. One that was pending before the write is
// the caller's and stays, with the write's, if any, merged into it.
void TakeBack(int signal, const sigset_t& pendingBefore) {
  if (sigismember(&pendingBefore, signal)) return;
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  const timespec now{};
  siginfo_t info{};
  int taken;
  while ((taken = sigtimedwait(&one, &info, &now)) < 0 && errno == EINTR) {
  }
  if (taken == signal && !RaisedByAWrite(info)) PutBack(info);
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

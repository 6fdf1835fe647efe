#include "platform/process/held_standard_error.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace vxplat {
namespace {

// The hold, shared with what passes it on when the process ends inside it. Everything below is
// async-signal-safe: a crash may pass the hold on from any thread.
int g_held = -1;           // the memory file that standard error leads to
int g_standardError = -1;  // where standard error led before
enum State : int { kIdle, kHolding, kLetGo };
std::atomic<int> g_state{kIdle};  // a hold is passed on or dropped once, by whoever comes first
static_assert(std::atomic<int>::is_always_lock_free);

// The signals that end a process by default and that a library (an abort, GLib's breakpoint, a
// crash) or the user (a start that hangs) may send while it is held. SIGPIPE and SIGXFSZ the
// program ignores.
constexpr int kEndingSignals[] = {SIGABRT, SIGALRM, SIGBUS, SIGFPE,  SIGHUP,  SIGILL, SIGINT,
                                  SIGQUIT, SIGSEGV, SIGSYS, SIGTERM, SIGTRAP, SIGXCPU};
struct sigaction g_previous[std::size(kEndingSignals)];  // what each was before the hold
bool g_replaced[std::size(kEndingSignals)] = {};

void WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Hands what is held to `take(bytes, size)`, a piece at a time; allocates nothing.
template <typename Take>
void ReadHeld(Take&& take) {
  char buffer[4096];
  off_t at = 0;
  for (ssize_t n; (n = ::pread(g_held, buffer, sizeof buffer, at)) > 0; at += n) {
    take(buffer, static_cast<std::size_t>(n));
  }
}

// Ends the hold once: standard error leads where it did before, with what was held written there
// first when `passOn` says so.
bool LetGo(bool passOn) {
  int holding = kHolding;
  if (!g_state.compare_exchange_strong(holding, kLetGo)) return false;
  if (passOn) ReadHeld([](const char* bytes, std::size_t size) { WriteAll(g_standardError, bytes, size); });
  ::dup2(g_standardError, STDERR_FILENO);
  return true;
}

void RestoreSignals() {
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (g_replaced[i]) ::sigaction(kEndingSignals[i], &g_previous[i], nullptr);
    g_replaced[i] = false;
  }
}

// A signal that ends the process while it holds: what was held is passed on, and the signal then
// ends the process as it would have (its default, or the handler that was there before, such as a
// sanitizer's). A fault of an instruction comes back by itself when the handler returns, to be seen
// with its own address; any other signal is raised again and arrives as the handler returns.
void PassOnAndEnd(int signal, siginfo_t* info, void*) {
  const int error = errno;
  LetGo(true);
  RestoreSignals();
  const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
  if (!fault || info->si_code <= 0) ::raise(signal);
  errno = error;
}

void PassOnAtExit() { LetGo(true); }

using DeathCallbackSetter = void (*)(void (*)());

// Has every sanitizer runtime in the process (the sanitize and tsan builds) pass the hold on after
// its report, just before it ends the process. Each runtime keeps its own callback (GCC links the
// address and the undefined-behaviour sanitizers' as two libraries), so each one's setter is found.
void PassOnAtSanitizerDeath() {
  if (!::dlsym(RTLD_DEFAULT, "__sanitizer_set_death_callback")) return;  // none: a plain build
  std::vector<DeathCallbackSetter> setters;
  dl_iterate_phdr(
      [](dl_phdr_info* object, std::size_t, void* found) {
        void* handle = ::dlopen(object->dlpi_name[0] ? object->dlpi_name : nullptr, RTLD_LAZY | RTLD_NOLOAD);
        if (!handle) return 0;
        auto set = reinterpret_cast<DeathCallbackSetter>(::dlsym(handle, "__sanitizer_set_death_callback"));
        auto& all = *static_cast<std::vector<DeathCallbackSetter>*>(found);
        if (set && std::find(all.begin(), all.end(), set) == all.end()) all.push_back(set);
        ::dlclose(handle);
        return 0;
      },
      &setters);
  for (DeathCallbackSetter set : setters) set(&PassOnAtExit);
}

void TakeSignals() {
  struct sigaction action {};
  action.sa_sigaction = &PassOnAndEnd;
  action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  sigfillset(&action.sa_mask);  // one at a time
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    struct sigaction& previous = g_previous[i];
    if (::sigaction(kEndingSignals[i], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    g_replaced[i] = ::sigaction(kEndingSignals[i], &action, nullptr) == 0;
  }
}

}  // namespace

HeldStandardError::HeldStandardError() {
  if (g_state.load() != kIdle) return;  // one hold at a time
  // A file, which unlike a pipe never fills while nobody reads it.
  g_held = ::memfd_create("standard error", MFD_CLOEXEC);
  if (g_held < 0) return;
  g_standardError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  std::fflush(stderr);
  if (g_standardError < 0 || ::dup2(g_held, STDERR_FILENO) < 0) {
    if (g_standardError >= 0) ::close(g_standardError);
    ::close(g_held);
    g_held = g_standardError = -1;
    return;
  }
  static const bool registered = [] {
    std::atexit(&PassOnAtExit);
    PassOnAtSanitizerDeath();
    return true;
  }();
  (void)registered;
  g_state.store(kHolding);
  m_holding = true;
  TakeSignals();
}

HeldStandardError::~HeldStandardError() { End(true); }

std::string HeldStandardError::Text() const {
  std::string text;
  if (m_holding) ReadHeld([&text](const char* bytes, std::size_t size) { text.append(bytes, size); });
  return text;
}

std::size_t HeldStandardError::Size() const {
  struct stat status {};
  return m_holding && ::fstat(g_held, &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
}

void HeldStandardError::Drop() { End(false); }

void HeldStandardError::End(bool passOn) {
  if (!m_holding) return;
  m_holding = false;
  std::fflush(stderr);
  LetGo(passOn);
  RestoreSignals();
  ::close(g_held);
  ::close(g_standardError);
  g_held = g_standardError = -1;
  g_state.store(kIdle);
}

}  // namespace vxplat

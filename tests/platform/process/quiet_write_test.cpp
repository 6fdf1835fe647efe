// QuietWrite takes back only the SIGPIPE or SIGXFSZ that its own write raised. A write can fail with
// EFBIG without raising SIGXFSZ (at the file system's largest file size): a SIGXFSZ that another
// process sends while QuietWrite holds the signal blocked must then reach the program all the same,
// from its sender.
#include "platform/process/quiet_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <functional>
#include <string>

#include "tests/support/after_next_write.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_directory.h"

namespace {

volatile sig_atomic_t g_caughtFrom = 0;  // the sender of the last SIGXFSZ the process received

void Catch(int, siginfo_t* info, void*) { g_caughtFrom = info->si_pid; }

// Moves `fd` to the largest offset its file system lets a file reach: a write there fails with
// EFBIG, and, with no file-size limit, raises nothing.
bool SeekToLargestSize(int fd) {
  off_t possible = 0;
  off_t beyond = LLONG_MAX;
  if (::lseek(fd, beyond, SEEK_SET) == beyond) return true;
  while (beyond - possible > 1) {
    const off_t middle = possible + (beyond - possible) / 2;
    (::lseek(fd, middle, SEEK_SET) == middle ? possible : beyond) = middle;
  }
  return ::lseek(fd, possible, SEEK_SET) == possible;
}

TEST(QuietWrite, ASignalAnotherProcessSendsDuringAWriteThatRaisedNoneStillReachesTheProgram) {
  vxtest::ScratchDirectory directory;
  struct Case {
    const char* name;
    std::function<void(pid_t)> send;  // what the sender does to the writing process
  };
  const Case cases[] = {
      {"kill() at the process", [](pid_t writer) { ::kill(writer, SIGXFSZ); }},
      {"tgkill() at the writing thread", [](pid_t writer) { ::tgkill(writer, writer, SIGXFSZ); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vxtest::ChildOutcome outcome = vxtest::InChild([&]() -> std::string {
      const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
      if (::setrlimit(RLIMIT_FSIZE, &unlimited) != 0) return "a file-size limit stays";
      const int file = ::open("large", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (file < 0 || !SeekToLargestSize(file)) return "no file at its largest size";
      struct sigaction caught {};
      caught.sa_sigaction = &Catch;
      caught.sa_flags = SA_SIGINFO;
      sigaction(SIGXFSZ, &caught, nullptr);
      pid_t sender = -1;
      vxtest::g_afterNextWrite = [&] {
        sender = ::fork();
        if (sender == 0) {
          c.send(::getppid());
          ::_exit(0);
        }
        ::waitpid(sender, nullptr, 0);  // sent, so pending, once the sender has ended
      };
      if (vxplat::QuietWrite(file, "x", 1) != -1 || errno != EFBIG) return "the write did not fail with EFBIG";
      if (g_caughtFrom == 0) return "the sender's SIGXFSZ was taken";
      if (g_caughtFrom != sender) return "the SIGXFSZ the program received is not the sender's";
      return "";
    });
    EXPECT_EQ(outcome.Ending(), "");
    EXPECT_EQ(outcome.report, "");
  }
}

}  // namespace

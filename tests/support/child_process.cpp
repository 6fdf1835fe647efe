/*
 * Runs a check in a forked child, which sends its report back through a close-on-exec pipe; the
 * parent reads it and then waits for the child's status.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace vxtest {

std::string ChildOutcome::Ending() const {
  // Exit status 0 gives "", which callers take as a normal end.
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? "" : "exited with " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  }
  return "ended with status " + std::to_string(status);
}

ChildOutcome InChild(const std::function<std::string()>& check) {
  ChildOutcome outcome;
  int report[2];
  // If the pipe cannot be made, returns status -1 and an empty report without forking.
  if (::pipe2(report, O_CLOEXEC) != 0) return outcome;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    const std::string text = check();
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(report[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(report[1]);
  char buffer[512];
  // End of file comes only when the child exits, since the parent has closed its own write end; a
  // failed fork (-1) skips both reading and waiting.
  for (ssize_t n; child > 0 && (n = ::read(report[0], buffer, sizeof buffer)) > 0;) {
    outcome.report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(report[0]);
  if (child > 0) ::waitpid(child, &outcome.status, 0);
  return outcome;
}

}  // namespace vxtest

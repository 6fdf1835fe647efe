// Standard output as a best-effort copy: UTF-8 text with its line ends as they are, and
// destinations that cannot take a line at once (a pipe nobody reads or whose reader has gone, a
// stopped terminal, a full socket, a file at the size limit, a terminal that refuses the
// background) cost that line and never hold up, stop or end the caller. A call that waited would
// hang the test; SIGPIPE, SIGXFSZ or SIGTTOU, as they are by default, would end or stop it.
#include "platform/win32/console.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "tests/support/after_next_write.h"
#include "tests/support/child_process.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/stdout_pipe.h"
#include "tests/support/stdout_redirect.h"

// Runs once right after the next readiness check of this process: the reader of a pipe can go
// between the console's check and its write.
std::function<void()> g_afterNextPoll;

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  static const auto real = reinterpret_cast<int (*)(pollfd*, nfds_t, int)>(::dlsym(RTLD_NEXT, "poll"));
  const int result = real(fds, count, timeout);
  if (auto after = std::exchange(g_afterNextPoll, nullptr)) after();
  return result;
}

namespace {

class Console : public ::testing::Test {
 protected:
  void SetUp() override { m_previous = std::signal(SIGPIPE, SIG_DFL); }
  void TearDown() override { std::signal(SIGPIPE, m_previous); }

 private:
  void (*m_previous)(int) = SIG_DFL;
};

// Everything waiting on `fd` now, without waiting for more.
std::string Available(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::fcntl(fd, F_SETFL, flags);
  return text;
}

TEST_F(Console, WritesUtf8WithLineEndsAsTheyAre) {
  int units[2] = {};
  std::string text;
  {
    vxtest::StdoutCapture out;  // assertions only after it ends: their messages go to stdout too
    units[0] = wprintf(u"%s", u"trace \u00b5 100%\r\n");
    units[1] = wprintf(u"%s-%04d\n", u"x", 7);
    text = out.Text();
  }
  EXPECT_EQ(units[0], 14);
  EXPECT_EQ(units[1], 7);
  EXPECT_EQ(text, "trace \xC2\xB5 100%\r\nx-0007\n");
}

TEST_F(Console, APipeTakesWholeLinesWhenItHasRoomAndNothingWhenFullOrWithoutReader) {
  int units[5] = {};
  std::string first, whileFull, again;
  {
    vxtest::StdoutPipe pipe;
    units[0] = wprintf(u"first %d\r\n", 1);
    first = pipe.ReadOut();
    pipe.Fill();  // a paused "| less"
    units[1] = wprintf(u"%s", u"not now\r\n");
    whileFull = pipe.ReadOut();
    units[2] = wprintf(u"%s", u"again\r\n");
    again = pipe.ReadOut();
    pipe.CloseReader();  // "| head" has had its lines
    units[3] = wprintf(u"%s", u"nobody reads\r\n");
  }
  {
    vxtest::StdoutPipe pipe;
    pipe.CloseReader();  // gone before the first line
    units[4] = wprintf(u"%s", u"nobody ever read\r\n");
  }
  EXPECT_EQ(units[0], 9);
  EXPECT_EQ(first, "first 1\r\n");
  EXPECT_EQ(units[1], -1);
  EXPECT_EQ(whileFull, "");  // the line that found the pipe full is gone, not late
  EXPECT_EQ(units[2], 7);
  EXPECT_EQ(again, "again\r\n");
  EXPECT_EQ(units[3], -1);
  EXPECT_EQ(units[4], -1);
}

TEST_F(Console, AReaderThatGoesBetweenTheCheckAndTheWriteCostsTheLineAndRaisesNoSigpipe) {
  int units[2] = {};
  std::string first;
  {
    vxtest::StdoutPipe pipe;
    units[0] = wprintf(u"%s", u"first\r\n");
    first = pipe.ReadOut();
    g_afterNextPoll = [&] { pipe.CloseReader(); };
    units[1] = wprintf(u"%s", u"gone meanwhile\r\n");
  }
  EXPECT_EQ(units[0], 7);
  EXPECT_EQ(first, "first\r\n");
  EXPECT_EQ(units[1], -1);
  EXPECT_EQ(g_afterNextPoll, nullptr) << "no readiness check was made";
}

// Another program's line in the file, written as if by a program under no file-size limit.
void AnotherProgramWrites(int fd, std::string_view line) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  rlimit none = limit;
  none.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_FSIZE, &none);
  ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Standard output redirected to a file keeps whole lines at the size limit, as the log file does:
// a line the file refuses leaves no part of itself there, and the next line that reaches the file
// comes behind a record of how many are missing. The file may be a shell's `>>` that other programs
// write too, through the same description or their own, with O_APPEND or not: the console cuts
// back only what it wrote, even when another program's line came right after its cut part.
TEST_F(Console, AFileAtTheSizeLimitKeepsWholeLinesAndSaysWhereSomeAreMissing) {
  struct Case {
    const char* name;
    int append;          // O_APPEND or 0: how standard output was opened
    bool sameOpening;    // the other program writes through standard output's description (dup)
    bool comesBetween;   // its line comes right after the part of a line that the file took
    std::string cutOff;  // what stays of that line with the other program's
  };
  const Case cases[] = {
      {"a shell's >", 0, true, false, ""},
      {"a shell's >>", O_APPEND, true, false, ""},
      {"a shell's >, the other's line right after the cut part", 0, true, true, "toother\n"},
      {"a shell's >>, the other's line right after the cut part", O_APPEND, true, true, "toother\n"},
      {"a file the other appends to on its own, right after the cut part", O_APPEND, false, true, "toother\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::ScratchDirectory directory;
    const int file = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | c.append, 0600);
    ASSERT_GE(file, 0);
    const int other = c.sameOpening ? ::dup(file) : ::open("out.txt", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(other, 0);
    AnotherProgramWrites(other, "shell\n");
    int units[4] = {};
    {
      vxtest::StdoutTo console(file);
      {
        vxtest::FileSizeLimit disk(6 + 6 + 2);  // "fits" and its line end, and two bytes more
        std::signal(SIGXFSZ, SIG_DFL);  // as in a program that never set it aside
        units[0] = wprintf(u"%s", u"fits\r\n");
        if (c.comesBetween) vxtest::g_afterNextWrite = [&] { AnotherProgramWrites(other, "other\n"); };
        units[1] = wprintf(u"%s", u"too long\r\n");
        units[2] = wprintf(u"%s", u"no\n");
      }
      units[3] = wprintf(u"%s", u"after\r\n");
    }
    ::close(other);
    ::close(file);
    EXPECT_EQ(vxtest::g_afterNextWrite, nullptr) << "nothing was written";
    EXPECT_EQ(units[0], 6);
    EXPECT_EQ(units[1], -1);
    EXPECT_EQ(units[2], -1);
    EXPECT_EQ(units[3], 7);
    EXPECT_EQ(vxtest::ReadFile("out.txt"), "shell\nfits\r\n" + c.cutOff +
                                              "2 line(s) missing here: writing standard output failed! " +
                                              std::to_string(EFBIG) + "\r\nafter\r\n");
  }
}

// A pipe of another user (sudo -u other programmer | cat) or a system without /proc: descriptor 1
// cannot be opened again as a description of the console's own.
TEST_F(Console, APipeThatCannotBeOpenedAgainTakesEveryLineThatFitsAtOnce) {
  const vxtest::ChildOutcome outcome = vxtest::InChild([]() -> std::string {
    int fds[2];
    if (::pipe(fds) != 0 || ::fcntl(fds[1], F_SETPIPE_SZ, 4096) < 0) return "no pipe";
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    // Filled through a description of its own before the pipe is out of reach.
    const int filler = ::open(("/proc/self/fd/" + std::to_string(fds[1])).c_str(), O_WRONLY | O_NONBLOCK);
    if (filler < 0) return "no filler";
    if (::fchmod(fds[1], 0) != 0) return "fchmod failed";
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return "setuid failed";
    if (::open(("/proc/self/fd/" + std::to_string(fds[1])).c_str(), O_WRONLY | O_NONBLOCK) >= 0) return "reopened";
    ::dup2(fds[1], STDOUT_FILENO);
    std::signal(SIGPIPE, SIG_DFL);
    std::string report;
    // A line, what the call returned, and what reached the reader.
    const auto expect = [&](const char* what, const char16_t* line, int expected, const std::string& text) {
      const int units = wprintf(u"%s", line);
      const std::string arrived = Available(fds[0]);
      if (units != expected || arrived != text) {
        report += std::string(what) + ": " + std::to_string(units) + " \"" + arrived + "\"; ";
      }
    };
    expect("a line", u"line\r\n", 6, "line\r\n");
    const std::u16string longer(PIPE_BUF + 1, u'x');  // could wait for room
    expect("a line longer than PIPE_BUF", longer.c_str(), -1, "");
    const char dots[512] = {};
    while (::write(filler, dots, sizeof dots) > 0) {
    }
    if (wprintf(u"%s", u"full\r\n") != -1) report += "a full pipe took a line; ";
    Available(fds[0]);
    expect("room again", u"again\r\n", 7, "again\r\n");
    ::close(fds[0]);
    if (wprintf(u"%s", u"gone\r\n") != -1) report += "a pipe without a reader took a line; ";
    return report;
  });
  EXPECT_EQ(outcome.Ending(), "");
  EXPECT_EQ(outcome.report, "");
}

// "programmer &" from a shell whose terminal has tostop: the terminal would stop the whole process
// at its first line. The background's line is dropped; the foreground's arrives.
TEST_F(Console, ATerminalWithTostopNeverStopsABackgroundProcess) {
  const vxtest::ChildOutcome outcome = vxtest::InChild([]() -> std::string {
    // A session of its own whose controlling terminal is a new pseudo-terminal.
    if (::setsid() < 0) return "setsid failed";
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no pseudo-terminal";
    const int terminal = ::open(::ptsname(master), O_RDWR);  // becomes the controlling terminal
    termios mode{};
    if (terminal < 0 || ::tcgetattr(terminal, &mode) != 0) return "no terminal";
    ::cfmakeraw(&mode);
    mode.c_lflag |= TOSTOP;
    if (::tcsetattr(terminal, TCSANOW, &mode) != 0) return "tcsetattr failed";
    ::dup2(terminal, STDOUT_FILENO);
    std::signal(SIGTTOU, SIG_DFL);
    std::string report;
    const pid_t background = ::fork();
    if (background == 0) {
      ::setpgid(0, 0);  // a process group of its own, not the terminal's foreground
      ::_exit(wprintf(u"%s", u"from the background\r\n") == -1 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(background, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
      report += "the background process was stopped by signal " + std::to_string(WSTOPSIG(status)) + "; ";
      ::kill(background, SIGKILL);
      ::waitpid(background, &status, 0);
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      report += "the background's line was not dropped; ";
    }
    if (wprintf(u"%s", u"from the foreground\r\n") != 21) report += "the foreground's line was refused; ";
    if (const std::string arrived = Available(master); arrived != "from the foreground\r\n") {
      report += "the terminal got \"" + arrived + "\"";
    }
    return report;
  });
  EXPECT_EQ(outcome.Ending(), "");
  EXPECT_EQ(outcome.report, "");
}

TEST_F(Console, AStoppedTerminalOrAFullSocketCostsTheLineAndNeverWaits) {
  struct Case {
    const char* name;
    std::function<bool(int* out, int* reader)> open;  // the destination, and where its bytes arrive
    std::function<void(int out, int* reader)> block;
    std::function<void(int out)> resume;  // null: it stays blocked
  };
  auto socketPair = [](int* out, int* reader) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    *out = pair[0];
    *reader = pair[1];
    return true;
  };
  const Case cases[] = {
      {"terminal stopped by ^S",
       [](int* out, int* reader) {
         *reader = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
         if (*reader < 0 || ::grantpt(*reader) != 0 || ::unlockpt(*reader) != 0) return false;
         *out = ::open(::ptsname(*reader), O_RDWR | O_NOCTTY | O_CLOEXEC);
         termios raw{};
         if (*out < 0 || ::tcgetattr(*out, &raw) != 0) return false;
         ::cfmakeraw(&raw);  // bytes as written, no CR added
         return ::tcsetattr(*out, TCSANOW, &raw) == 0;
       },
       [](int out, int*) { ::tcflow(out, TCOOFF); }, [](int out) { ::tcflow(out, TCOON); }},
      {"socket that nobody reads, full",
       socketPair,
       [](int out, int*) {
         const char bytes[512] = {};
         while (::send(out, bytes, sizeof bytes, MSG_DONTWAIT) > 0) {
         }
       },
       nullptr},
      {"socket whose reader has gone",
       socketPair,
       [](int, int* reader) {
         ::close(*reader);
         *reader = -1;
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int out = -1, reader = -1;
    ASSERT_TRUE(c.open(&out, &reader));
    int blocked = 0, resumed = 0;
    std::string arrived;
    {
      vxtest::StdoutTo console(out);
      c.block(out, &reader);
      blocked = wprintf(u"%s", u"blocked\r\n");
      if (c.resume) {
        c.resume(out);
        resumed = wprintf(u"%s", u"resumed\r\n");
        arrived = Available(reader);
      }
    }
    EXPECT_EQ(blocked, -1);
    if (c.resume) {
      EXPECT_EQ(resumed, 9);
      EXPECT_EQ(arrived, "resumed\r\n");
    }
    ::close(out);
    if (reader >= 0) ::close(reader);
  }
}

}  // namespace

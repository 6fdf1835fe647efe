// Standard output as a best-effort copy: UTF-8 text with its line ends as they are, and
// destinations that cannot take a line at once (a pipe nobody reads or whose reader has gone, a
// stopped terminal, a full socket) cost that line and never hold up or end the caller. A call that
// waited would hang the test; SIGPIPE, as it is by default, would end it.
#include "platform/win32/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/stdout_capture.h"
#include "tests/support/stdout_pipe.h"
#include "tests/support/stdout_redirect.h"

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

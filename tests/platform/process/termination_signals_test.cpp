// The termination signals caught: the first only wakes the watcher and the process goes on until
// main's end, which ends it by that signal; a second one, or one after main's end, ends it at once,
// by itself; a signal ignored at the start stays ignored. Each case runs in a child process of its
// own (a death test), each signal raised on a thread of its own, as a signal may come to any
// thread.
#include "platform/process/termination_signals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Case {
  const char* name;
  int ignoredAtStart;         // a signal the process was started with ignored (0: none)
  std::vector<int> raised;    // one after the other, before main's end
  int raisedAfterEnd;         // once main's end has returned (0: none)
  int endedBy;                // the signal that ends the process; 0: it exits normally
  std::string said;           // what the child says on the way, on standard error
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// In the child: says "went on after N" after each signal N that let it go on, and "woken" when the
// watcher's descriptor is readable before main's end.
[[noreturn]] void CatchAndRaise(const Case& c) {
  if (c.ignoredAtStart) std::signal(c.ignoredAtStart, SIG_IGN);
  const int wake = vxplat::CatchTerminationSignals();
  if (wake < 0) std::_Exit(3);
  for (int signal : c.raised) {
    std::thread([signal] { std::raise(signal); }).join();
    std::fprintf(stderr, "went on after %d\n", signal);
  }
  pollfd watched{wake, POLLIN, 0};
  if (poll(&watched, 1, 0) == 1) std::fprintf(stderr, "woken\n");
  vxplat::EndByCaughtTerminationSignal();
  if (c.raisedAfterEnd) std::thread([&c] { std::raise(c.raisedAfterEnd); }).join();
  std::fprintf(stderr, "ended normally\n");
  std::_Exit(0);
}

class TerminationSignalsDeathTest : public ::testing::TestWithParam<Case> {};

TEST_P(TerminationSignalsDeathTest, EndTheProcessByTheSignalOnceMainHasNothingLeftToDo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Case& c = GetParam();
  if (c.endedBy != 0) {
    EXPECT_EXIT(CatchAndRaise(c), ::testing::KilledBySignal(c.endedBy), ::testing::Eq(c.said));
  } else {
    EXPECT_EXIT(CatchAndRaise(c), ::testing::ExitedWithCode(0), ::testing::Eq(c.said));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminationSignalsDeathTest,
    ::testing::Values(
        Case{"the first wakes the watcher and main's end raises it", 0, {SIGTERM}, 0, SIGTERM,
             "went on after 15\nwoken\n"},
        Case{"SIGHUP as SIGTERM", 0, {SIGHUP}, 0, SIGHUP, "went on after 1\nwoken\n"},
        Case{"a second ends the process at once by itself", 0, {SIGINT, SIGHUP}, 0, SIGHUP, "went on after 2\n"},
        Case{"the same one twice", 0, {SIGTERM, SIGTERM}, 0, SIGTERM, "went on after 15\n"},
        Case{"one after main's end ends the process at once", 0, {}, SIGINT, SIGINT, ""},
        Case{"without one main's end returns", 0, {}, 0, 0, "ended normally\n"},
        Case{"one ignored at the start stays ignored", SIGHUP, {SIGHUP}, 0, 0, "went on after 1\nended normally\n"}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

}  // namespace

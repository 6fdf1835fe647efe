// The logger under several threads: a busy user-interface thread costs a line in the pane and
// never a hang, the user-interface thread waiting for the lock serves nothing and still goes on,
// and lines of different threads never mix. A busy owner is a task that blocks until the test has
// seen the logging call return; no test sleeps to wait for another thread.
#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "logging/logger.h"
#include "platform/ui/messages.h"
#include "platform/win32/threads.h"
#include "platform/win32/wtext.h"
#include "tests/logging/log_pane_fake.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/stdout_capture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kLog = "VexorChipConfigurationProg.log";

std::string Stamp(DWORD threadId) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "[2024-03-03 09:05:07:045][%06u] ", threadId);
  return stamp;
}

std::vector<std::string> SplitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(end, from)) != std::string::npos; from = at + end.size())
    lines.push_back(text.substr(from, at - from));
  if (from != text.size()) lines.push_back(text.substr(from) + "<unterminated>");
  return lines;
}

class LoggerThreads : public ::testing::Test {
 protected:
  vxtest::ScratchDirectory dir;
  vxtest::FixedClock clock{SYSTEMTIME{2024, 3, 0, 3, 9, 5, 7, 45}};
  vxui::ThreadDispatcher ui;
  LogPaneFake pane{ui};
  CLogger logger{pane.Hwnd()};
};

}  // namespace

TEST_F(LoggerThreads, BusyPaneLosesTheLineButTheFileKeepsIt) {
  std::latch started(1), release(1);
  ui.Post([&] {
    started.count_down();
    release.wait();  // busy until the test has seen Log return
  });
  started.wait();
  const auto start = Clock::now();
  logger.Log(FALSE, FALSE, TRUE, u"WRITE CONFIGURATION");
  const auto took = Clock::now() - start;
  EXPECT_EQ(vxtest::ReadFile(kLog), Stamp(GetCurrentThreadId()) + "WRITE CONFIGURATION\r\r\n");
  release.count_down();
  EXPECT_EQ(pane.Text(), u"");
  EXPECT_TRUE(pane.Messages().empty());  // the dropped EM_SETSEL never ran late
  EXPECT_GE(took, 100ms);
}

TEST_F(LoggerThreads, PaneBusyAfterTheCaretMovedCostsAtMostThreeWaits) {
  std::latch started(1), release(1);
  ui.Post([&] {
    started.count_down();
    ui.WaitUntilRequestQueued();
    ui.DeliverPending(1);  // EM_SETSEL only; then the thread is busy
    release.wait();
  });
  started.wait();
  const auto start = Clock::now();
  logger.Log(FALSE, FALSE, TRUE, u"line");
  const auto took = Clock::now() - start;
  release.count_down();
  EXPECT_EQ(pane.Messages(), std::vector<UINT>{EM_SETSEL});  // EM_LINESCROLL was sent even so, and dropped
  EXPECT_EQ(pane.Text(), u"");
  EXPECT_EQ(vxtest::ReadFile(kLog), Stamp(GetCurrentThreadId()) + "line\r\r\n");
  EXPECT_GE(took, 200ms);  // both later requests waited their 100 ms
  EXPECT_LT(took, 300ms + 1s);  // bound with a full second of slack for loaded machines
}

TEST_F(LoggerThreads, UiThreadWaitingForTheLockServesNothingYetEveryoneGoesOn) {
  DWORD workerId = 0, uiId = 0;
  std::latch started(1), uiDone(1);
  ui.Post([&] {
    uiId = GetCurrentThreadId();
    started.count_down();
    ui.WaitUntilRequestQueued();  // the worker holds the lock and waits for the pane
    logger.Log(FALSE, FALSE, TRUE, u"from the dialog");
    uiDone.count_down();
  });
  started.wait();
  std::thread worker([&] {
    workerId = GetCurrentThreadId();
    logger.Log(FALSE, FALSE, TRUE, u"from the worker");
  });
  worker.join();
  uiDone.wait();
  EXPECT_EQ(vxtest::ReadFile(kLog),
            Stamp(workerId) + "from the worker\r\r\n" + Stamp(uiId) + "from the dialog\r\r\n");
  EXPECT_EQ(pane.Text(), u"from the dialog\r\n");
  EXPECT_TRUE(pane.Faults().empty());
}

TEST_F(LoggerThreads, LinesOfSeveralThreadsNeverMix) {
  constexpr int kThreads = 6, kEach = 150;
  const std::u16string filler(300, u'.');
  std::string console;
  std::vector<DWORD> ids(kThreads);
  {
    vxtest::StdoutCapture out;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ids[t] = GetCurrentThreadId();
        for (int i = 0; i < kEach; ++i) {
          if (i % 2) logger.Log(TRUE, TRUE, FALSE, u"trace t%d i%d %s", t, i, filler.c_str());
          else logger.Log(FALSE, FALSE, TRUE, u"user t%d i%d %s", t, i, filler.c_str());
        }
      });
    }
    for (auto& th : threads) th.join();
    console = out.Text();
  }
  const std::string tail = " " + vxplat::ToUtf8(filler);
  std::map<DWORD, int> threadOf;
  for (int t = 0; t < kThreads; ++t) threadOf[ids[t]] = t;
  const std::regex userLine(R"(\[2024-03-03 09:05:07:045\]\[(\d{6,})\] user t(\d+) i(\d+)( .*))");
  const std::regex traceLine(R"(trace t(\d+) i(\d+)( .*))");

  // The file: every line whole, each once, each thread's lines in its own order.
  std::vector<int> next(kThreads, 0);
  std::vector<std::string> userLinesInFileOrder;
  for (const std::string& line : SplitLines(vxtest::ReadFile(kLog), "\r\r\n")) {
    std::smatch m;
    int t = -1, i = -1;
    if (std::regex_match(line, m, userLine) && m[4] == tail) {
      t = std::stoi(m[2]);
      i = std::stoi(m[3]);
      EXPECT_EQ(threadOf.at(static_cast<DWORD>(std::stoul(m[1]))), t);
      userLinesInFileOrder.push_back("user t" + m[2].str() + " i" + m[3].str() + tail);
    } else if (std::regex_match(line, m, traceLine) && m[3] == tail) {
      t = std::stoi(m[1]);
      i = std::stoi(m[2]);
    }
    ASSERT_TRUE(t >= 0 && t < kThreads) << "mixed or broken line: " << line.substr(0, 80);
    EXPECT_EQ(i, next[t]++);
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kEach);

  // The console: the trace lines, whole and in each thread's order.
  std::vector<int> nextTrace(kThreads, 1);
  for (const std::string& line : SplitLines(console, "\r\n")) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, traceLine) && m[3] == tail) << line.substr(0, 80);
    const int t = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[2]), nextTrace[t]);
    nextTrace[t] += 2;
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(nextTrace[t], kEach + 1);

  // The pane: whole user lines in the file's order. A line whose request met a busy moment may
  // be missing, never cut or mixed.
  const std::vector<std::string> paneLines = SplitLines(vxplat::ToUtf8(pane.Text()), "\r\n");
  std::size_t at = 0;
  for (const std::string& line : paneLines) {
    while (at < userLinesInFileOrder.size() && userLinesInFileOrder[at] != line) ++at;
    ASSERT_LT(at, userLinesInFileOrder.size()) << "pane line out of order or broken: " << line.substr(0, 80);
    ++at;
  }
  EXPECT_FALSE(paneLines.empty());
  EXPECT_TRUE(pane.Faults().empty());
}

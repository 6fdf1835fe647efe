// The Help button on the offscreen platform: what the pane and the log file hold afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/help_text.h"
#include "app/log_lines.h"
#include "app/orvandel_dlg.h"
#include "app/resource.h"
#include "logging/logger.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/win32/clock.h"
#include "platform/win32/wtext.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/scratch_directory.h"

namespace {

// This is the log file the tests read back; the fixture's scratch directory holds it.
const char* const kLogFile = "VexorChipConfigurationProg.log";

// Counts non-overlapping occurrences: the search resumes after each match, so "aaaa" holds "aa"
// twice.
std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = haystack.find(needle, at)) != std::string::npos; at += needle.size()) ++n;
  return n;
}

// The pane after Help: every line as the logger appends it, "\r\n" for each line break.
std::u16string PaneAfterHelp() {
  std::u16string pane;
  for (const WCHAR* line : g_helpLines) {
    for (const WCHAR* c = line; *c; ++c) {
      // A help line "X\n" thus becomes "X\r\n\r\n": its own break, then the one appended for the
      // line, which leaves an empty line after it.
      if (*c == u'\n') pane += u'\r';
      pane += *c;
    }
    pane += u"\r\n";
  }
  return pane;
}

class Help : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vxui::testing::InitToolkit(); }
  void TearDown() override {
    delete g_pLogger;  // the program keeps its logger; each test starts without one
    g_pLogger = nullptr;
  }

  // Hands body the dialog, its log pane and its Help button; the tests take the pane's text inside
  // body.
  static void Run(const std::function<void(HWND dialog, HWND pane, HWND help)>& body) {
    COrvandelDlg dialog;
    vxui::testing::RunWhenShown([&](HWND hwnd) {
      body(hwnd, GetDlgItem(hwnd, IDC_LOG_PANE), GetDlgItem(hwnd, IDC_HELP_BUTTON));
    });
    dialog.DoModal();
    dialog.WaitForWorkers();
  }

  vxtest::ScratchDirectory m_directory;
  // The SYSTEMTIME fields are in order year, month, day of week, day, hour, minute, second and
  // milliseconds, so every stamp in the file carries this fixed time.
  vxtest::FixedClock m_clock{SYSTEMTIME{2026, 3, 6, 7, 9, 5, 4, 12}};
};

}  // namespace

// Each press empties the pane before writing, so two presses leave one copy there while the file
// gets both.
TEST_F(Help, TwiceLeavesOneCopyInThePaneAndTwoInTheFile) {
  std::u16string pane;
  Run([&](HWND, HWND logPane, HWND help) {
    vxui::testing::Click(help);
    vxui::testing::Click(help);
    pane = vxui::testing::WindowText(logPane);
  });
  EXPECT_EQ(pane, PaneAfterHelp());
  const std::string file = vxtest::ReadFile(kLogFile);
  // A help line ending in "\n" reaches the file as "\r\n" followed by the record's "\r\r\n".
  EXPECT_EQ(Count(file, "] Status Information\r\n\r\r\n"), 2u);
  // This help line has no break of its own, so only the record end follows it.
  EXPECT_EQ(Count(file, "] Minimum value is 1 and Max is 16\r\r\n"), 2u);
  // 55 stamped lines per press, besides the banner's one.
  EXPECT_EQ(Count(file, "[2026-03-07 09:05:04:012]["), 1u + 2 * kHelpLineCount);
}

TEST_F(Help, EmptyLinesFallWhereTheTextSays) {
  std::u16string pane;
  Run([&](HWND, HWND logPane, HWND help) {
    vxui::testing::Click(help);
    pane = vxui::testing::WindowText(logPane);
  });
  // No empty line after lines 25-27, 30-32, 41 and 46-50; one before the separators of 37 and 42.
  const std::u16string junctions[] = {
      u"waiting for it.\r\nWhen this is set on a pipe,",
      u"is available for the pipe.\r\nThis feature is intended for",
      u"to the host application.\r\nFor example,",
      u"requested length is reached.\r\nWhen \u2018On Multiple of Bus-width bytes\u2019",
      u"the FIFO master goes on writing.\r\nWhen \u2018On Multiple of Bus-width bytes\u2019",
      u"Minimum value is 1 and Max is 16\r\n\r\n----",
      u"only when the device is self-powered.\r\n\r\n\r\n----",
      u"configuration input.\r\nNote that the GPIOs",
      u"Kappa mode \u2013 1 channel\r\n\tGPIO1 0 \u2013 GPIO0 1",
      u"Sigma mode \u2013 4 channels\r\n\r\nGPIO 0: Indicates",
      u"Device Descriptor\r\n\r\nVID: ",
      u"GPIO0.\r\n\r\nNotification Message:",
  };
  for (const auto& junction : junctions) {
    EXPECT_NE(pane.find(junction), std::u16string::npos) << vxplat::ToUtf8(junction);
  }
  // No junction has more than two empty lines, so four breaks in a row never occur.
  EXPECT_EQ(pane.find(u"\r\n\r\n\r\n\r\n"), std::u16string::npos);
}

TEST_F(Help, AfterOtherLinesEmptiesThePaneWhileTheFileKeepsThem) {
  std::u16string pane;
  Run([&](HWND, HWND logPane, HWND help) {
    UserLine(u"READ CONFIGURATION");
    // %04X pads 0x105 to "0105", the text the file search below expects.
    UserLine(u"Device Firmware Version: 0x%04X", 0x105u);
    vxui::testing::Click(help);
    pane = vxui::testing::WindowText(logPane);
  });
  EXPECT_EQ(pane, PaneAfterHelp());
  const std::string file = vxtest::ReadFile(kLogFile);
  const auto read = file.find("] Device Firmware Version: 0x0105\r\r\n");
  const auto help = file.find("] ----------------------------------------------------------------\r\n\r\r\n");
  ASSERT_NE(read, std::string::npos);
  ASSERT_NE(help, std::string::npos);
  // The earlier user lines stay in the file ahead of the help text, though the pane lost them.
  EXPECT_LT(read, help);
}

TEST_F(Help, WithoutALoggerEmptiesThePaneAndWritesNothing) {
  std::u16string pane = u"unchanged";
  std::string before, after;
  Run([&](HWND, HWND logPane, HWND help) {
    before = vxtest::ReadFile(kLogFile);
    // Detaches the logger for the press, then puts it back so TearDown still deletes it.
    CLogger* logger = std::exchange(g_pLogger, nullptr);
    vxui::testing::Click(help);
    g_pLogger = logger;
    pane = vxui::testing::WindowText(logPane);
    after = vxtest::ReadFile(kLogFile);
  });
  // The pane is emptied even with no logger to refill it.
  EXPECT_EQ(pane, u"");
  // The file already held start-up output, so an unchanged file shows the press wrote nothing.
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(after, before);
}

TEST_F(Help, NonAsciiCharactersReachTheFileAsUtf8) {
  Run([&](HWND, HWND, HWND help) { vxui::testing::Click(help); });
  const std::string file = vxtest::ReadFile(kLogFile);
  EXPECT_NE(file.find("] \tGPIO1 1 \xE2\x80\x93 GPIO0 1 \xE2\x80\x93 Sigma mode \xE2\x80\x93 4 channels\r\n\r\r\n"),
            std::string::npos);
  EXPECT_NE(file.find("] When \xE2\x80\x98On Multiple of MaxPacketSize bytes\xE2\x80\x99 is selected, "),
            std::string::npos);
  EXPECT_NE(file.find("2 IN pipes \xE2\x80\x93 1 for camera data"), std::string::npos);
}

// The logger's outputs byte for byte, the log file's life at start-up (creation, rotation by size,
// a failed rotation, a file held by another process), and a disk that fills up for a while.
#include "logging/logger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/messages.h"
#include "platform/win32/threads.h"
#include "platform/win32/wtext.h"
#include "tests/logging/log_pane_fake.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/held_file.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/stdout_capture.h"

namespace {

// Relative names, so every read, write and size check happens in the current working directory,
// where the logger is expected to put its file.
const std::string kLog = "VexorChipConfigurationProg.log";
// The suffix comes from the fixed clock: 2024-03-03 becomes 20240303, and 09:05:07 with 45 ms
// becomes 090507045, the milliseconds padded to three digits.
const std::string kRotated = "VexorChipConfigurationProg.log-20240303-090507045.txt";  // at the fixed clock

// Builds the prefix expected on every stamped line: the fixed clock's time with three-digit
// milliseconds, then the calling thread's id padded to six digits. It matches only lines logged
// from the thread that calls it. The longest result, with a ten-digit id, is 38 characters, well
// inside the buffer.
std::string Stamp() {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "[2024-03-03 09:05:07:045][%06u] ", GetCurrentThreadId());
  return stamp;
}

// std::filesystem::file_size throws when the path is missing, so a missing file fails the test by
// exception rather than by an assertion.
std::uintmax_t SizeOf(const std::string& path) { return std::filesystem::file_size(path); }

class Logger : public ::testing::Test {
 protected:
  vxtest::ScratchDirectory dir;
  // SYSTEMTIME's fields in order are year, month, day of week, day, hour, minute, second and
  // milliseconds. Stamp and kRotated are written for exactly this time.
  vxtest::FixedClock clock{SYSTEMTIME{2024, 3, 0, 3, 9, 5, 7, 45}};
  vxui::ThreadDispatcher ui;
  // Members are built in declaration order, so the pane fake gets a dispatcher that already
  // exists, and the scratch directory outlives both.
  LogPaneFake pane{ui};
};

}  // namespace

// The flags passed to Log pick the outputs. (FALSE, FALSE, TRUE) gives a stamped file line and a
// pane line. (TRUE, TRUE, FALSE) gives an unstamped file line and a console line. The file ends
// each record with "\r\r\n", the console and the pane with "\r\n".
TEST_F(Logger, LinesReachTheirOutputsByteForByte) {
  CLogger logger(pane.Hwnd());
  // 2000 characters is well past the cut, while exact is the 1021-character limit itself.
  const std::u16string longText(2000, u'x');
  const std::u16string exact(1021, u'y');
  // The pair sits at indexes 1020 and 1021, so a cut at 1021 would fall between its halves. The
  // expectation keeps 1020 characters and drops the pair and its tail together.
  std::u16string pairAtTheCut(1020, u'z');
  pairAtTheCut += u"\U0001F600tail";
  const std::string s = Stamp();
  // The expected bytes of each output; an empty string means nothing may reach that output.
  struct Case {
    const char* name;
    std::function<void()> log;
    std::string file;
    std::string console;
    std::u16string pane;
  };
  // All cases share one logger and one pane, so each case is checked only against what it
  // appended.
  const Case cases[] = {
      {"user line", [&] { logger.Log(FALSE, FALSE, TRUE, u"READ CONFIGURATION"); },
       s + "READ CONFIGURATION\r\r\n", "", u"READ CONFIGURATION\r\n"},
      {"trace line", [&] {
         logger.Log(TRUE, TRUE, FALSE, u"\t%s FAILED! VX_GetChipConfiguration [0x%x]", u"CDeviceCommunication::Read",
                    0x1fu);
       },
       "\tCDeviceCommunication::Read FAILED! VX_GetChipConfiguration [0x1f]\r\r\n",
       "\tCDeviceCommunication::Read FAILED! VX_GetChipConfiguration [0x1f]\r\n", u""},
      {"break inside a user line", [&] { logger.Log(FALSE, FALSE, TRUE, u"first\nsecond %d", 2); },
       s + "first\r\nsecond 2\r\r\n", "", u"first\nsecond 2\r\n"},
      {"user format ending in a break", [&] { logger.Log(FALSE, FALSE, TRUE, u"text\n"); },
       s + "text\r\n\r\r\n", "", u"text\n\r\n"},
      {"percent sign from an argument", [&] { logger.Log(TRUE, TRUE, FALSE, u"%s", u"100% %d %s"); },
       "100% %d %s\r\r\n", "100% %d %s\r\n", u""},
      {"empty user line", [&] { logger.Log(FALSE, FALSE, TRUE, u""); }, s + "\r\r\n", "", u"\r\n"},
      {"empty trace line", [&] { logger.Log(TRUE, TRUE, FALSE, u""); }, "\r\r\n", "\r\n", u""},
      {"text beyond ASCII", [&] { logger.Log(FALSE, FALSE, TRUE, u"\u00b5A \u2013 \u201cok\u201d"); },
       s + "\xC2\xB5" "A \xE2\x80\x93 \xE2\x80\x9Cok\xE2\x80\x9D\r\r\n", "", u"\u00b5A \u2013 \u201cok\u201d\r\n"},
      {"overlong line is cut to 1021", [&] { logger.Log(TRUE, TRUE, FALSE, u"%s", longText.c_str()); },
       std::string(1021, 'x') + "\r\r\n", std::string(1021, 'x') + "\r\n", u""},
      {"1021 characters stay whole", [&] { logger.Log(FALSE, FALSE, TRUE, u"%s", exact.c_str()); },
       s + std::string(1021, 'y') + "\r\r\n", "", exact + u"\r\n"},
      {"a cut never splits a pair", [&] { logger.Log(TRUE, TRUE, FALSE, u"%s", pairAtTheCut.c_str()); },
       std::string(1020, 'z') + "\r\r\n", std::string(1020, 'z') + "\r\n", u""},
      // Values carry the texts of devices: their controls are shown, the format's are kept.
      {"controls of a value are shown", [&] {
         // Control characters inside arguments appear as a backslash, "u" and four uppercase hex
         // digits, C1 and DEL included, while the tabs of the format string are written as they
         // are.
         logger.Log(TRUE, TRUE, FALSE, u"\t%s\t%s", u"a\x1b]52;c;SGk=\x07\x1b[2J", u"\x7f\u0085\u009b\x01");
       },
       "\ta\\u001B]52;c;SGk=\\u0007\\u001B[2J\t\\u007F\\u0085\\u009B\\u0001\r\r\n",
       "\ta\\u001B]52;c;SGk=\\u0007\\u001B[2J\t\\u007F\\u0085\\u009B\\u0001\r\n", u""},
      {"a value's line break starts no record", [&] {
         // The argument's CR, LF and tab are written as escapes, so no second stamped record
         // appears in the file. The format's own trailing LF becomes CR LF in the file and stays
         // LF in the pane.
         logger.Log(FALSE, FALSE, TRUE, u"\tDescription: %s\n", u"x\r\n[2024-03-03 09:05:07:045][000001] FORGED\t");
       },
       s + "\tDescription: x\\r\\n[2024-03-03 09:05:07:045][000001] FORGED\\t\r\n\r\r\n", "",
       u"\tDescription: x\\r\\n[2024-03-03 09:05:07:045][000001] FORGED\\t\n\r\n"},
      {"printable text of a value stays as it is", [&] {
         // Backslashes, a literal escape-like text and percent signs pass through unchanged.
         // Non-ASCII text, a surrogate pair included, reaches the file and the console as UTF-8.
         logger.Log(TRUE, TRUE, FALSE, u"%s", u"C:\\new \\u001B 100% \u00a0\u00b5\U0001F600");
       },
       "C:\\new \\u001B 100% \xC2\xA0\xC2\xB5\xF0\x9F\x98\x80\r\r\n",
       "C:\\new \\u001B 100% \xC2\xA0\xC2\xB5\xF0\x9F\x98\x80\r\n", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Read before the call so the suffix taken afterwards holds just this case's bytes.
    const std::string fileBefore = vxtest::ReadFile(kLog);
    const std::u16string paneBefore = pane.Text();
    std::string console;
    {
      vxtest::StdoutCapture out;
      c.log();
      console = out.Text();
    }
    EXPECT_EQ(vxtest::ReadFile(kLog).substr(fileBefore.size()), c.file);  // flushed by the time Log returned
    EXPECT_EQ(console, c.console);
    EXPECT_EQ(pane.Text().substr(paneBefore.size()), c.pane);
  }
  EXPECT_TRUE(pane.Faults().empty());
}

// Logged on the pane's own thread, the line arrives as three direct edit messages in order: put
// the selection at the end, replace it, then scroll.
TEST_F(Logger, UserLineFromThePanesOwnThreadGoesStraightIn) {
  CLogger logger(pane.Hwnd());
  ui.RunOnOwner([&] { logger.Log(FALSE, FALSE, TRUE, u"banner"); });
  EXPECT_EQ(pane.Text(), u"banner\r\n");
  EXPECT_EQ(pane.Messages(), (std::vector<UINT>{EM_SETSEL, EM_REPLACESEL, EM_LINESCROLL}));
}

// With a null pane, user lines still get their stamp in the file, and the fake receives nothing.
TEST_F(Logger, WithoutAPaneUserLinesReachTheFileAlone) {
  CLogger logger(nullptr);
  logger.Log(FALSE, FALSE, TRUE, u"alone");
  EXPECT_EQ(vxtest::ReadFile(kLog), Stamp() + "alone\r\r\n");
  EXPECT_TRUE(pane.Messages().empty());
}

// The directory holds only kLog afterwards, so a missing file leads to no rotated file and prints
// nothing.
TEST_F(Logger, MissingFileIsCreatedWithoutRotation) {
  std::string console;
  {
    vxtest::StdoutCapture out;
    CLogger logger(nullptr);
    console = out.Text();
  }
  EXPECT_TRUE(vxtest::FileExists(kLog));
  EXPECT_EQ(SizeOf(kLog), 0u);
  EXPECT_EQ(console, "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
}

// 10485760 is 10 × 1024 × 1024. One byte below it there is no rotation and the file grows by 7
// bytes, "next" plus "\r\r\n". From the limit upward the old file is renamed with its size kept,
// and the new file holds only the next line.
TEST_F(Logger, RotatesAtStartUpFrom10MiB) {
  const struct {
    std::uintmax_t size;
    bool rotated;
  } cases[] = {
      {10485759, false},
      {10485760, true},
      {10485761, true},
      {0x80000000, true},  // beyond a 32-bit position: the failed query counts as full
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // A fresh directory for each case, so a rotated file left by an earlier case cannot exist
    // here.
    vxtest::ScratchDirectory fresh;
    vxtest::WriteFile(kLog, "");
    ASSERT_EQ(::truncate(kLog.c_str(), static_cast<off_t>(c.size)), 0);  // sparse: costs no space
    std::string console;
    {
      vxtest::StdoutCapture out;
      CLogger logger(nullptr);
      console = out.Text();
      logger.Log(TRUE, FALSE, FALSE, u"next");
    }
    if (c.rotated) {
      EXPECT_EQ(console, "CLogger::InternalHandleMaxFileSizeReached _trename\n");
      ASSERT_TRUE(vxtest::FileExists(kRotated));
      EXPECT_EQ(SizeOf(kRotated), c.size);
      EXPECT_EQ(vxtest::ReadFile(kLog), "next\r\r\n");
    } else {
      EXPECT_EQ(console, "");
      EXPECT_FALSE(vxtest::FileExists(kRotated));
      EXPECT_EQ(SizeOf(kLog), c.size + 7);
    }
  }
}

// With the rename refused, the logger prints the failure with its errno and then the usual
// rotation line, and it goes on appending to the full file.
TEST_F(Logger, FailedRenamePrintsBothMessagesAndKeepsTheOldFile) {
  vxtest::WriteFile(kRotated, "taken");  // the new name exists: the rename must fail
  vxtest::WriteFile(kLog, "");
  ASSERT_EQ(::truncate(kLog.c_str(), 10485760), 0);
  std::string console;
  {
    vxtest::StdoutCapture out;
    CLogger logger(pane.Hwnd());
    logger.Log(FALSE, FALSE, TRUE, u"goes on");
    console = out.Text();
  }
  EXPECT_EQ(console,
            "CLogger::InternalHandleMaxFileSizeReached _trename failed! " + std::to_string(EACCES) +
                "\n"
                "CLogger::InternalHandleMaxFileSizeReached _trename\n");
  EXPECT_EQ(vxtest::ReadFile(kRotated), "taken");
  const std::string line = Stamp() + "goes on\r\r\n";
  // Asserted so the seek and read below run only on a file of the expected length. Reading just
  // the tail avoids loading 10 MiB.
  ASSERT_EQ(SizeOf(kLog), 10485760 + line.size());
  std::string tail(line.size(), '\0');
  std::FILE* f = std::fopen(kLog.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 10485760, SEEK_SET);
  EXPECT_EQ(std::fread(tail.data(), 1, tail.size(), f), tail.size());
  std::fclose(f);
  EXPECT_EQ(tail, line);
  EXPECT_EQ(pane.Text(), u"goes on\r\n");
}

// With the log held open elsewhere, nothing reaches the file, yet the console gets the trace line
// and the pane gets the user line.
TEST_F(Logger, FileHeldByAnotherProcessLeavesPaneAndConsoleWorking) {
  vxtest::HeldFile holder(kLog);
  ASSERT_TRUE(holder.Held());
  std::string console;
  {
    vxtest::StdoutCapture out;
    CLogger logger(pane.Hwnd());
    logger.Log(TRUE, TRUE, FALSE, u"trace %d", 1);
    logger.Log(FALSE, FALSE, TRUE, u"user %d", 2);
    console = out.Text();
  }
  EXPECT_EQ(console, "trace 1\r\n");
  EXPECT_EQ(pane.Text(), u"user 2\r\n");
  EXPECT_EQ(SizeOf(kLog), 0u);
}

// The limit lets the next line write its stamp and only three more bytes. Neither that partial
// line nor the refused one stays in the file. Once writes succeed again, one stamped notice with
// the count 2 and EFBIG comes before the next line.
TEST_F(Logger, AFullDiskCostsOnlyTheLinesItRefusedAndTheFileSaysWhereTheyAreMissing) {
  CLogger logger(pane.Hwnd());
  logger.Log(FALSE, FALSE, TRUE, u"before");
  const std::string s = Stamp();
  {
    vxtest::FileSizeLimit disk(SizeOf(kLog) + s.size() + 3);  // the next line is cut after "cut"
    logger.Log(FALSE, FALSE, TRUE, u"cut in the middle");
    logger.Log(TRUE, FALSE, FALSE, u"refused whole");
  }
  logger.Log(FALSE, FALSE, TRUE, u"after");
  logger.Log(TRUE, FALSE, FALSE, u"and on");
  EXPECT_EQ(vxtest::ReadFile(kLog), s + "before\r\r\n" +
                                        s + "CLogger::Log 2 line(s) missing here: writing the log file failed! " +
                                        std::to_string(EFBIG) + "\r\r\n" + s + "after\r\r\nand on\r\r\n");
  // The pane got the line the file lost in part.
  EXPECT_EQ(pane.Text(), u"before\r\ncut in the middle\r\nafter\r\n");  // the pane missed nothing
}

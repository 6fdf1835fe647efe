// The log file stream: opening with deny-write sharing, text-mode line ends, UTF-8, positions, a
// full disk, and renaming that never replaces.
#include "platform/win32/file_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/win32/wtext.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/held_file.h"
#include "tests/support/scratch_directory.h"

using vxtest::ReadFile;

class FileStream : public ::testing::Test {
 protected:
  vxtest::ScratchDirectory dir;
};

TEST_F(FileStream, AppendsUtf8TextWithLfWrittenAsCrLf) {
  vxtest::WriteFile("log.txt", "old\r\n");
  vxplat::FileStream* f = _wfsopen(u"log.txt", u"a+", _SH_DENYWR);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fwprintf(f, u"%s", u"line\r\n"), 6);
  EXPECT_EQ(fwprintf(f, u"a\nb %d%% \u00b5\u2014\U0001F600\n", 5), 12);  // UTF-16 units
  EXPECT_EQ(fflush(f), 0);
  const std::string written = "old\r\nline\r\r\na\r\nb 5% \xC2\xB5\xE2\x80\x94\xF0\x9F\x98\x80\r\n";
  EXPECT_EQ(ReadFile("log.txt"), written);
  EXPECT_EQ(fclose(f), 0);

  // Binary mode writes the bytes as they are; writes always land at the end in append mode.
  f = _wfsopen(u"log.txt", u"ab", _SH_DENYWR);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fseek(f, 0, SEEK_SET), 0);
  fwprintf(f, u"x\n");
  EXPECT_EQ(fclose(f), 0);
  EXPECT_EQ(ReadFile("log.txt"), written + "x\n");
}

// Appending or not, a flush that the disk refuses part of leaves nothing of itself, and the next
// write goes on where the file ends.
TEST_F(FileStream, AFailedFlushLosesItsOwnTextAndNothingLater) {
  for (const char16_t* mode : {u"a+", u"w"}) {
    SCOPED_TRACE(vxplat::ToUtf8(mode));
    vxplat::FileStream* f = _wfsopen(u"log.txt", mode, _SH_DENYWR);
    ASSERT_NE(f, nullptr);
    fwprintf(f, u"one\n");
    ASSERT_EQ(fflush(f), 0);
    int full[2] = {};
    int fullError[2] = {};
    {
      vxtest::FileSizeLimit disk(5 + 3);  // "two" would fit, its line end would not
      fwprintf(f, u"two\n");
      full[0] = fflush(f);
      fullError[0] = errno;
      fwprintf(f, u"three\n");
      full[1] = fflush(f);
      fullError[1] = errno;
    }
    const std::string whileFull = ReadFile("log.txt");
    fwprintf(f, u"four\n");
    EXPECT_EQ(fflush(f), 0);
    EXPECT_EQ(fclose(f), 0);
    EXPECT_EQ(full[0], EOF);
    EXPECT_EQ(fullError[0], EFBIG);
    EXPECT_EQ(full[1], EOF);
    EXPECT_EQ(fullError[1], EFBIG);
    EXPECT_EQ(whileFull, "one\r\n");  // no part of the cut line stays behind
    EXPECT_EQ(ReadFile("log.txt"), "one\r\nfour\r\n");  // "w" emptied what the first round wrote
  }
}

TEST_F(FileStream, SizeFromSeekToEndAndTell) {
  vxplat::FileStream* f = _wfsopen(u"new.log", u"a+", _SH_DENYWR);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(vxtest::FileExists("new.log"));
  EXPECT_EQ(fseek(f, 0, SEEK_END), 0);
  EXPECT_EQ(ftell(f), 0);
  fwprintf(f, u"12345\n");  // buffered, yet counted
  EXPECT_EQ(ftell(f), 7);
  EXPECT_EQ(fseek(f, 0, 42), -1);
  EXPECT_EQ(errno, EINVAL);
  fclose(f);

  // A position beyond 32 bits cannot be told.
  ASSERT_EQ(::truncate("new.log", 0x80000000LL), 0);  // sparse: costs no space
  f = _wfsopen(u"new.log", u"a+", _SH_DENYWR);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fseek(f, 0, SEEK_END), 0);
  errno = 0;
  EXPECT_EQ(ftell(f), -1);
  EXPECT_EQ(errno, EINVAL);
  fclose(f);
}

TEST_F(FileStream, DenyWriteRefusesASecondWriterUntilClosed) {
  vxplat::FileStream* first = _wfsopen(u"log.txt", u"a+", _SH_DENYWR);
  ASSERT_NE(first, nullptr);
  struct Opener {
    const char16_t* mode;
    int share;
    bool allowed;
  };
  const Opener openers[] = {
      {u"a+", _SH_DENYWR, false}, {u"a", _SH_DENYNO, false}, {u"w", _SH_DENYNO, false},
      {u"r", _SH_DENYWR, false},  {u"r", _SH_DENYNO, true},
  };
  for (const auto& o : openers) {
    SCOPED_TRACE(testing::Message() << vxplat::ToUtf8(o.mode) << " share " << o.share);
    errno = 0;
    vxplat::FileStream* second = _wfsopen(u"log.txt", o.mode, o.share);
    EXPECT_EQ(second != nullptr, o.allowed);
    if (second) fclose(second);
    else EXPECT_EQ(errno, EACCES);
  }
  fwprintf(first, u"kept\n");
  fclose(first);
  EXPECT_EQ(ReadFile("log.txt"), "kept\r\n");  // the refused "w" emptied nothing

  vxplat::FileStream* again = _wfsopen(u"log.txt", u"a+", _SH_DENYWR);
  EXPECT_NE(again, nullptr);
  fclose(again);
}

TEST_F(FileStream, AnotherProcessHoldingTheFileKeepsUsOut) {
  {
    vxtest::HeldFile holder("log.txt");
    ASSERT_TRUE(holder.Held());
    errno = 0;
    EXPECT_EQ(_wfsopen(u"log.txt", u"a+", _SH_DENYWR), nullptr);
    EXPECT_EQ(errno, EACCES);
  }
  vxplat::FileStream* f = _wfsopen(u"log.txt", u"a+", _SH_DENYWR);
  ASSERT_NE(f, nullptr);
  {
    vxtest::HeldFile holder("log.txt");  // and the other way round
    EXPECT_FALSE(holder.Held());
  }
  fclose(f);
}

TEST_F(FileStream, BadArgumentsAndMissingPlaces) {
  const struct {
    const char16_t* name;
    const char16_t* mode;
    int share;
    int error;
  } cases[] = {
      {u"x.log", u"q", _SH_DENYWR, EINVAL},         {u"x.log", u"a+x", _SH_DENYWR, EINVAL},
      {u"x.log", u"", _SH_DENYWR, EINVAL},          {u"x.log", u"a+", 0x10, EINVAL},
      {nullptr, u"a+", _SH_DENYWR, EINVAL},         {u"x.log", nullptr, _SH_DENYWR, EINVAL},
      {u"missing/x.log", u"a+", _SH_DENYWR, ENOENT}, {u"absent.log", u"r", _SH_DENYNO, ENOENT},
  };
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(_wfsopen(c.name, c.mode, c.share), nullptr);
    EXPECT_EQ(errno, c.error);
  }
  EXPECT_FALSE(vxtest::FileExists("x.log"));
}

TEST_F(FileStream, RenameNeverReplaces) {
  vxtest::WriteFile("a.log", "A");
  vxtest::WriteFile("b.txt", "B");
  errno = 0;
  EXPECT_EQ(_wrename(u"a.log", u"b.txt"), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(ReadFile("a.log"), "A");
  EXPECT_EQ(ReadFile("b.txt"), "B");

  EXPECT_EQ(_wrename(u"a.log", u"c-\u00e9.txt"), 0);
  EXPECT_FALSE(vxtest::FileExists("a.log"));
  EXPECT_EQ(ReadFile("c-\xC3\xA9.txt"), "A");

  errno = 0;
  EXPECT_EQ(_wrename(u"a.log", u"d.txt"), -1);
  EXPECT_EQ(errno, ENOENT);
}

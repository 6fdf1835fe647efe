// The field dump and the hex dump, line for line as they reach the log file.
#include "app/configuration_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/log_lines.h"
#include "app/string_descriptors.h"
#include "platform/win32/threads.h"
#include "platform/win32/wtext.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/stdout_capture.h"

namespace {

// One expected record of the log file: a trace line as built, a user line behind its stamp.
struct Line {
  // True for a line that is stored behind the timestamp and thread stamp. False for a trace line
  // that is stored as built.
  bool user;
  std::u16string text;
};

// Each record gets "\r\n", then every LF gets a CR in front of it. A record therefore ends
// "\r\r\n", and a leading "\n" in the text becomes "\r\n".
std::string OnDisk(const std::vector<Line>& lines) {
  char stamp[64];
  // The stamp matches the fixture's FixedClock (2024-03-03 09:05:07.045) and the current thread's
  // id padded to six digits.
  std::snprintf(stamp, sizeof stamp, "[2024-03-03 09:05:07:045][%06u] ", GetCurrentThreadId());
  std::string out;
  for (const auto& line : lines) {
    if (line.user) out += stamp;
    for (char c : vxplat::ToUtf8(line.text + u"\r\n")) {
      if (c == '\n') out += '\r';
      out += c;
    }
  }
  return out;
}

Line T(std::u16string text) { return {false, std::move(text)}; }
Line U(std::u16string text) { return {true, std::move(text)}; }

// A filled record whose trace dump is kWriteFormOfDefault. Fields left zero show as 100 MHz, 4
// Channels and all-zero feature bits.
VX_CHIP_CONFIGURATION DefaultForm() {
  VX_CHIP_CONFIGURATION r{};
  r.VendorID = 0x2B1E;
  r.ProductID = 0x7E32;
  WriteStringDescriptors(r, u"Tavrel", u"Tavrel SuperSpeed-FIFO Bridge", u"000000000001");
  r.bInterval = 9;
  r.PowerAttributes = 0xE0;
  r.PowerConsumption = 96;
  r.FIFOMode = VX_MODE_SIGMA;
  r.MSIOControl = 0x00010800;
  return r;
}

// The 23 trace lines of the write form, in order. Read form inserts its detection lines before the
// last one.
const std::vector<Line> kWriteFormOfDefault = {
    T(u"\n\tDevice Descriptor"),
    T(u"\tVendorID                 : 0x2B1E"),
    T(u"\tProductID                : 0x7E32"),
    T(u"\n\tString Descriptor"),
    T(u"\tManufacturer             : Tavrel"),
    T(u"\tProduct Description      : Tavrel SuperSpeed-FIFO Bridge"),
    T(u"\tSerial Number            : 000000000001"),
    T(u"\n\tConfiguration Descriptor"),
    T(u"\tPowerAttributes          : 0xE0 (Self-powered | Remote wakeup)"),
    T(u"\tPowerConsumption         : 96"),
    T(u"\n\tDevice Specific"),
    T(u"\tFIFOClock                : 100 MHz"),
    T(u"\tFIFOMode                 : Sigma Mode"),
    T(u"\tChannelConfig            : 4 Channels"),
    T(u"\tMSIOControl              : 0x00010800"),
    T(u"\tGPIOControl              : 0x00000000"),
    T(u"\tOptionalFeatureSupport   : 0"),
    T(u"\t\tNotificationEnabled      : 0 0 0 0"),
    T(u"\t\tBatteryChargingEnabled   : 0"),
    T(u"\t\tDisableCancelOnUnderrun  : 0"),
    T(u"\t\tUnderrunDisabled         : 0 0 0 0"),
    T(u"\tBCGPIOPinConfig          : 0x00"),
    T(u"\bInterval                 : 0x09"),
};

class Dump : public ::testing::Test {
 protected:
  std::string LogFile() { return vxtest::ReadFile("VexorChipConfigurationProg.log"); }

  vxtest::ScratchDirectory dir;
  // SYSTEMTIME field order: year, month, day of week, day, hour, minute, second, milliseconds.
  vxtest::FixedClock clock{SYSTEMTIME{2024, 3, 0, 3, 9, 5, 7, 45}};
  CLogger logger{nullptr};
  // Declared after `logger`, so it is initialized after `logger` and swaps in a logger that
  // already exists. The destructor puts the previous logger back.
  CLogger* previous = std::exchange(g_pLogger, &logger);
  ~Dump() override { g_pLogger = previous; }
};

}  // namespace

TEST_F(Dump, WriteFormIsTwentyThreeTraceLines) {
  LogConfigurationFields(DefaultForm(), FALSE);
  EXPECT_EQ(LogFile(), OnDisk(kWriteFormOfDefault));
}

TEST_F(Dump, ReadFormAddsTheStatusWithGpioLevelsWhenGpioInputIsUsed) {
  auto r = DefaultForm();
  // The expected lines below show this combination as the raw value 0xB8 and then decoded.
  r.FlashEEPROMDetection = GPIOInputUsed | GPIO1High | CustomConfigUsed | CustomConfigChecksumInvalid;
  std::string console;
  {
    vxtest::StdoutCapture capture;
    LogConfigurationFields(r, TRUE);
    console = capture.Text();
  }
  // All write-form lines but bInterval come first, then the read-form lines, then bInterval last.
  std::vector<Line> expected(kWriteFormOfDefault.begin(), kWriteFormOfDefault.end() - 1);
  for (const auto& line : std::vector<Line>{
           T(u"\tFlashEEPROMDetection     : 0xB8"),
           T(u"\t\tCustom Config Validity : Valid"),
           T(u"\t\tCustom Config Checksum : Invalid"),
           T(u"\t\tGPIO Input             : Used"),
           T(u"\t\tConfig Used            : CUSTOM"),
           T(u"\t\tGPIO Input             : Used"),
           T(u"\t\tGPIO 0                 : Low"),
           T(u"\t\tGPIO 1                 : High"),
           U(u"DESCRIPTION:"),
           U(u"Custom Config Validity\t: Valid"),
           U(u"Custom Config Checksum\t: Invalid"),
           U(u"GPIO Input\t\t: Used"),
           U(u"GPIO 0\t\t\t: Low"),
           U(u"GPIO 1\t\t\t: High"),
           U(u"Config Used\t\t: CUSTOM"),
           U(u""),
       })
    expected.push_back(line);
  expected.push_back(kWriteFormOfDefault.back());
  EXPECT_EQ(LogFile(), OnDisk(expected));
  // Trace lines reach the console too, user lines do not.
  EXPECT_NE(console.find("\t\tGPIO 1                 : High\r\n"), std::string::npos);
  EXPECT_EQ(console.find("DESCRIPTION:"), std::string::npos);
}

TEST_F(Dump, AllZeroRecordInReadForm) {
  LogConfigurationFields(VX_CHIP_CONFIGURATION{}, TRUE);
  const std::string file = LogFile();
  // The all-zero record still gives 100 MHz, Kappa Mode, DEFAULT and bInterval 0x09. GPIO levels
  // are not shown because GPIO input is not used.
  for (const char* line : {"\tManufacturer             : \r\r\n", "\tSerial Number            : \r\r\n",
                           "\tPowerAttributes          : 0x00 (Bus-powered | )\r\r\n",
                           "\tFIFOClock                : 100 MHz\r\r\n", "\tFIFOMode                 : Kappa Mode\r\r\n",
                           "\tFlashEEPROMDetection     : 0x00\r\r\n", "\t\tGPIO Input             : Ignore\r\r\n",
                           "\t\tConfig Used            : DEFAULT\r\r\n", "\bInterval                 : 0x09\r\r\n"})
    EXPECT_NE(file.find(line), std::string::npos) << line;
  EXPECT_EQ(file.find("GPIO 0"), std::string::npos);
  // 28 trace lines and 6 user lines.
  std::size_t records = 0, stamped = 0;
  // Each record ends in "\r\r\n" and each stamp holds one "][", so these counts give records and
  // user lines. That is 23 write-form lines plus 5 detection lines, and 6 user lines.
  for (std::size_t at = 0; (at = file.find("\r\r\n", at)) != std::string::npos; at += 3) ++records;
  for (std::size_t at = 0; (at = file.find("][", at)) != std::string::npos; ++at) ++stamped;
  EXPECT_EQ(records, 34u);
  EXPECT_EQ(stamped, 6u);
}

TEST_F(Dump, ValuesOutsideTheirRangesAndFeatureBits) {
  auto r = DefaultForm();
  r.FIFOClock = 2;
  r.FIFOMode = 255;
  r.ChannelConfig = 5;
  // 0x03C3 is printed in decimal as 963, followed by its decoded bits.
  r.OptionalFeatureSupport = 0x03C3;
  r.PowerAttributes = 0x80;
  r.FlashEEPROMDetection = GPIO0High | GPIO1High;  // levels without GPIO input: not shown
  LogConfigurationFields(r, TRUE);
  const std::string file = LogFile();
  for (const char* line :
       {"\tFIFOClock                : INVALID\r", "\tFIFOMode                 : INVALID\r",
        "\tChannelConfig            : INVALID\r", "\tOptionalFeatureSupport   : 963\r",
        "\t\tNotificationEnabled      : 0 0 0 0\r", "\t\tBatteryChargingEnabled   : 1\r",
        "\t\tDisableCancelOnUnderrun  : 1\r", "\t\tUnderrunDisabled         : 1 1 1 1\r",
        "\tPowerAttributes          : 0x80 (Bus-powered | )\r"})
    EXPECT_NE(file.find(line), std::string::npos) << line;
  EXPECT_EQ(file.find("GPIO 1"), std::string::npos);
}

TEST_F(Dump, DescriptorLengthsPastTheAreaAreCut) {
  VX_CHIP_CONFIGURATION r{};
  // Every byte is 0xFF except the string area, which is filled with 'a' and has a first length
  // byte of 200, larger than the area.
  std::memset(&r, 0xFF, sizeof r);
  std::memset(r.StringDescriptors, 'a', sizeof r.StringDescriptors);
  r.StringDescriptors[0] = 200;
  LogConfigurationFields(r, FALSE);
  // Two 'a' bytes read as one UTF-16 unit give U+6161. The manufacturer is cut to the 63 such
  // units the area holds, and nothing is left for the product description.
  const std::string unit = vxplat::ToUtf8(u"\u6161");
  std::string text;
  for (int i = 0; i < 63; ++i) text += unit;
  EXPECT_NE(LogFile().find("\tManufacturer             : " + text + "\r\r\n"), std::string::npos);
  EXPECT_NE(LogFile().find("\tProduct Description      : \r\r\n"), std::string::npos);
}

TEST_F(Dump, HexDumpIsTenLinesOfUpperCasePairs) {
  auto r = DefaultForm();
  r.PowerConsumption = 200;
  r.OptionalFeatureSupport = 0;
  LogConfigurationHex(r);
  const std::string file = LogFile();
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = file.find("\r\r\n", at)) != std::string::npos; at += 3) ++lines;
  // 152 bytes: nine full lines of 16 and a last line of 8 at offset 0x90.
  EXPECT_EQ(lines, 10u);
  // Groups are byte pairs in memory order, so VendorID 0x2B1E shows as "1E2B". PowerConsumption
  // 200 shows as C8 in the 0x80 line.
  EXPECT_NE(file.find("] 0000: 1E2B 327E 0E03 5400 6100 7600 7200 6500\r\r\n"), std::string::npos);
  EXPECT_NE(file.find("] 0080: 0000 0000 09E0 C800 0000 0100 0000 0000\r\r\n"), std::string::npos);
  EXPECT_NE(file.find("] 0090: 0008 0100 0000 0000\r\r\n"), std::string::npos);
}

TEST(DumpWithoutLogger, WritesNothing) {
  vxtest::ScratchDirectory dir;
  CLogger* previous = std::exchange(g_pLogger, nullptr);
  LogConfigurationFields(VX_CHIP_CONFIGURATION{}, TRUE);
  LogConfigurationHex(VX_CHIP_CONFIGURATION{});
  g_pLogger = previous;
  // With no logger neither dump creates the log file. g_pLogger is restored before the check so a
  // failure does not leave it null.
  EXPECT_FALSE(vxtest::FileExists("VexorChipConfigurationProg.log"));
}

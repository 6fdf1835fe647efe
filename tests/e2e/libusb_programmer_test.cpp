// The programmer's device connection, one-device check and record dump over the libusb host, with
// chips on a umockdev bus that the user may not open, that a kernel driver holds, or whose texts
// hold control characters: what the log and the console then say; and the dialog closed while the
// scan waits for a device that never answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/device_communication.h"
#include "app/orvandel_dlg.h"
#include "logging/logger.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/usb/chip/chip_record.h"
#include "platform/usb/libusb_host.h"
#include "tests/app/log_records.h"
#include "tests/e2e/vx_over_libusb.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/stdout_capture.h"

namespace {

using Lines = std::vector<std::string>;

class ProgrammerOverLibusb : public VxOverLibusb {
 protected:
  ProgrammerOverLibusb() { g_pLogger = new CLogger(nullptr); }
  ~ProgrammerOverLibusb() override {
    delete g_pLogger;
    g_pLogger = nullptr;
  }

  static Lines Logged() { return vxtest::Lines(vxtest::ParseLog(vxtest::ReadFile("VexorChipConfigurationProg.log"))); }

  vxtest::ScratchDirectory directory_;
};

// The check and the dump are members of the dialog that read nothing of it: they run on a dialog
// never shown.
class CheckOnly : public COrvandelDlg {
 public:
  using COrvandelDlg::CheckSingleDevice;
  using COrvandelDlg::LogConfiguration;
};

TEST_F(ProgrammerOverLibusb, ChipTheUserMayNotOpenPassesTheCheckAndFailsTheOpenWithItsLines) {
  unsigned devnum = 0;
  auto& chip = Plug(1, {}, {}, &devnum);
  bus_->DenyAccess(devnum);
  StartHost();
  CheckOnly dialog;
  EXPECT_TRUE(dialog.CheckSingleDevice());  // one device is listed, so the operation goes on
  VX_CHIP_CONFIGURATION record{};
  {
    CDeviceCommunication device;
    EXPECT_EQ(device.Open(), CDeviceCommunication::kNotOpened);
    EXPECT_EQ(device.GetFirmwareVersion(), 0u);
    EXPECT_EQ(device.Read(&record), CDeviceCommunication::kNoDevice);
    device.Close();
  }
  EXPECT_EQ(Logged(), (Lines{"T \tCDeviceCommunication::Open FAILED! VX_Open",
                             "T \tCDeviceCommunication::GetFirmwareVersion FAILED! Invalid handle",
                             "T \tCDeviceCommunication::Read FAILED! Invalid handle"}));
  EXPECT_TRUE(chip.Requests().empty()) << "nothing reached the chip";
}

TEST_F(ProgrammerOverLibusb, SeveralChipsAreListedWithTheMarksTheScanFound) {
  unsigned denied = 0;
  Plug(1, {.serial = u"A1"}, {}, &denied);
  Plug(2, {.serial = u"B2"});
  bus_->DenyAccess(denied);
  StartHost();
  CheckOnly dialog;
  EXPECT_FALSE(dialog.CheckSingleDevice());
  const Lines logged = Logged();
  ASSERT_EQ(logged.size(), 12u) << ::testing::PrintToString(logged);
  // libusb lists the two in no set order; each entry is four lines after the heading.
  const Lines deniedEntry = {"U \tFlags: 0x5 [USB 3]\n\tType: 0 \n\tID: 0x2B1E7E32\n\tvxHandle: 0xffffffff ",
                             "U \tDescription: ", "U \tSerialNumber: "};
  const Lines readEntry = {"U \tFlags: 0x4 [USB 3]\n\tType: 2 [Vexor]\n\tID: 0x2B1E7E32\n\tvxHandle: 0xffffffff ",
                           "U \tDescription: Tavrel SuperSpeed-FIFO Bridge", "U \tSerialNumber: B2"};
  const Lines first(logged.begin() + 2, logged.begin() + 5);
  const Lines second(logged.begin() + 6, logged.begin() + 9);
  EXPECT_TRUE((first == deniedEntry && second == readEntry) || (first == readEntry && second == deniedEntry))
      << ::testing::PrintToString(logged);
  EXPECT_EQ(logged[0], "U List of Connected Devices!\n");
  EXPECT_EQ(logged[1], "U Device[0]");
  EXPECT_EQ(logged[5], "U Device[1]");
  EXPECT_EQ(Lines(logged.begin() + 9, logged.end()),
            (Lines{"U ", "U More than one device is connected to the machine!",
                   "U Please ensure only one device is connected!\n"}));
}

// Texts a chip can answer with: escape sequences that set the terminal's clipboard (OSC 52) or
// clear its screen, a CR LF that would start a record of its own, a bell, a tab, a C1 control;
// around them printable text that must stay as it is, backslash and percent sign included.
constexpr char16_t kManufacturer[] = u"Ta\x1b]52;c;SGk=\x07vrel";
constexpr char16_t kProduct[] = u"Bridge\x1b[2J\r\nFORGED \\n 100%";
constexpr char16_t kSerial[] = u"S\tN\u009b1";

vxchip::Record RecordWithTexts(const char16_t* manufacturer, const char16_t* product, const char16_t* serial) {
  vxchip::Record record = vxchip::MakeFactoryRecord(0x2B1E, 0x7E32, u"1");
  EXPECT_TRUE(vxchip::PutStringDescriptors(record, manufacturer, product, serial));
  return record;
}

// No control character but those of the formats: the line ends, the tabs, and the backspace that
// the dump's "\bInterval" line begins with. 0xC2 leads the UTF-8 of U+0080 to U+00BF (C1 among them).
bool OnlyTheFormatsControls(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    const bool ofTheFormats = c == '\r' || c == '\n' || c == '\t' || c == '\b';
    return (byte < 0x20 && !ofTheFormats) || byte == 0x7F || byte == 0xC2;
  });
}

TEST_F(ProgrammerOverLibusb, TextsOfARecordReachTheLogAndTheConsoleWithTheirControlsVisible) {
  Plug(1, {.stored = RecordWithTexts(kManufacturer, kProduct, kSerial)});
  StartHost();
  CheckOnly dialog;
  ASSERT_TRUE(dialog.CheckSingleDevice());
  VX_CHIP_CONFIGURATION record{};
  {
    CDeviceCommunication device;
    ASSERT_EQ(device.Open(), CDeviceCommunication::kOk);
    ASSERT_EQ(device.Read(&record), CDeviceCommunication::kOk);
  }
  std::string console;
  {
    vxtest::StdoutCapture out;
    dialog.LogConfiguration(&record, TRUE);
    console = out.Text();
  }
  const Lines expected = {"\tManufacturer             : Ta\\u001B]52;c;SGk=\\u0007vrel",
                          "\tProduct Description      : Bridge\\u001B[2J\\r\\nFORGED \\n 100%",
                          "\tSerial Number            : S\\tN\\u009B1"};
  const Lines logged = Logged();
  for (const std::string& line : expected) {
    EXPECT_NE(std::find(logged.begin(), logged.end(), "T " + line), logged.end()) << line;
    EXPECT_NE(console.find(line + "\r\n"), std::string::npos) << line;
  }
  EXPECT_TRUE(OnlyTheFormatsControls(vxtest::ReadFile("VexorChipConfigurationProg.log")));
  EXPECT_TRUE(OnlyTheFormatsControls(console)) << console;
}

TEST_F(ProgrammerOverLibusb, StringDescriptorsInTheDeviceListReachTheLogWithTheirControlsVisible) {
  // The list holds narrow texts, so only controls below U+0100 come through it.
  Plug(1, {.stored = RecordWithTexts(u"Tavrel", kProduct, u"SN\x07\x1b[2J")});
  Plug(2, {.serial = u"B2"});
  StartHost();
  CheckOnly dialog;
  EXPECT_FALSE(dialog.CheckSingleDevice());
  const Lines logged = Logged();
  for (const std::string line : {"U \tDescription: Bridge\\u001B[2J\\r\\nFORGED \\n 100%",
                                 "U \tSerialNumber: SN\\u0007\\u001B[2J"}) {
    EXPECT_NE(std::find(logged.begin(), logged.end(), line), logged.end()) << ::testing::PrintToString(logged);
  }
  EXPECT_TRUE(OnlyTheFormatsControls(vxtest::ReadFile("VexorChipConfigurationProg.log")));
}

// VEXOR_USB_IDS naming a disk that its kernel driver holds: the scan leaves the disk out and
// untouched, so the one chip passes the check.
TEST_F(ProgrammerOverLibusb, DeviceHeldByAKernelDriverIsNoPartOfTheScan) {
  unsigned disk = 0;
  auto& diskFunction = Plug(1, {.vendorId = 0x1234, .productId = 0xABCD}, {{0, "usb-storage"}}, &disk);
  Plug(2);
  StartHost({{0x2B1E, 0x7E32}, {0x1234, 0xABCD}});
  CheckOnly dialog;
  EXPECT_TRUE(dialog.CheckSingleDevice());
  // Said once, though the check lists the devices twice; in the log file, where a user who started
  // the programmer from the desktop finds it.
  EXPECT_EQ(Logged(), Lines{"T USB device 1-1 (VID_1234&PID_ABCD) is not listed: the kernel driver usb-storage "
                            "holds its interface 1-1:1.0"});
  EXPECT_EQ(bus_->Opens(disk), 0u);
  EXPECT_TRUE(bus_->Events(disk).empty());
  EXPECT_TRUE(diskFunction.Requests().empty());
  EXPECT_EQ(bus_->KernelDriver(disk, 0), "usb-storage");
}

// A device that never answers holds each request of the scan for its 5 s time-out: 20 s for the
// scan of one such device. Closing the dialog during the scan ends it at once: the request in
// flight is cancelled and none begins after it, so the worker is done before a single time-out
// could have run out, and with it the program.
class DialogOverLibusb : public VxOverLibusb {
 protected:
  static void SetUpTestSuite() { vxui::testing::InitToolkit(); }
  ~DialogOverLibusb() override {
    delete g_pLogger;  // the dialog's; the program keeps it
    g_pLogger = nullptr;
  }

  vxtest::ScratchDirectory directory_;
};

TEST_F(DialogOverLibusb, ClosingTheDialogDuringTheScanOfASilentDeviceEndsItsWorkerAtOnce) {
  auto& chip = Plug(1);
  for (const auto& [type, request] : {std::pair<UCHAR, UCHAR>{0x80, 0x06}, {0xC0, 0x03}, {0xC0, 0xCF}, {0xC0, 0xF1}})
    chip.FailNext(type, request, vxtest::BusFault::Timeout(), 100);
  StartHost();
  COrvandelDlg dialog;
  vxui::testing::RunWhenShown(
      [&](HWND hwnd) {
        vxui::testing::Click(GetDlgItem(hwnd, IDC_READ_CONFIGURATION));
        // The user-interface thread serves the worker's window requests until its scan is on the bus.
        std::atomic<bool> scanning{false};
        std::thread watch([&] {
          chip.WaitForRequests(1);
          scanning = true;
          vxui::testing::Wake();
        });
        vxui::testing::ServeUntil([&] { return scanning.load(); });
        watch.join();
        vxui::testing::ClickCloseBox(hwnd);
      },
      vxui::testing::AfterBody::KeepRunning);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  const auto closed = std::chrono::steady_clock::now();
  dialog.WaitForWorkers();  // as the program does before it ends
  EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::milliseconds(vxusb::kDefaultControlTimeoutMs));
  EXPECT_EQ(chip.Requests().size(), 1u) << "a request began after the close";
}

}  // namespace

// The programmer's device connection and one-device check over the libusb host, with a chip on a
// umockdev bus that the user may not open: what the log then says; and the dialog closed while the
// scan waits for a device that never answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/device_communication.h"
#include "app/orvandel_dlg.h"
#include "logging/logger.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/usb/libusb_host.h"
#include "tests/app/log_records.h"
#include "tests/e2e/vx_over_libusb.h"
#include "tests/support/scratch_directory.h"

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

// The check is a member of the dialog that reads nothing of it: it runs on a dialog never shown.
class CheckOnly : public COrvandelDlg {
 public:
  using COrvandelDlg::CheckSingleDevice;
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

// The programmer's device connection and one-device check over the libusb host, with chips on a
// umockdev bus that the user may not open or that a kernel driver holds: what the log then says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/device_communication.h"
#include "app/orvandel_dlg.h"
#include "logging/logger.h"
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

// VEXOR_USB_IDS naming a disk that its kernel driver holds: the scan leaves the disk out and
// untouched, so the one chip passes the check.
TEST_F(ProgrammerOverLibusb, DeviceHeldByAKernelDriverIsNoPartOfTheScan) {
  unsigned disk = 0;
  auto& diskFunction = Plug(1, {.vendorId = 0x1234, .productId = 0xABCD}, {{0, "usb-storage"}}, &disk);
  Plug(2);
  StartHost({{0x2B1E, 0x7E32}, {0x1234, 0xABCD}});
  CheckOnly dialog;
  EXPECT_TRUE(dialog.CheckSingleDevice());
  EXPECT_EQ(Logged(), Lines{});
  EXPECT_EQ(bus_->Opens(disk), 0u);
  EXPECT_TRUE(bus_->Events(disk).empty());
  EXPECT_TRUE(diskFunction.Requests().empty());
  EXPECT_EQ(bus_->KernelDriver(disk, 0), "usb-storage");
}

}  // namespace

// The device connection of one operation and the one-device check, against the simulated bus,
// with a logger writing to a scratch directory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/device_communication.h"
#include "app/orvandel_dlg.h"
#include "logging/logger.h"
#include "platform/usb/chip/chip_record.h"
#include "tests/app/log_records.h"
#include "tests/library/library_fixture.h"
#include "tests/support/scratch_directory.h"

namespace {

using vxusb::Failure;
using vxusb::Step;
using Lines = std::vector<std::string>;

// Each test gets its own global logger, created before the test body and deleted after it. The log
// file is emptied before each case, so `Logged` returns only what that case's requests wrote.
class DeviceConnection : public LibraryTest {
 protected:
  // Set before any request runs, so that the code under test finds a logger to write its trace
  // lines through.
  DeviceConnection() { g_pLogger = new CLogger(nullptr); }
  // Deleting the logger and then nulling the global keeps the next fixture from finding a pointer
  // to a deleted logger.
  ~DeviceConnection() override {
    delete g_pLogger;
    g_pLogger = nullptr;
  }

  // Every line logged so far, as "T text" / "U text".
  static Lines Logged() { return vxtest::Lines(vxtest::ParseLog(vxtest::ReadFile("VexorChipConfigurationProg.log"))); }

  vxtest::ScratchDirectory directory_;
};

// A record that the library refuses before sending: a comma in the manufacturer.
VX_CHIP_CONFIGURATION RefusedRecord() {
  // Starts from the factory record for the maker's vendor, the 32-bit product and serial "1", then
  // replaces its strings. `PutStringDescriptors` accepts the comma, so the refusal can come only
  // from the library when the record is written.
  vxchip::Record record = vxchip::MakeFactoryRecord(vxusb::kMakerVendorId, vxusb::kVexor32ProductId, u"1");
  EXPECT_TRUE(vxchip::PutStringDescriptors(record, u"Tav,rel", u"Bridge", u"1"));
  return ToConfiguration(record);
}

// Two passes: in one the host has no chip, in the other the chip is listed but cannot be opened.
// In both, `Open` reports `kNotOpened`, every later request reports a missing device or 0, and
// each call writes exactly one trace line.
TEST_F(DeviceConnection, WithoutADeviceEachRequestReportsTheMissingHandleAndNothingReachesAChip) {
  for (bool chipPresent : {false, true}) {
    SCOPED_TRACE(chipPresent ? "its device file cannot be opened" : "no chip");
    // Each pass starts from an empty host and an empty log file, so the five expected lines come
    // from this pass alone.
    host_.Reset();
    vxtest::WriteFile("VexorChipConfigurationProg.log", "");
    vxusb::SimulatedChip* chip = nullptr;
    if (chipPresent) {
      chip = &host_.AddChip();
      // Every attempt to open this chip's device file fails, so the refresh still lists the chip
      // but `Open` never gets a handle.
      chip->FailAlways(Step::DeviceFile, Failure::Error());
    }
    // The refresh succeeds in both passes; only the open fails.
    ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
    // A well-formed record, so that `Write` is shown to be refused for a real record as well as
    // for null.
    VX_CHIP_CONFIGURATION record = ToConfiguration(vxchip::MakeFactoryRecord(0x2B1E, 0x7E32, u"1"));
    {
      // The device lives in its own block, so its destructor has run before the chip's transfers
      // are checked.
      CDeviceCommunication device;
      EXPECT_EQ(device.Open(), CDeviceCommunication::kNotOpened);
      EXPECT_EQ(device.GetFirmwareVersion(), 0u);
      EXPECT_EQ(device.Read(&record), CDeviceCommunication::kNoDevice);
      EXPECT_EQ(device.Write(&record), CDeviceCommunication::kNoDevice);
      // A null record, which with an open device is the erase request, is refused in the same way
      // when there is no handle.
      EXPECT_EQ(device.Write(nullptr), CDeviceCommunication::kNoDevice);
      device.Close();
    }
    // Only when a chip exists can the test show that none of the refused requests produced a
    // transfer.
    if (chip) {
      EXPECT_TRUE(chip->Transfers().empty());
    }
    // `Open` names the failing library call, `VX_Open`. The four later requests each report an
    // invalid handle instead, and `Close` adds no line.
    EXPECT_EQ(Logged(), (Lines{"T \tCDeviceCommunication::Open FAILED! VX_Open",
                               "T \tCDeviceCommunication::GetFirmwareVersion FAILED! Invalid handle",
                               "T \tCDeviceCommunication::Read FAILED! Invalid handle",
                               "T \tCDeviceCommunication::Write FAILED! Invalid handle",
                               "T \tCDeviceCommunication::Write FAILED! Invalid handle"}));
  }
}

// Identifiers other than the two known products are logged as a warning by `Open`, and the device
// still opens, reports its version and reads normally.
TEST_F(DeviceConnection, IdentifiersOutsideTheFamilyGetAWarningAndTheDeviceIsUsedAllTheSame) {
  struct Case {
    USHORT vid;
    USHORT pid;
    const char* warning;  // null: none
  };
  // Vendor 0x2B1E with product 0x7E16 or 0x7E32 gets no line. Any other product (0x7E33) or vendor
  // (0x04B4) gets one warning, which prints both numbers as lower-case hex padded to four digits:
  // 0x00AB shows as 0x00ab.
  const Case cases[] = {
      {0x2B1E, 0x7E16, nullptr},
      {0x2B1E, 0x7E32, nullptr},
      {0x2B1E, 0x7E33, "T \tCDeviceCommunication::Open WARNING! VX_GetVIDPID VID=0x2b1e PID=0x7e33"},
      {0x04B4, 0x7E32, "T \tCDeviceCommunication::Open WARNING! VX_GetVIDPID VID=0x04b4 PID=0x7e32"},
      {0x0001, 0x00AB, "T \tCDeviceCommunication::Open WARNING! VX_GetVIDPID VID=0x0001 PID=0x00ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pid);
    host_.Reset();
    vxtest::WriteFile("VexorChipConfigurationProg.log", "");
    auto& chip = host_.AddChip({.vendorId = c.vid, .productId = c.pid});
    ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
    VX_CHIP_CONFIGURATION record{};
    {
      CDeviceCommunication device;
      EXPECT_EQ(device.Open(), CDeviceCommunication::kOk);
      // The version is read even from a chip whose identifiers drew the warning.
      EXPECT_EQ(device.GetFirmwareVersion(), 0x0105u);
      EXPECT_EQ(device.Read(&record), CDeviceCommunication::kOk);
      // Reading after opening still holds a single device file open; `Read` does not open another.
      EXPECT_EQ(chip.OpenFiles(), 1);
      device.Close();
    }
    // The record read from the chip is compared byte for byte with what the chip answers for its
    // configuration.
    EXPECT_EQ(BytesOf(record), BytesOf(chip.ConfigurationAnswer()));
    EXPECT_EQ(Logged(), c.warning ? Lines{c.warning} : Lines{});  // success writes nothing
  }
}

// A request that fails on an open device writes one trace line: the method, the library call that
// failed and the status in brackets. In the cases shown, a timeout gives [0x13], a stall gives
// [0x20] and a record the library refuses gives [0x6].
TEST_F(DeviceConnection, AFailedRequestNamesTheMethodTheCallAndTheStatus) {
  struct Case {
    const char* name;
    std::function<void(vxusb::SimulatedChip&)> fail;
    std::function<LONG(CDeviceCommunication&)> request;
    LONG result;
    const char* line;
  };
  // The version request returns its DWORD cast to `LONG` so that every case fits one signature; 0
  // is its failure value. The refused-record case arms nothing, because the library rejects that
  // record before any transfer.
  const Case cases[] = {
      {"version", [](auto& chip) { chip.FailNext(Step::FirmwareVersion, Failure::Timeout()); },
       [](auto& device) { return static_cast<LONG>(device.GetFirmwareVersion()); }, 0,
       "T \tCDeviceCommunication::GetFirmwareVersion FAILED! VX_GetFirmwareVersion [0x13]"},
      {"read", [](auto& chip) { chip.FailNext(Step::ConfigurationGet, Failure::Timeout(), 1, 1); },
       [](auto& device) {
         VX_CHIP_CONFIGURATION record{};
         return device.Read(&record);
       },
       CDeviceCommunication::kReadFailed, "T \tCDeviceCommunication::Read FAILED! VX_GetChipConfiguration [0x13]"},
      {"write", [](auto& chip) { chip.FailNext(Step::ConfigurationSet, Failure::Timeout()); },
       [](auto& device) {
         VX_CHIP_CONFIGURATION record = ToConfiguration(vxchip::MakeFactoryRecord(0x2B1E, 0x7E32, u"1"));
         return device.Write(&record);
       },
       CDeviceCommunication::kWriteFailed, "T \tCDeviceCommunication::Write FAILED! VX_SetChipConfiguration [0x13]"},
      {"erase", [](auto& chip) { chip.FailNext(Step::ConfigurationErase, Failure::Stall()); },
       [](auto& device) { return device.Write(nullptr); }, CDeviceCommunication::kWriteFailed,
       "T \tCDeviceCommunication::Write FAILED! VX_SetChipConfiguration [0x20]"},
      {"refused record", [](auto&) {},
       [](auto& device) {
         VX_CHIP_CONFIGURATION record = RefusedRecord();
         return device.Write(&record);
       },
       CDeviceCommunication::kWriteFailed, "T \tCDeviceCommunication::Write FAILED! VX_SetChipConfiguration [0x6]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Reset();
    vxtest::WriteFile("VexorChipConfigurationProg.log", "");
    auto& chip = host_.AddChip();
    ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
    // The failure is armed before `Open`, and it targets only the later configuration or version
    // step, so the open itself succeeds.
    c.fail(chip);
    CDeviceCommunication device;
    ASSERT_EQ(device.Open(), CDeviceCommunication::kOk);
    // The records are cleared after `Open`, so the only transfers left on the chip are those of
    // the request under test.
    chip.ClearRecords();
    EXPECT_EQ(c.request(device), c.result);
    device.Close();
    EXPECT_EQ(Logged(), Lines{c.line});
    // No failing request leaves a stored configuration on the chip, including the erase.
    EXPECT_FALSE(chip.StoredConfiguration().has_value());
  }
  // The refused record never reached the bus.
  EXPECT_TRUE(host_.Chip(host_.ChipCount() - 1).Transfers().empty());
}

// `Close` releases the device file and the interface claims and clears the list entry's handle; a
// second `Close` does nothing. A device that is never closed is released by its destructor.
TEST_F(DeviceConnection, CloseGivesTheDeviceBackOnceAndTheDestructorGivesBackWhatIsStillHeld) {
  auto& chip = host_.AddChip();
  ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
  {
    CDeviceCommunication device;
    ASSERT_EQ(device.Open(), CDeviceCommunication::kOk);
    EXPECT_EQ(chip.OpenFiles(), 1);
    // While the device is open, the library's list entry holds its handle.
    EXPECT_NE(Entry(0).vxHandle, VX_NO_HANDLE);
    device.Close();
    EXPECT_EQ(chip.OpenFiles(), 0);
    EXPECT_EQ(Entry(0).vxHandle, VX_NO_HANDLE);
    device.Close();  // a second close, and then the destructor, find nothing to give back
  }
  {
    CDeviceCommunication device;
    ASSERT_EQ(device.Open(), CDeviceCommunication::kOk);
    // An open device holds two claimed interfaces on the chip.
    EXPECT_EQ(chip.ClaimedInterfaces(), 2);
  }
  // After the destructor of the second device, nothing is held, even though `Close` was never
  // called on it.
  EXPECT_EQ(chip.OpenFiles(), 0);
  EXPECT_EQ(chip.ClaimedInterfaces(), 0);
  EXPECT_EQ(Entry(0).vxHandle, VX_NO_HANDLE);
}

// The check is a member of the dialog that reads nothing of it: it runs on a dialog never shown.
class CheckOnly : public COrvandelDlg {
 public:
  using COrvandelDlg::CheckSingleDevice;
};

using DeviceCheck = DeviceConnection;

// The two user lines of the no-device notice; the second carries its own trailing newline.
const Lines kNoDevice = {"U No device is connected to the machine!", "U Please connect a device!\n"};
const Lines kSeveral = {"U More than one device is connected to the machine!",
                        "U Please ensure only one device is connected!\n"};

// A failed first refresh counts as no device, even with two chips present. It gives the same
// notice as an empty host, while exactly one device returns TRUE and writes nothing.
TEST_F(DeviceCheck, NoDeviceOrAFailedFirstRefreshGivesTheNoDeviceNoticeAndOneDeviceGivesNoLine) {
  struct Case {
    const char* name;
    int chips;
    bool failListing;
    BOOL result;
  };
  const Case cases[] = {
      {"no device", 0, false, FALSE},
      {"the refresh fails", 1, true, FALSE},
      {"the refresh fails with two devices", 2, true, FALSE},
      {"one device", 1, false, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Reset();
    vxtest::WriteFile("VexorChipConfigurationProg.log", "");
    for (int i = 0; i < c.chips; ++i) host_.AddChip();
    // The listing fails, so the refresh inside the check fails too.
    if (c.failListing) host_.FailListing(CR_FAILURE);
    // The dialog is built but never shown; the check is called directly.
    CheckOnly dialog;
    EXPECT_EQ(dialog.CheckSingleDevice(), c.result);
    EXPECT_EQ(Logged(), c.result ? Lines{} : kNoDevice);
  }
}

// The four lines of one device entry.
Lines DeviceEntry(int index, const std::string& flags, const std::string& type, const std::string& id,
            const std::string& description, const std::string& serial) {
  // The four user lines of one list entry. The second line joins flags, type, ID and handle with
  // "\n\t" into a single log entry, and the handle is printed as 0xffffffff for every entry these
  // tests list.
  return {"U Device[" + std::to_string(index) + "]",
          "U \tFlags: " + flags + "\n\tType: " + type + "\n\tID: " + id + "\n\tvxHandle: 0xffffffff ",
          "U \tDescription: " + description, "U \tSerialNumber: " + serial};
}

// Joins the parts in the order given, keeping every line; an empty part adds nothing.
Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// With four devices, each is listed in list order, then a blank user line, then the
// several-devices notice. The flag values and tags come from the chip's bcdUSB and from whether
// its device file opened. 0x0210 gives "0x2 [USB 2]" and a default chip gives "0x4 [USB 3]". The
// same default chip when it cannot be opened gives "0x5 [USB 3]", and bcdUSB 0x0110 when it cannot
// be opened gives "0x1 [OPENED]".
TEST_F(DeviceCheck, SeveralDevicesAreListedInListOrderWithTheirTagsBeforeTheNotice) {
  vxchip::Record accented = vxchip::MakeFactoryRecord(0x2B1E, 0x7E16, u"A1");
  ASSERT_TRUE(vxchip::PutStringDescriptors(accented, u"Tavrel", u"Caf\u00e9 \u00ff", u"A1"));
  // This chip's factory configuration carries the accented product string, which the list shows as
  // its description.
  host_.AddChip({.family = vxchip::Family::Vexor16, .bcdUSB = 0x0210, .serial = u"A1", .factoryConfiguration = accented});
  // Foreign identifiers still appear in the ID as vendor then product in upper-case hex: 0x1234
  // and 0x5678 give 0x12345678.
  host_.AddChip({.vendorId = 0x1234, .productId = 0x5678, .serial = u"B2"});
  auto& third = host_.AddChip({.serial = u"C3"});
  third.FailAlways(Step::DeviceFile, Failure::Error());  // the scan cannot open it: no strings, no family
  auto& fourth = host_.AddChip({.bcdUSB = 0x0110, .serial = u"D4"});
  fourth.FailAlways(Step::DeviceFile, Failure::Error());

  CheckOnly dialog;
  EXPECT_FALSE(dialog.CheckSingleDevice());
  // Bytes 0xE9 and 0xFF widen to U+FFE9 and U+FFFF.
  EXPECT_EQ(Logged(), Concat({{"U List of Connected Devices!\n"},
                              DeviceEntry(0, "0x2 [USB 2]", "1 [Vexor]", "0x2B1E7E16", "Caf\xEF\xBF\xA9 \xEF\xBF\xBF", "A1"),
                              DeviceEntry(1, "0x4 [USB 3]", "2 [Vexor]", "0x12345678", "Tavrel SuperSpeed-FIFO Bridge", "B2"),
                              DeviceEntry(2, "0x5 [USB 3]", "0 ", "0x2B1E7E32", "", ""),
                              DeviceEntry(3, "0x1 [OPENED]", "0 ", "0x2B1E7E32", "", ""),
                              {"U "},
                              kSeveral}));
}

// The check refreshes twice. The notice follows the first count, which is two here, while the list
// shows only as many entries as the smaller of the two counts. Counts 2 then 1 list one entry, 2
// then 3 list two, and 2 then 0, or a failed second refresh, list none.
TEST_F(DeviceCheck, WhatChangesBetweenTheTwoRefreshesShowsOnlyAsFarAsBothCountsReach) {
  struct Case {
    const char* name;
    std::function<void(vxusb::SimulatedHost&)> between;  // after the first refresh has listed its paths
    Lines list;
  };
  // Chips added without options get serials in the order they were added, so the first chip is
  // ...0001 and the second is ...0002.
  const Lines first = DeviceEntry(0, "0x4 [USB 3]", "2 [Vexor]", "0x2B1E7E32", "Tavrel SuperSpeed-FIFO Bridge", "000000000001");
  const Lines second = DeviceEntry(1, "0x4 [USB 3]", "2 [Vexor]", "0x2B1E7E32", "Tavrel SuperSpeed-FIFO Bridge", "000000000002");
  const Case cases[] = {
      {"the second refresh fails", [](auto& host) { host.FailListing(CR_FAILURE); }, {}},
      {"one went", [](auto& host) { host.Chip(1).Unplug(); }, Concat({{"U List of Connected Devices!\n"}, first, {"U "}})},
      {"all went", [](auto& host) { host.Chip(0).Unplug(), host.Chip(1).Unplug(); }, {}},
      {"one came", [](auto& host) { host.AddChip(); },
       Concat({{"U List of Connected Devices!\n"}, first, second, {"U "}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Reset();
    // Each pass starts from an empty library device list as well as an empty host.
    ResetDeviceListForTests();
    vxtest::WriteFile("VexorChipConfigurationProg.log", "");
    host_.AddChip();
    host_.AddChip();
    // Listings: the first refresh asks for the size, then for the paths; the change comes once
    // the second refresh has asked for its size (a chip that comes is plugged in before that, so
    // that the size covers it).
    const bool arrives = std::string(c.name) == "one came";
    // Each callback arms the next, so every level waits for one more listing. The chip that comes
    // is added one level earlier than the other changes, and the lambdas capture `c` and `arrives`
    // by reference, so they must all run within this pass.
    host_.OnNextListing([&] {
      host_.OnNextListing([&] {
        if (arrives) {
          // Returning here arms no further listing for the arriving chip.
          c.between(host_);
          return;
        }
        host_.OnNextListing([&] { c.between(host_); });
      });
    });
    CheckOnly dialog;
    EXPECT_FALSE(dialog.CheckSingleDevice());
    // The several-devices notice follows in every case, because the first refresh always counted
    // two.
    EXPECT_EQ(Logged(), Concat({c.list, kSeveral}));
  }
}

}  // namespace

// Read, Write and Erase in the whole dialog on the offscreen platform, against the simulated bus,
// with a clock that records every pause instead of waiting: the lines each operation logs, what
// reaches the chip, the buttons, overlapping clicks, the dialog closing during an operation, and
// standard output that is gone or full.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/orvandel_dlg.h"
#include "library/device_list_internal.h"
#include "logging/logger.h"
#include "platform/process/run_end.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/usb/chip/chip_record.h"
#include "platform/usb/simulated_host.h"
#include "platform/win32/clock.h"
#include "platform/win32/threads.h"
#include "platform/win32/wtext.h"
#include "tests/app/log_records.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/stdout_pipe.h"

namespace {

using vxui::testing::kNotEnded;
using vxusb::Failure;
using vxusb::Step;
using Lines = std::vector<std::string>;

constexpr int kOperationButtons[] = {IDC_WRITE_CONFIGURATION, IDC_READ_CONFIGURATION, IDC_ERASE_CONFIGURATION};

// Records each pause and returns at once (unless `onPause` does something else); the time is
// pinned to 7 March 2026, 09:05:04.012.
class ScriptedClock final : public vxplat::Clock {
 public:
  void Sleep(DWORD ms) override {
    int index = 0;
    {
      std::lock_guard lock(m_mutex);
      index = static_cast<int>(m_pauses.size());
      m_pauses.push_back(ms);
    }
    if (onPause) onPause(index, ms);
  }
  SYSTEMTIME LocalTime() override { return SYSTEMTIME{2026, 3, 6, 7, 9, 5, 4, 12}; }
  std::vector<DWORD> Pauses() const {
    std::lock_guard lock(m_mutex);
    return m_pauses;
  }
  void Forget() {
    std::lock_guard lock(m_mutex);
    m_pauses.clear();
  }

  std::function<void(int index, DWORD ms)> onPause;  // on the pausing thread; set before the dialog runs

 private:
  mutable std::mutex m_mutex;
  std::vector<DWORD> m_pauses;  // guarded by m_mutex
};

// Holds the worker in the clock's first pause until Release(), while the user-interface thread
// serves the dialog.
class FirstPauseHold {
 public:
  explicit FirstPauseHold(ScriptedClock& clock) {
    clock.onPause = [this](int index, DWORD) {
      if (index != 0) return;
      std::unique_lock lock(m_mutex);
      m_held = true;
      vxui::testing::Wake();
      m_changed.wait(lock, [this] { return m_released; });
    };
  }
  // On the user-interface thread: serves until the worker is held.
  void ServeUntilHeld() {
    vxui::testing::ServeUntil([this] {
      std::lock_guard lock(m_mutex);
      return m_held;
    });
  }
  void Release() {
    {
      std::lock_guard lock(m_mutex);
      m_released = true;
    }
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;      // guarded by m_mutex
  bool m_released = false;  // guarded by m_mutex
};

class PeekDialog : public COrvandelDlg {
 public:
  DWORD FirmwareVersion() const { return m_firmwareVersion; }
};

void SetText(HWND dialog, int id, const char16_t* text) {
  SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// Write, Read, Erase: enabled or not (any thread).
std::vector<bool> ButtonsEnabled(HWND dialog) {
  std::vector<bool> enabled;
  for (int id : kOperationButtons) enabled.push_back(SendMessageW(GetDlgItem(dialog, id), WM_VX_ISENABLED, 0, 0) != 0);
  return enabled;
}
const std::vector<bool> kAllEnabled = {true, true, true};
const std::vector<bool> kAllDisabled = {false, false, false};

// The ten hex dump lines of a record: offset, then byte pairs as written.
Lines HexLines(const vxchip::Record& record) {
  Lines lines;
  for (std::size_t offset = 0; offset < record.size(); offset += 16) {
    char part[32];
    std::snprintf(part, sizeof part, "%04zX:", offset);
    std::string line = part;
    for (std::size_t k = offset; k < offset + 16 && k < record.size(); k += 2) {
      std::snprintf(part, sizeof part, " %02X%02X", record[k], record[k + 1]);
      line += part;
    }
    lines.push_back("U " + line);
  }
  return lines;
}

Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

long Count(const Lines& lines, const std::string& line) { return std::count(lines.begin(), lines.end(), line); }

// What the form holds when the dialog starts, as a record.
vxchip::Record DefaultFormRecord() {
  vxchip::Record record{};
  vxchip::Set16(record, vxchip::field::kVendorId, 0x2B1E);
  vxchip::Set16(record, vxchip::field::kProductId, 0x7E32);
  EXPECT_TRUE(vxchip::PutStringDescriptors(record, u"Tavrel", u"Tavrel SuperSpeed-FIFO Bridge", u"000000000001"));
  record[vxchip::field::kInterval] = 9;
  record[vxchip::field::kPowerAttributes] = 0xE0;
  vxchip::Set16(record, vxchip::field::kPowerConsumption, 96);
  record[vxchip::field::kFifoMode] = 1;
  vxchip::Set32(record, vxchip::field::kMsioControl, 0x00010800);
  return record;
}

// A record as the chip keeps it, with its own serial number.
vxchip::Record StoredRecord(std::u16string_view serial) {
  vxchip::Record record = DefaultFormRecord();
  EXPECT_TRUE(vxchip::PutStringDescriptors(record, u"Tavrel", u"Tavrel SuperSpeed-FIFO Bridge", serial));
  return record;
}

const Lines kNoDevice = {"U No device is connected to the machine!", "U Please connect a device!\n"};
const Lines kVersions = {"U Pyrene Driver Version: 0x01040001", "U Pyrene Library Version: 0x01040001", "U "};
const Lines kFailedRead = {"T \tCDeviceCommunication::Read FAILED! VX_GetChipConfiguration [0x13]",
                           "U ERROR. Read operation failed!", "T "};

class Operations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vxui::testing::InitToolkit(); }
  Operations() { ResetDeviceListForTests(); }
  void SetUp() override { m_previousClock = vxplat::SetClock(&clock_); }
  void TearDown() override {
    vxplat::SetClock(m_previousClock);
    delete g_pLogger;  // the program keeps its logger; each test starts without one
    g_pLogger = nullptr;
    ResetDeviceListForTests();
  }

  // Runs the dialog with `body` inside its modal loop, waits for its workers as the application
  // does, and returns how it ended.
  INT_PTR Run(const std::function<void(HWND)>& body,
              vxui::testing::AfterBody after = vxui::testing::AfterBody::EndDialog) {
    PeekDialog dialog;
    dialog_ = &dialog;
    vxui::testing::RunWhenShown(
        [&](HWND hwnd) {
          hwnd_ = hwnd;
          body(hwnd);
        },
        after);
    const INT_PTR result = dialog.DoModal();
    dialog.WaitForWorkers();
    firmwareVersion_ = dialog.FirmwareVersion();
    dialog_ = nullptr;
    return result;
  }

  // A user's click on the button, then the dialog serves its worker until it has ended.
  void Operate(HWND dialog, int button) {
    vxui::testing::Click(GetDlgItem(dialog, button));
    vxui::testing::ServeUntilWorkersEnd(*dialog_);
  }

  // The records that the operations logged: everything behind the banner.
  static std::vector<vxtest::LogRecord> OperationRecords() {
    std::vector<vxtest::LogRecord> records = vxtest::ParseLog(vxtest::ReadFile("VexorChipConfigurationProg.log"));
    const auto caption = std::find_if(records.begin(), records.end(), [](const vxtest::LogRecord& r) {
      return r.kind == 'U' && r.text == "Vexor Chip Configuration Programmer\n";
    });
    EXPECT_NE(caption, records.end());
    return caption == records.end() ? records : std::vector<vxtest::LogRecord>(caption + 1, records.end());
  }
  static Lines OperationLines() { return vxtest::Lines(OperationRecords()); }
  // The lines that mark the operations' steps, in order: a read attempt, the form filled from a
  // record, the form read for a write, a write or an erase.
  static Lines OperationSteps() {
    static const Lines markers = {"T RecvData", "T SaveDataToUI", "T SaveDataFromUI", "T SendData"};
    Lines steps;
    for (const std::string& line : OperationLines())
      if (std::find(markers.begin(), markers.end(), line) != markers.end()) steps.push_back(line);
    return steps;
  }

  vxtest::ScratchDirectory directory_;  // the log file lands here
  vxusb::SimulatedHost host_;
  vxusb::ScopedHost scoped_{host_};
  ScriptedClock clock_;
  PeekDialog* dialog_ = nullptr;
  HWND hwnd_ = nullptr;
  DWORD firmwareVersion_ = 0;

 private:
  vxplat::Clock* m_previousClock = nullptr;
};

// Lines of one read attempt up to the record request, for firmware `version` ("0x0105").
Lines AttemptStart(const std::string& version) {
  return Concat({{"T RecvData", "U Device Firmware Version: " + version}, kVersions});
}

// --- Read --------------------------------------------------------------------------------------

TEST_F(Operations, ReadWithNoDeviceWritesTheTwoNoticesAndMakesNoAttempt) {
  const vxui::testing::LongRequestTimeOuts patient;  // the pane is compared
  std::u16string serial;
  std::u16string pane;
  std::vector<bool> buttons;
  Run([&](HWND dialog) {
    SetText(dialog, IDC_SERIAL_NUMBER, u"ABC");
    Operate(dialog, IDC_READ_CONFIGURATION);
    serial = vxui::testing::WindowText(GetDlgItem(dialog, IDC_SERIAL_NUMBER));
    pane = vxui::testing::WindowText(GetDlgItem(dialog, IDC_LOG_PANE));
    buttons = ButtonsEnabled(dialog);
  });
  EXPECT_EQ(OperationLines(), kNoDevice);
  EXPECT_TRUE(clock_.Pauses().empty());
  EXPECT_EQ(buttons, kAllEnabled);
  EXPECT_EQ(serial, u"ABC");
  // The pane keeps its line ends as CR LF.
  EXPECT_TRUE(pane.ends_with(u"No device is connected to the machine!\r\nPlease connect a device!\r\n\r\n"))
      << vxplat::ToUtf8(pane);
}

TEST_F(Operations, ReadWithTwoDevicesListsThemInListOrderThenWritesTheNotice) {
  host_.AddChip({.family = vxchip::Family::Vexor16});
  host_.AddChip({.serial = u"SECOND"});
  Run([&](HWND dialog) { Operate(dialog, IDC_READ_CONFIGURATION); });
  EXPECT_EQ(OperationLines(),
            (Lines{"U List of Connected Devices!\n", "U Device[0]",
                   "U \tFlags: 0x4 [USB 3]\n\tType: 1 [Vexor]\n\tID: 0x2B1E7E16\n\tvxHandle: 0xffffffff ",
                   "U \tDescription: Tavrel SuperSpeed-FIFO Bridge", "U \tSerialNumber: 000000000001", "U Device[1]",
                   "U \tFlags: 0x4 [USB 3]\n\tType: 2 [Vexor]\n\tID: 0x2B1E7E32\n\tvxHandle: 0xffffffff ",
                   "U \tDescription: Tavrel SuperSpeed-FIFO Bridge", "U \tSerialNumber: SECOND", "U ",
                   "U More than one device is connected to the machine!",
                   "U Please ensure only one device is connected!\n"}));
  EXPECT_TRUE(clock_.Pauses().empty());
}

TEST_F(Operations, AReadThatFailsEveryTimeMakesFiveAttemptsWithFivePausesAndLeavesTheForm) {
  auto& chip = host_.AddChip();
  // Each attempt's open reads the record once and goes through; the attempt's own request fails.
  chip.FailNext(Step::ConfigurationGet, Failure::Timeout(), 1, 1);
  std::vector<std::vector<bool>> buttonsInPauses;
  clock_.onPause = [&](int, DWORD) {
    buttonsInPauses.push_back(ButtonsEnabled(hwnd_));
    chip.FailNext(Step::ConfigurationGet, Failure::Timeout(), 1, 1);
  };
  std::u16string serial;
  std::vector<bool> buttons;
  Run([&](HWND dialog) {
    SetText(dialog, IDC_SERIAL_NUMBER, u"ABC");
    Operate(dialog, IDC_READ_CONFIGURATION);
    serial = vxui::testing::WindowText(GetDlgItem(dialog, IDC_SERIAL_NUMBER));
    buttons = ButtonsEnabled(dialog);
  });
  const Lines attempt = Concat({AttemptStart("0x0105"), kFailedRead});
  EXPECT_EQ(OperationLines(), Concat({attempt, attempt, attempt, attempt, attempt}));
  EXPECT_EQ(clock_.Pauses(), std::vector<DWORD>(5, 1000));
  EXPECT_EQ(buttonsInPauses, std::vector<std::vector<bool>>(5, kAllDisabled));  // the fifth pause included
  EXPECT_EQ(buttons, kAllEnabled);
  EXPECT_EQ(serial, u"ABC");
  EXPECT_EQ(firmwareVersion_, 0x0105u);
  EXPECT_EQ(chip.OpenFiles(), 0);
}

TEST_F(Operations, AReadThatSucceedsOnTheThirdAttemptDumpsAndFillsTheFormOnce) {
  auto& chip = host_.AddChip({.storedConfiguration = StoredRecord(u"STORED7")});
  chip.FailNext(Step::ConfigurationGet, Failure::Timeout(), 1, 1);
  clock_.onPause = [&](int index, DWORD) {
    if (index == 0) chip.FailNext(Step::ConfigurationGet, Failure::Timeout(), 1, 1);
  };
  std::u16string serial;
  Run([&](HWND dialog) {
    Operate(dialog, IDC_READ_CONFIGURATION);
    serial = vxui::testing::WindowText(GetDlgItem(dialog, IDC_SERIAL_NUMBER));
  });
  const Lines lines = OperationLines();
  EXPECT_EQ(Count(lines, "T RecvData"), 3);
  EXPECT_EQ(Count(lines, "U ERROR. Read operation failed!"), 2);
  EXPECT_EQ(Count(lines, "U READ CONFIGURATION"), 1);
  EXPECT_EQ(Count(lines, "T \n\tDevice Descriptor"), 1);
  EXPECT_EQ(Count(lines, "T SaveDataToUI"), 1);
  EXPECT_EQ(clock_.Pauses(), (std::vector<DWORD>{1000, 1000}));
  EXPECT_EQ(serial, u"STORED7");
}

TEST_F(Operations, TheFirmwareVersionIsShownAndKeptAsReportedOrZeroWhenItsRequestFails) {
  struct Case {
    const char* name;
    ULONG firmware;
    bool failVersion;
    Lines head;  // the attempt's lines up to the version line
    DWORD kept;
    bool intervalEnabled;
  };
  const Case cases[] = {
      {"request fails", 0x0105, true,
       {"T RecvData", "T \tCDeviceCommunication::GetFirmwareVersion FAILED! VX_GetFirmwareVersion [0x13]",
        "U Device Firmware Version: 0x0000"},
       0, false},
      {"old firmware", 0x0102, false, {"T RecvData", "U Device Firmware Version: 0x0102"}, 0x0102, false},
      {"above four digits", 0x12345, false, {"T RecvData", "U Device Firmware Version: 0x12345"}, 0x12345, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Reset();
    clock_.Forget();
    vxtest::WriteFile("VexorChipConfigurationProg.log", "");
    auto& chip = host_.AddChip({.firmwareVersion = c.firmware});
    if (c.failVersion) chip.FailNext(Step::FirmwareVersion, Failure::Timeout());
    bool intervalEnabled = !c.intervalEnabled;
    Run([&](HWND dialog) {
      Operate(dialog, IDC_READ_CONFIGURATION);
      intervalEnabled = SendMessageW(GetDlgItem(dialog, IDC_BINTERVAL), WM_VX_ISENABLED, 0, 0) != 0;
    });
    const Lines lines = OperationLines();
    ASSERT_GE(lines.size(), c.head.size() + 5);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<long>(c.head.size())), c.head);
    EXPECT_EQ(lines[c.head.size() + 3], "T \tReadConfigureSettings SUCCESSFUL!");  // the attempt goes on
    EXPECT_EQ(firmwareVersion_, c.kept);
    EXPECT_EQ(intervalEnabled, c.intervalEnabled);  // the form follows the version kept
    EXPECT_TRUE(clock_.Pauses().empty());
    delete g_pLogger;
    g_pLogger = nullptr;
  }
}

TEST_F(Operations, ADeviceWithIdentifiersOutsideTheFamilyGetsTheWarningAndIsReadAllTheSame) {
  auto& chip = host_.AddChip({.vendorId = 0x1234, .productId = 0x5678});
  std::u16string vendor;
  Run([&](HWND dialog) {
    Operate(dialog, IDC_READ_CONFIGURATION);
    vendor = vxui::testing::WindowText(GetDlgItem(dialog, IDC_VENDOR_ID));
  });
  const Lines lines = OperationLines();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 7),
            Concat({{"T RecvData", "T \tCDeviceCommunication::Open WARNING! VX_GetVIDPID VID=0x1234 PID=0x5678",
                     "U Device Firmware Version: 0x0105"},
                    kVersions,
                    {"T \tReadConfigureSettings SUCCESSFUL!"}}));
  EXPECT_EQ(vendor, u"0x1234");
  EXPECT_EQ(chip.OpenFiles(), 0);
}

// The whole log of a read, record by record, stamps included: the worker writes every line of the
// operation, on a thread of its own.
TEST_F(Operations, TheLogFileOfAReadLineForLine) {
  auto& chip = host_.AddChip();
  Run([&](HWND dialog) { Operate(dialog, IDC_READ_CONFIGURATION); });
  const std::vector<vxtest::LogRecord> records = OperationRecords();
  const vxchip::Record answer = chip.ConfigurationAnswer();
  EXPECT_EQ(answer, DefaultFormRecord());  // factory settings, nothing stored: status 0

  const Lines expected = Concat({
      AttemptStart("0x0105"),
      {"T \tReadConfigureSettings SUCCESSFUL!", "U READ CONFIGURATION"},
      HexLines(answer),
      {"U ", "T "},
      {"T \n\tDevice Descriptor",
       "T \tVendorID                 : 0x2B1E",
       "T \tProductID                : 0x7E32",
       "T \n\tString Descriptor",
       "T \tManufacturer             : Tavrel",
       "T \tProduct Description      : Tavrel SuperSpeed-FIFO Bridge",
       "T \tSerial Number            : 000000000001",
       "T \n\tConfiguration Descriptor",
       "T \tPowerAttributes          : 0xE0 (Self-powered | Remote wakeup)",
       "T \tPowerConsumption         : 96",
       "T \n\tDevice Specific",
       "T \tFIFOClock                : 100 MHz",
       "T \tFIFOMode                 : Sigma Mode",
       "T \tChannelConfig            : 4 Channels",
       "T \tMSIOControl              : 0x00010800",
       "T \tGPIOControl              : 0x00000000",
       "T \tOptionalFeatureSupport   : 0",
       "T \t\tNotificationEnabled      : 0 0 0 0",
       "T \t\tBatteryChargingEnabled   : 0",
       "T \t\tDisableCancelOnUnderrun  : 0",
       "T \t\tUnderrunDisabled         : 0 0 0 0",
       "T \tBCGPIOPinConfig          : 0x00",
       "T \tFlashEEPROMDetection     : 0x00",
       "T \t\tCustom Config Validity : Valid",
       "T \t\tCustom Config Checksum : Valid",
       "T \t\tGPIO Input             : Ignore",
       "T \t\tConfig Used            : DEFAULT",
       "U DESCRIPTION:",
       "U Custom Config Validity\t: Valid",
       "U Custom Config Checksum\t: Valid",
       "U GPIO Input\t\t: Ignore",
       "U Config Used\t\t: DEFAULT",
       "U ",
       "T \bInterval                 : 0x09"},
      {"T SaveDataToUI"},
  });
  EXPECT_EQ(vxtest::Lines(records), expected);

  const std::string uiThread = vxplat::ToUtf8(vxplat::Format(u"%06u", GetCurrentThreadId()));
  ASSERT_FALSE(records.empty());
  const std::string worker = records[1].thread;
  EXPECT_NE(worker, uiThread);
  for (const vxtest::LogRecord& r : records) {
    if (r.kind == 'U') {
      EXPECT_EQ(r.stamp, "[2026-03-07 09:05:04:012][" + worker + "]") << r.text;
    }
  }
  EXPECT_TRUE(clock_.Pauses().empty());
  EXPECT_EQ(chip.OpenFiles(), 0);
}

// --- Write -------------------------------------------------------------------------------------

TEST_F(Operations, AWriteOfAnInvalidFormWritesOneErrorLineAndTouchesNoDevice) {
  auto& chip = host_.AddChip();
  chip.ClearRecords();
  std::vector<bool> buttons;
  Run([&](HWND dialog) {
    SetText(dialog, IDC_MAX_POWER, u"901");
    Operate(dialog, IDC_WRITE_CONFIGURATION);
    buttons = ButtonsEnabled(dialog);
  });
  EXPECT_EQ(OperationLines(), (Lines{"T SaveDataFromUI", "U ERROR. Power consumption should not exceed 900 mA!"}));
  EXPECT_TRUE(chip.Requests().empty());
  EXPECT_TRUE(clock_.Pauses().empty());
  EXPECT_EQ(buttons, kAllEnabled);
}

TEST_F(Operations, AWriteWithNoDeviceDumpsTheFormThenWritesTheNotices) {
  Run([&](HWND dialog) { Operate(dialog, IDC_WRITE_CONFIGURATION); });
  const Lines lines = OperationLines();
  ASSERT_EQ(lines.size(), 1u + 23u + 2u);  // the write-form dump has 23 trace lines
  EXPECT_EQ(lines[0], "T SaveDataFromUI");
  EXPECT_EQ(lines[1], "T \n\tDevice Descriptor");
  EXPECT_EQ(lines[23], "T \bInterval                 : 0x09");
  EXPECT_EQ(Lines(lines.end() - 2, lines.end()), kNoDevice);
  EXPECT_TRUE(clock_.Pauses().empty());
}

TEST_F(Operations, ASuccessfulWriteStoresTheFormByteForByteAndPausesWithTheButtonsDisabled) {
  auto& chip = host_.AddChip();
  std::vector<std::vector<bool>> buttonsInPauses;
  clock_.onPause = [&](int, DWORD) { buttonsInPauses.push_back(ButtonsEnabled(hwnd_)); };
  std::vector<bool> buttons;
  Run([&](HWND dialog) {
    Operate(dialog, IDC_WRITE_CONFIGURATION);
    buttons = ButtonsEnabled(dialog);
  });
  const vxchip::Record expected = DefaultFormRecord();
  ASSERT_TRUE(chip.StoredConfiguration().has_value());
  EXPECT_EQ(*chip.StoredConfiguration(), expected);

  const Lines lines = OperationLines();
  ASSERT_EQ(lines.size(), 1u + 23u + 15u);
  EXPECT_EQ(lines[0], "T SaveDataFromUI");
  EXPECT_EQ(Lines(lines.begin() + 24, lines.end()),
            Concat({{"T SendData", "U WRITE CONFIGURATION"},
                    HexLines(expected),
                    {"U ", "T \tWriteConfigureSettings SUCCESSFUL!", "T \n\n"}}));
  EXPECT_EQ(clock_.Pauses(), std::vector<DWORD>{2000});
  EXPECT_EQ(buttonsInPauses, std::vector<std::vector<bool>>{kAllDisabled});
  EXPECT_EQ(buttons, kAllEnabled);
  EXPECT_EQ(chip.OpenFiles(), 0);
}

TEST_F(Operations, AWriteTheLibraryRefusesOrWhoseOpenFailsEndsWithTheErrorAndNoPause) {
  struct Case {
    const char* name;
    const char16_t* manufacturer;
    bool failOpen;
    Lines tail;  // behind the hex dump's empty line
  };
  const Case cases[] = {
      {"refused: a comma in the manufacturer", u"Tav,rel", false,
       {"T \tCDeviceCommunication::Write FAILED! VX_SetChipConfiguration [0x6]", "U ERROR. Write operation failed!",
        "T \n\n"}},
      {"the open fails", u"Tavrel", true,
       {"T \tCDeviceCommunication::Open FAILED! VX_Open", "T \tCDeviceCommunication::Write FAILED! Invalid handle",
        "U ERROR. Write operation failed!", "T \n\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Reset();
    clock_.Forget();
    vxtest::WriteFile("VexorChipConfigurationProg.log", "");
    auto& chip = host_.AddChip();
    if (c.failOpen) chip.FailAlways(Step::DeviceFile, Failure::Error());
    Run([&](HWND dialog) {
      SetText(dialog, IDC_MANUFACTURER, c.manufacturer);
      Operate(dialog, IDC_WRITE_CONFIGURATION);
    });
    const Lines lines = OperationLines();
    ASSERT_GE(lines.size(), c.tail.size());
    EXPECT_EQ(Lines(lines.end() - static_cast<long>(c.tail.size()), lines.end()), c.tail);
    EXPECT_EQ(Count(lines, "T SendData"), 1);
    EXPECT_EQ(Count(lines, "U WRITE CONFIGURATION"), 1);
    EXPECT_TRUE(clock_.Pauses().empty());
    EXPECT_FALSE(chip.StoredConfiguration().has_value());
    for (const vxusb::RecordedRequest& r : chip.Transfers()) EXPECT_NE(r.SetupHex().substr(0, 5), "40 CF");
    delete g_pLogger;
    g_pLogger = nullptr;
  }
}

// What the user puts into a one-line field, and how.
struct Input {
  enum Kind { Paste, Type, Key, Commit, SelectAll } kind;
  const char16_t* text = nullptr;
  vxui::testing::PasteRoute route = vxui::testing::PasteRoute::CtrlV;
  vxui::testing::Modifiers held = vxui::testing::Modifiers::None;
  int replacementStart = 0;  // of a commit
  int replacementLength = 0;
};
Input Pasted(const char16_t* text, vxui::testing::PasteRoute route = vxui::testing::PasteRoute::CtrlV) {
  return {Input::Paste, text, route};
}
Input Typed(const char16_t* text) { return {Input::Type, text}; }
Input Keyed(const char16_t* text, vxui::testing::Modifiers held) { return {Input::Key, text, {}, held}; }
Input Committed(const char16_t* text, int replacementStart, int replacementLength) {
  return {Input::Commit, text, {}, {}, replacementStart, replacementLength};
}
const Input kSelectAll = {Input::SelectAll};

void Put(HWND field, const Input& input) {
  switch (input.kind) {
    case Input::Paste: vxui::testing::Paste(field, input.text, input.route); break;
    case Input::Type: vxui::testing::Type(field, input.text); break;
    case Input::Key: vxui::testing::TypeKey(field, input.text, input.held); break;
    case Input::Commit:
      vxui::testing::CommitInput(field, input.text, input.replacementStart, input.replacementLength);
      break;
    case Input::SelectAll: SendMessageW(field, EM_SETSEL, 0, -1); break;
  }
}

// A paste or a drop keeps its first line, however often it comes and by whatever route; into Max
// Power it goes in whole otherwise, less the characters that take no room, while typing and input
// methods put in digits alone: the field always shows what the write stores.
TEST_F(Operations, APasteKeepsItsFirstLineAndIntoMaxPowerGoesInWholeAsTheWriteConvertsIt) {
  using vxui::testing::Modifiers;
  using vxui::testing::PasteRoute;
  struct Case {
    std::string name;
    int field;
    const char16_t* before;  // the field's text, with the insertion point at `at`
    int at;
    std::vector<Input> inputs;
    const char16_t* shown;  // and so written, into Manufacturer or Serial Number
    USHORT power = 96;      // what the written record holds for Max Power
  };
  std::vector<Case> cases = {
      {"LF", IDC_SERIAL_NUMBER, u"", 0, {Pasted(u"ABC123\n")}, u"ABC123"},
      {"CR", IDC_SERIAL_NUMBER, u"", 0, {Pasted(u"ABC123\r")}, u"ABC123"},
      {"CR LF and a second line", IDC_SERIAL_NUMBER, u"", 0, {Pasted(u"ABC123\r\nXYZ")}, u"ABC123"},
      {"several lines into the middle", IDC_SERIAL_NUMBER, u"ABCD", 2, {Pasted(u"x1\ny2\nz3")}, u"ABx1CD"},
      {"a second paste of a line and its break over the whole field", IDC_SERIAL_NUMBER, u"000000000001", 0,
       {kSelectAll, Pasted(u"ABC123\n"), kSelectAll, Pasted(u"ABC123\n")}, u"ABC123"},
      {"typed, then a paste of two lines, then one that begins with a break", IDC_MANUFACTURER, u"", 0,
       {Typed(u"Tavrel"), Pasted(u"X\nY"), Pasted(u"\nZZ")}, u"TavrelX"},
      {"digits and a line break", IDC_MAX_POWER, u"", 0, {Pasted(u"120\r\n")}, u"120", 120},
      {"digits with a unit", IDC_MAX_POWER, u"", 0, {Pasted(u"250mA")}, u"250mA", 250},
      {"a blank before the unit", IDC_MAX_POWER, u"", 0, {Pasted(u"500 mA")}, u"500 mA", 500},
      {"a leading blank", IDC_MAX_POWER, u"", 0, {Pasted(u" 700")}, u" 700", 700},
      {"format characters in a paste", IDC_MAX_POWER, u"", 0, {Pasted(u"2\u200C5\u200B0")}, u"250", 250},
      {"bidi marks around a paste", IDC_MAX_POWER, u"", 0, {Pasted(u"\u200E900\u200F mA\u202C")}, u"900 mA", 900},
      {"format characters in a drop", IDC_MAX_POWER, u"", 0, {Pasted(u"7\uFEFF0\u20600", PasteRoute::Drop)}, u"700",
       700},
      {"typed: digits only", IDC_MAX_POWER, u"", 0, {Typed(u"4x5 0")}, u"450", 450},
      {"typed: ZWNJ (Shift+Space on a Persian layout) between digits", IDC_MAX_POWER, u"", 0,
       {Typed(u"4"), Keyed(u"\u200C", Modifiers::Shift), Typed(u"5")}, u"45", 45},
      {"typed: ZWNJ first", IDC_MAX_POWER, u"", 0, {Keyed(u"\u200C", Modifiers::Shift), Typed(u"45")}, u"45", 45},
      {"typed: format characters with Ctrl", IDC_MAX_POWER, u"", 0,
       {Typed(u"4"), Keyed(u"\u200B", Modifiers::Ctrl), Keyed(u"\u2060", Modifiers::CtrlShift),
        Keyed(u"\uFEFF", Modifiers::Ctrl), Typed(u"5")},
       u"45", 45},
      {"typed: bidi marks and embeddings", IDC_MAX_POWER, u"", 0,
       {Typed(u"4"), Keyed(u"\u200E", Modifiers::None), Keyed(u"\u200F", Modifiers::None),
        Keyed(u"\u202A", Modifiers::None), Keyed(u"\u202B", Modifiers::None), Keyed(u"\u202C", Modifiers::None),
        Keyed(u"\u202D", Modifiers::None), Keyed(u"\u202E", Modifiers::None), Typed(u"5")},
       u"45", 45},
      {"typed: a private-use character and characters beyond U+FFFF", IDC_MAX_POWER, u"", 0,
       {Typed(u"4"), Keyed(u"\uE000", Modifiers::None), Keyed(u"\U0001F600", Modifiers::None),
        Keyed(u"\U000F0000", Modifiers::Shift), Typed(u"5")},
       u"45", 45},
      {"a refused commit that would replace the digit before it", IDC_MAX_POWER, u"123", 3,
       {Committed(u"x", -1, 1)}, u"123", 123},
      {"a refused commit of a format character that would replace the digit after it", IDC_MAX_POWER, u"123", 2,
       {Committed(u"\u200C", 0, 1)}, u"123", 123},
  };
  // Each route twice: a paste of two lines, then one that begins with a break. Outside Max Power a
  // format character stays.
  std::vector<std::pair<const char*, PasteRoute>> routes = {{"Ctrl+V", PasteRoute::CtrlV},
                                                            {"Shift+Insert", PasteRoute::ShiftInsert},
                                                            {"the context menu", PasteRoute::ContextMenu},
                                                            {"a drop", PasteRoute::Drop}};
  if (vxui::testing::SupportsSelection()) {  // not on Qt's offscreen platform
    routes.emplace_back("Ctrl+Shift+Insert", PasteRoute::CtrlShiftInsert);
    routes.emplace_back("a middle click", PasteRoute::MiddleClick);
  }
  for (const auto& [name, route] : routes)
    cases.push_back({std::string("twice by ") + name, IDC_MANUFACTURER, u"Tavrel", 6,
                     {Pasted(u"X\u200C\nY", route), Pasted(u"\nZZ", route)}, u"TavrelX\u200C"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Reset();
    vxtest::WriteFile("VexorChipConfigurationProg.log", "");
    auto& chip = host_.AddChip();
    std::u16string shown;
    Run([&](HWND dialog) {
      HWND field = GetDlgItem(dialog, c.field);
      SetText(dialog, c.field, c.before);
      SendMessageW(field, EM_SETSEL, c.at, c.at);
      for (const Input& input : c.inputs) Put(field, input);
      shown = vxui::testing::WindowText(field);
      Operate(dialog, IDC_WRITE_CONFIGURATION);
    });
    EXPECT_EQ(vxplat::ToUtf8(shown), vxplat::ToUtf8(c.shown));
    vxchip::Record expected = DefaultFormRecord();
    EXPECT_TRUE(vxchip::PutStringDescriptors(expected, c.field == IDC_MANUFACTURER ? c.shown : u"Tavrel",
                                             u"Tavrel SuperSpeed-FIFO Bridge",
                                             c.field == IDC_SERIAL_NUMBER ? c.shown : u"000000000001"));
    vxchip::Set16(expected, vxchip::field::kPowerConsumption, c.power);
    EXPECT_EQ(chip.StoredConfiguration(), std::optional<vxchip::Record>(expected));
    delete g_pLogger;
    g_pLogger = nullptr;
  }
}

// --- Erase -------------------------------------------------------------------------------------

TEST_F(Operations, ASuccessfulErasePausesAndThenReadsTheChipInFull) {
  auto& chip = host_.AddChip({.storedConfiguration = StoredRecord(u"STORED7")});
  std::vector<std::vector<bool>> buttonsInPauses;
  clock_.onPause = [&](int, DWORD) { buttonsInPauses.push_back(ButtonsEnabled(hwnd_)); };
  std::u16string serial;
  std::vector<bool> buttons;
  Run([&](HWND dialog) {
    SetText(dialog, IDC_SERIAL_NUMBER, u"ABC");
    Operate(dialog, IDC_ERASE_CONFIGURATION);
    serial = vxui::testing::WindowText(GetDlgItem(dialog, IDC_SERIAL_NUMBER));
    buttons = ButtonsEnabled(dialog);
  });
  EXPECT_FALSE(chip.StoredConfiguration().has_value());
  const Lines lines = OperationLines();
  // No record is sent: no "WRITE CONFIGURATION" and no hex dump before the read.
  const Lines head = Concat({{"T SendData", "T \tWriteConfigureSettings SUCCESSFUL!", "T \n\n"},
                             AttemptStart("0x0105"),
                             {"T \tReadConfigureSettings SUCCESSFUL!", "U READ CONFIGURATION"}});
  ASSERT_GE(lines.size(), head.size());
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<long>(head.size())), head);
  EXPECT_EQ(lines.back(), "T SaveDataToUI");
  EXPECT_EQ(clock_.Pauses(), std::vector<DWORD>{2000});
  EXPECT_EQ(buttonsInPauses, std::vector<std::vector<bool>>{kAllDisabled});
  EXPECT_EQ(serial, u"000000000001");  // the factory record, read back into the form
  EXPECT_EQ(buttons, kAllEnabled);
  EXPECT_EQ(chip.OpenFiles(), 0);
}

TEST_F(Operations, AFailedEraseWritesTheErrorAndNoReadFollows) {
  auto& chip = host_.AddChip({.storedConfiguration = StoredRecord(u"STORED7")});
  chip.FailNext(Step::ConfigurationErase, Failure::Timeout());
  std::vector<bool> buttons;
  Run([&](HWND dialog) {
    Operate(dialog, IDC_ERASE_CONFIGURATION);
    buttons = ButtonsEnabled(dialog);
  });
  EXPECT_EQ(OperationLines(),
            (Lines{"T SendData", "T \tCDeviceCommunication::Write FAILED! VX_SetChipConfiguration [0x13]",
                   "U ERROR. Write operation failed!", "T \n\n"}));
  EXPECT_TRUE(clock_.Pauses().empty());
  EXPECT_TRUE(chip.StoredConfiguration().has_value());
  EXPECT_EQ(buttons, kAllEnabled);
}

// --- One operation at a time ---------------------------------------------------------------------

TEST_F(Operations, ClicksWhileAnOperationRunsNeverStartASecondOne) {
  auto& chip = host_.AddChip();
  chip.FailAlways(Step::DeviceFile, Failure::Error());  // every attempt fails: the read pauses
  FirstPauseHold hold(clock_);  // until the user-interface thread has tried everything
  std::vector<bool> buttonsDuring;
  int workersDuring = 0;
  Run([&](HWND dialog) {
    HWND read = GetDlgItem(dialog, IDC_READ_CONFIGURATION);
    vxui::testing::Click(read);
    vxui::testing::Click(read);  // the second click of a double click finds the button disabled
    hold.ServeUntilHeld();
    buttonsDuring = ButtonsEnabled(dialog);
    for (int id : kOperationButtons) vxui::testing::Click(GetDlgItem(dialog, id));
    vxui::testing::Press(read, vxui::testing::Key::Space);
    // A click that reaches the handler all the same, its button disabled, is refused.
    for (int id : kOperationButtons)
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    workersDuring = dialog_->RunningWorkers();
    hold.Release();
    vxui::testing::ServeUntilWorkersEnd(*dialog_);
  });
  EXPECT_EQ(buttonsDuring, kAllDisabled);
  EXPECT_EQ(workersDuring, 1);
  const Lines lines = OperationLines();
  EXPECT_EQ(Count(lines, "T RecvData"), 5);  // one read, and nothing else
  EXPECT_EQ(Count(lines, "T SendData"), 0);
  EXPECT_EQ(Count(lines, "T SaveDataFromUI"), 0);
  EXPECT_EQ(clock_.Pauses(), std::vector<DWORD>(5, 1000));
}

// A click on a button that a worker has just enabled, while that worker has still to return (or,
// after an erase, to read), is not lost: its operation starts once the one under way has ended.
TEST_F(Operations, AClickOnAButtonJustEnabledStartsItsOperationAfterTheOneUnderWay) {
  struct Case {
    const char* name;
    int first;
    Lines steps;  // the lines that mark each operation's steps, in order
  };
  const Case cases[] = {
      {"as a read ends", IDC_READ_CONFIGURATION,
       {"T RecvData", "T SaveDataToUI", "T SaveDataFromUI", "T SendData"}},
      {"between an erase and its read", IDC_ERASE_CONFIGURATION,
       {"T SendData", "T RecvData", "T SaveDataToUI", "T SaveDataFromUI", "T SendData"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Reset();
    ResetDeviceListForTests();
    vxtest::WriteFile("VexorChipConfigurationProg.log", "");
    auto& chip = host_.AddChip();
    int workersAtClick = -1;
    std::vector<bool> buttons;
    Run([&](HWND dialog) {
      HWND write = GetDlgItem(dialog, IDC_WRITE_CONFIGURATION);
      // The worker that enables Write waits for this to have run, and has Read and Erase still to enable.
      vxui::testing::WhenNextEnabled(write, [&] {
        workersAtClick = dialog_->RunningWorkers();
        vxui::testing::Click(write);
      });
      Operate(dialog, c.first);
      buttons = ButtonsEnabled(dialog);
    });
    EXPECT_EQ(workersAtClick, 1);
    EXPECT_EQ(OperationSteps(), c.steps);  // one after the other: nothing of the write before the first operation ended
    EXPECT_TRUE(chip.StoredConfiguration().has_value());
    EXPECT_EQ(buttons, kAllEnabled);
    delete g_pLogger;
    g_pLogger = nullptr;
  }
}

// The click on a button just enabled queues its operation; the buttons that the finishing worker
// had still to enable stay off while it waits, so the next click can only come once it has run:
// operations run in the order of their clicks.
TEST_F(Operations, WhileAnOperationWaitsTheButtonsStayOffAndOperationsRunInClickOrder) {
  auto& chip = host_.AddChip();  // nothing stored: the write stores a record, the erase takes it away
  using Seen = std::tuple<int, bool, int>;  // the button; the waiting write had reached the chip; workers
  std::vector<Seen> enabled;  // Read and Erase enabled again after the click on Write
  std::vector<bool> buttons;
  Run([&](HWND dialog) {
    HWND write = GetDlgItem(dialog, IDC_WRITE_CONFIGURATION);
    HWND read = GetDlgItem(dialog, IDC_READ_CONFIGURATION);
    HWND erase = GetDlgItem(dialog, IDC_ERASE_CONFIGURATION);
    auto seen = [&](int button) {
      return Seen{button, chip.StoredConfiguration().has_value(), dialog_->RunningWorkers()};
    };
    // The read that enables Write waits for this to have run, and has Read and Erase still to enable.
    vxui::testing::WhenNextEnabled(write, [&] {
      vxui::testing::Click(write);
      vxui::testing::WhenNextEnabled(read, [&] { enabled.push_back(seen(IDC_READ_CONFIGURATION)); });
      vxui::testing::WhenNextEnabled(erase, [&] {
        enabled.push_back(seen(IDC_ERASE_CONFIGURATION));
        vxui::testing::Click(erase);
      });
    });
    Operate(dialog, IDC_READ_CONFIGURATION);
    buttons = ButtonsEnabled(dialog);
  });
  // Enabled only by the write's own end, the one worker then running.
  EXPECT_EQ(enabled, (std::vector<Seen>{{IDC_READ_CONFIGURATION, true, 1}, {IDC_ERASE_CONFIGURATION, true, 1}}));
  EXPECT_EQ(OperationSteps(), (Lines{"T RecvData", "T SaveDataToUI",                 // the read
                                     "T SaveDataFromUI", "T SendData",               // the write
                                     "T SendData", "T RecvData", "T SaveDataToUI"}));  // the erase and its read
  EXPECT_FALSE(chip.StoredConfiguration().has_value());  // the erase came last
  EXPECT_EQ(buttons, kAllEnabled);
}

// A click on Write between an erase and its read queues the write behind them. Should the dialog
// end before its turn, it never begins: nobody would see it, and the chip must not be written
// behind the back of a user who has closed the window.
TEST_F(Operations, AnOperationStillWaitingWhenTheDialogEndsNeverBegins) {
  auto& chip = host_.AddChip();  // nothing stored: a write would store a record
  chip.FailNext(Step::ConfigurationGet, Failure::Timeout(), 1, 1);  // the erase's open reads, its read fails
  // The erase pauses first; the read's pause after its failed attempt lasts until the dialog ends.
  std::atomic<bool> held{false};
  clock_.onPause = [&](int index, DWORD) {
    if (index != 1) return;
    held = true;
    vxui::testing::Wake();
    vxplat::RealClock().Sleep(INFINITE);
  };
  int workersWhileHeld = 0;
  Run([&](HWND dialog) {
    HWND write = GetDlgItem(dialog, IDC_WRITE_CONFIGURATION);
    vxui::testing::WhenNextEnabled(write, [&] { vxui::testing::Click(write); });
    vxui::testing::Click(GetDlgItem(dialog, IDC_ERASE_CONFIGURATION));
    vxui::testing::ServeUntil([&] { return held.load(); });
    workersWhileHeld = dialog_->RunningWorkers();
  });  // the dialog ends here, the write still waiting for its turn
  EXPECT_EQ(workersWhileHeld, 2) << "the write was not waiting";
  EXPECT_EQ(OperationSteps(), (Lines{"T SendData", "T RecvData"}));  // the erase and one read attempt, no write
  EXPECT_FALSE(chip.StoredConfiguration().has_value());
  clock_.onPause = nullptr;
}

TEST_F(Operations, WhenNoWorkerCanBeStartedTheButtonsComeBackAndNothingIsLogged) {
  host_.AddChip();
  std::vector<bool> buttons;
  int workers = -1;
  Run([&](HWND dialog) {
    vxplat::FailThreadStarts(1);
    vxui::testing::Click(GetDlgItem(dialog, IDC_READ_CONFIGURATION));
    buttons = ButtonsEnabled(dialog);
    workers = dialog_->RunningWorkers();
  });
  EXPECT_EQ(buttons, kAllEnabled);
  EXPECT_EQ(workers, 0);
  EXPECT_EQ(OperationLines(), Lines{});
}

// --- The keyboard around an operation ------------------------------------------------------------

// The clicked button keeps the focus while its operation disables it: its keys do nothing
// meanwhile (Esc still ends the dialog), Tab moves on from it, and enabled again it takes its keys.
TEST_F(Operations, TheClickedButtonKeepsTheFocusThroughItsOperation) {
  using vxui::testing::Key;
  struct Case {
    const char* name;
    int button;
    bool during;  // the key comes while the operation pauses; else after it has ended
    Key key;
    int clicked;  // the button the key clicks; 0: none
    int focus;    // the control with the focus after the key and after the operation
    INT_PTR result;
  };
  const Case cases[] = {
      {"Read, then Enter", IDC_READ_CONFIGURATION, false, Key::Enter, IDC_READ_CONFIGURATION, IDC_READ_CONFIGURATION, kNotEnded},
      {"Write, then Enter", IDC_WRITE_CONFIGURATION, false, Key::Enter, IDC_WRITE_CONFIGURATION, IDC_WRITE_CONFIGURATION, kNotEnded},
      {"Erase, then Space", IDC_ERASE_CONFIGURATION, false, Key::Space, IDC_ERASE_CONFIGURATION, IDC_ERASE_CONFIGURATION, kNotEnded},
      {"Read, then Tab", IDC_READ_CONFIGURATION, false, Key::Tab, 0, IDC_HELP_BUTTON, kNotEnded},
      {"Erase, then Tab", IDC_ERASE_CONFIGURATION, false, Key::Tab, 0, IDC_IGNORE_SESSION_UNDERRUN, kNotEnded},
      {"Write, then Shift+Tab", IDC_WRITE_CONFIGURATION, false, Key::ShiftTab, 0, IDC_SERIAL_NUMBER, kNotEnded},
      {"Enter during a write", IDC_WRITE_CONFIGURATION, true, Key::Enter, 0, IDC_WRITE_CONFIGURATION, kNotEnded},
      {"Space during an erase", IDC_ERASE_CONFIGURATION, true, Key::Space, 0, IDC_ERASE_CONFIGURATION, kNotEnded},
      {"Tab during a write", IDC_WRITE_CONFIGURATION, true, Key::Tab, 0, IDC_LOG_PANE, kNotEnded},
      {"Esc during a write", IDC_WRITE_CONFIGURATION, true, Key::Escape, 0, 0, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Reset();
    clock_.Forget();
    ResetDeviceListForTests();
    host_.AddChip();
    std::optional<FirstPauseHold> hold;
    if (c.during) hold.emplace(clock_);
    std::vector<WPARAM> clicks;
    vxui::testing::ObserveNotifications([&](HWND, WPARAM w, LPARAM) { clicks.push_back(w); });
    HWND afterKey = nullptr;
    HWND atEnd = nullptr;
    HWND expected = nullptr;
    LRESULT ignoreUnderrun = -1;
    const INT_PTR result = Run([&](HWND dialog) {
      expected = GetDlgItem(dialog, c.focus);
      vxui::testing::Click(GetDlgItem(dialog, c.button));
      if (hold) {
        hold->ServeUntilHeld();
      } else {
        vxui::testing::ServeUntilWorkersEnd(*dialog_);
      }
      clicks.clear();
      vxui::testing::PressAtFocus(dialog, c.key);
      afterKey = vxui::testing::FocusedControl(dialog);
      if (hold) hold->Release();
      vxui::testing::ServeUntilWorkersEnd(*dialog_);
      atEnd = vxui::testing::FocusedControl(dialog);
      ignoreUnderrun = SendMessageW(GetDlgItem(dialog, IDC_IGNORE_SESSION_UNDERRUN), BM_GETCHECK, 0, 0);
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(clicks, c.clicked ? std::vector<WPARAM>{MAKEWPARAM(c.clicked, BN_CLICKED)} : std::vector<WPARAM>{});
    if (c.result == kNotEnded) {
      EXPECT_EQ(afterKey, expected);
      EXPECT_EQ(atEnd, expected);
    }
    EXPECT_EQ(ignoreUnderrun, BST_UNCHECKED);
    vxui::testing::ObserveNotifications(nullptr);
    clock_.onPause = nullptr;
    delete g_pLogger;
    g_pLogger = nullptr;
  }
}

// Lines that the program writes into the log pane can be neither undone nor redone there, and the
// pane stays open to the engineer's own typing.
TEST_F(Operations, LoggedLinesCannotBeUndoneOrRedoneInThePane) {
  const vxui::testing::LongRequestTimeOuts patient;  // the pane is compared
  host_.AddChip();
  std::u16string logged, undone, redone;
  Run([&](HWND dialog) {
    HWND pane = GetDlgItem(dialog, IDC_LOG_PANE);
    vxui::testing::Type(pane, u"my note");
    Operate(dialog, IDC_READ_CONFIGURATION);
    vxui::testing::Click(pane);
    logged = vxui::testing::WindowText(pane);
    vxui::testing::Press(pane, vxui::testing::Key::CtrlZ);
    undone = vxui::testing::WindowText(pane);
    vxui::testing::Press(pane, vxui::testing::Key::CtrlY);
    redone = vxui::testing::WindowText(pane);
  });
  EXPECT_NE(logged.find(u"my note"), std::u16string::npos);
  EXPECT_NE(logged.find(u"READ CONFIGURATION"), std::u16string::npos);
  EXPECT_EQ(undone, logged);
  EXPECT_EQ(redone, logged);
}

// --- The dialog closing during an operation ---------------------------------------------------------

TEST_F(Operations, ClosingDuringAnOperationEndsItsPauseAtOnceAndClosesItsDevice) {
  struct Case {
    const char* name;
    int button;
    int closeAtPause;
    bool failReads;
    long attempts;  // "RecvData" lines in all
  };
  const Case cases[] = {
      {"a read that is retrying", IDC_READ_CONFIGURATION, 1, true, 2},
      {"a write in its pause", IDC_WRITE_CONFIGURATION, 0, false, 0},
      {"an erase in its pause", IDC_ERASE_CONFIGURATION, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Reset();
    clock_.Forget();
    ResetDeviceListForTests();
    vxtest::WriteFile("VexorChipConfigurationProg.log", "");
    auto& chip = host_.AddChip({.storedConfiguration = StoredRecord(u"STORED7")});
    if (c.failReads) chip.FailAlways(Step::DeviceFile, Failure::Error());
    std::atomic<bool> closing{false};
    bool interrupted = false;
    bool ended = false;
    clock_.onPause = [&](int index, DWORD ms) {
      if (index != c.closeAtPause) return;
      closing = true;
      SendMessageW(hwnd_, WM_CLOSE, 0, 0);  // the close box, while the worker pauses
      vxplat::RealClock().Sleep(ms);        // a pause as the program makes it
      interrupted = vxplat::RunEnded();
      ended = dialog_->Ended();
    };
    PeekDialog dialog;
    dialog_ = &dialog;
    // Should the worker end without the pause that closes the dialog, the dialog is ended for it,
    // so that the test fails instead of waiting for ever.
    std::thread watchdog;
    vxui::testing::RunWhenShown(
        [&](HWND hwnd) {
          hwnd_ = hwnd;
          vxui::testing::Click(GetDlgItem(hwnd, c.button));
          watchdog = std::thread([&, hwnd] {
            dialog.WaitForWorkers();
            if (!closing) ::EndDialog(hwnd, vxui::testing::kNotEnded);
          });
        },
        vxui::testing::AfterBody::KeepRunning);
    const INT_PTR result = dialog.DoModal();
    dialog.WaitForWorkers();  // as the application does before the dialog goes
    watchdog.join();
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(interrupted);
    EXPECT_TRUE(ended);
    EXPECT_EQ(clock_.Pauses().size(), static_cast<std::size_t>(c.closeAtPause + 1));  // no attempt after the end
    EXPECT_EQ(Count(OperationLines(), "T RecvData"), c.attempts);  // an erase reads nothing for a closed dialog
    EXPECT_EQ(chip.OpenFiles(), 0);
    EXPECT_EQ(chip.ClaimedInterfaces(), 0);
    delete g_pLogger;
    g_pLogger = nullptr;
    clock_.onPause = nullptr;
  }
}

}  // namespace

// --- Standard output that is gone or full -------------------------------------------------------

// "| head" that has had its lines, a paused "| less": the console loses its lines and nothing else
// changes. Six reads put half as much again on the console as a C library stdout buffer holds
// (4 KiB), so the console is written to while the operations run; then the close box ends the
// dialog.
TEST_F(Operations, StandardOutputThatIsGoneOrFullCostsOnlyTheConsoleLines) {
  const vxui::testing::LongRequestTimeOuts patient;  // the pane is compared
  host_.AddChip();
  enum class Stdout { Fine, ReaderGone, Full };
  struct Outcome {
    Lines file;
    std::u16string pane;
    INT_PTR ended = 0;
    std::string console;
  };
  auto run = [&](Stdout mode) {
    Outcome outcome;
    vxtest::WriteFile("VexorChipConfigurationProg.log", "");
    {
      std::optional<vxtest::StdoutPipe> pipe;  // no assertion while it lives: gtest prints to stdout
      if (mode != Stdout::Fine) pipe.emplace();
      if (mode == Stdout::Full) pipe->Fill();
      outcome.ended = Run(
          [&](HWND dialog) {
            if (mode == Stdout::ReaderGone) pipe->CloseReader();  // it has had the banner
            for (int i = 0; i < 6; ++i) Operate(dialog, IDC_READ_CONFIGURATION);
            outcome.pane = vxui::testing::WindowText(GetDlgItem(dialog, IDC_LOG_PANE));
            vxui::testing::ClickCloseBox(dialog);
          },
          vxui::testing::AfterBody::KeepRunning);
      if (pipe) outcome.console = pipe->ReadOut();
    }
    outcome.file = OperationLines();
    delete g_pLogger;
    g_pLogger = nullptr;
    return outcome;
  };
  const Outcome fine = run(Stdout::Fine);
  ASSERT_EQ(Count(fine.file, "T SaveDataToUI"), 6);
  ASSERT_EQ(fine.ended, IDCANCEL);
  for (Stdout mode : {Stdout::ReaderGone, Stdout::Full}) {
    SCOPED_TRACE(mode == Stdout::Full ? "full" : "reader gone");
    const Outcome outcome = run(mode);
    EXPECT_EQ(outcome.file, fine.file);
    EXPECT_EQ(outcome.pane, fine.pane);
    EXPECT_EQ(outcome.ended, IDCANCEL);
    EXPECT_EQ(outcome.console, "");  // a full pipe stays full; a pipe without reader takes nothing
  }
}

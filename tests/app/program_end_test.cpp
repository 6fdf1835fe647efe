// The display going away while an operation runs. Qt's X11 platform then calls exit(1) on the
// user-interface thread, from inside the modal loop, and exit() goes on to the static destructors
// while the worker may still be inside the device library. Here the worker is held inside a
// request of the simulated chip (the host in force, built from a scenario as the program builds it)
// until the run ends, as a transfer on a silent chip is held until the end cancels it; the dialog
// then calls exit(1) as Qt would. The program must end as it does when the display goes while it
// is idle: status 1 and no sanitizer report, the worker out of the library first, the log file on
// a whole line, and a write in flight completed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/orvandel_dlg.h"
#include "platform/process/run_end.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/usb/host_choice.h"
#include "platform/usb/simulated_host.h"
#include "platform/win32/clock.h"
#include "tests/app/log_records.h"
#include "tests/support/scratch_directory.h"

namespace {

using Lines = std::vector<std::string>;

constexpr DWORD kHoldBoundMs = 20000;  // a run that never ends fails the test instead of hanging it
constexpr int kRunNeverEnded = 42;

// Pauses take no time, so that a read's retries follow each other at once.
class NoPauses final : public vxplat::Clock {
 public:
  void Sleep(DWORD) override {}
  SYSTEMTIME LocalTime() override { return vxplat::RealClock().LocalTime(); }
};

struct Case {
  const char* name;
  const char* scenario;
  int button;
  std::array<UCHAR, 2> held;  // bmRequestType and bRequest of the request held in flight
  int occurrence;             // which one of them
  const char* done;           // the line the worker writes when it has got through its attempt
  long attempts;              // "RecvData" lines in all
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The case's name with `join` between its words.
std::string Joined(const Case& c, char join) {
  std::string name = c.name;
  std::replace(name.begin(), name.end(), ' ', join);
  return name;
}

// The case's folder, the same in the death test's child, which runs the test again from its start.
std::string Folder(const Case& c) {
  const char* base = std::getenv("VX_TEST_TMP");
  return std::string(base && *base ? base : "/tmp") + "/program-end-" + Joined(c, '-');
}

// In the child: the program's start as far as the dialog, one click, and the display's end once
// the worker is inside the request. Never returns.
[[noreturn]] void LoseTheDisplayDuringTheOperation(const Case& c) {
  if (chdir(Folder(c).c_str()) != 0) std::_Exit(3);
  setenv("VEXOR_SIMULATION", "scenario.json", 1);
  std::string error;
  if (!vxusb::InstallHostFromEnvironment(error) || !vxusb::BuildChosenHost(error)) std::_Exit(4);
  static NoPauses noPauses;
  vxplat::SetClock(&noPauses);
  static std::atomic<bool> inside{false};
  static std::atomic<int> seen{0};
  dynamic_cast<vxusb::SimulatedHost&>(vxusb::CurrentHost()).BeforeEachRequest([&c](const std::array<UCHAR, 8>& setup) {
    if (setup[0] != c.held[0] || setup[1] != c.held[1] || ++seen != c.occurrence) return;
    inside = true;
    vxui::testing::Wake();
    if (!vxplat::WaitForRunEnd(kHoldBoundMs)) std::_Exit(kRunNeverEnded);
  });
  vxui::testing::InitToolkit();
  COrvandelDlg dialog;  // as the program keeps it: on the stack of a call that exit() never ends
  vxui::testing::RunWhenShown(
      [&c](HWND hwnd) {
        vxui::testing::Click(GetDlgItem(hwnd, c.button));
        vxui::testing::ServeUntil([] { return inside.load(); });
        std::exit(1);  // what Qt's X11 platform does when its connection breaks
      },
      vxui::testing::AfterBody::KeepRunning);
  dialog.DoModal();
  std::_Exit(5);
}

class ProgramEndDeathTest : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramEndDeathTest, TheDisplayGoingAwayWhileAWorkerIsInsideTheLibraryEndsTheProgramAsWhenIdle) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Case& c = GetParam();
  const std::string folder = Folder(c);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  vxtest::WriteFile(folder + "/scenario.json", c.scenario);
  EXPECT_EXIT(LoseTheDisplayDuringTheOperation(c), ::testing::ExitedWithCode(1),
              ::testing::Not(::testing::ContainsRegex("Sanitizer|runtime error")));
  const std::string log = vxtest::ReadFile(folder + "/VexorChipConfigurationProg.log");
  EXPECT_TRUE(log.ends_with("\r\r\n")) << "a cut record";
  // The held request was let go when the run ended, and the worker got through the rest of its
  // attempt before exit() went on; no attempt began after the end.
  const Lines lines = vxtest::Lines(vxtest::ParseLog(log));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "T RecvData"), c.attempts);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), c.done), std::max(c.attempts, 1L));
  if (c.button == IDC_WRITE_CONFIGURATION) {
    EXPECT_EQ(vxtest::ReadFile(folder + "/chip0.flash").size(), 152u) << "the write in flight did not complete";
  }
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramEndDeathTest,
    ::testing::Values(Case{"a read in its retries", R"({ "devices": [ { "fail_configuration_reads": 1000000 } ] })",
                           IDC_READ_CONFIGURATION, {0xC0, 0xCF}, 2, "U ERROR. Read operation failed!", 2},
                      Case{"a write in flight", R"({ "devices": [ { "flash_file": "chip0.flash" } ] })",
                           IDC_WRITE_CONFIGURATION, {0x40, 0xCF}, 1, "T \tWriteConfigureSettings SUCCESSFUL!", 0}),
    [](const auto& info) { return Joined(info.param, '_'); });

}  // namespace

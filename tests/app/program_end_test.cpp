// The end of the program while an operation runs: the display going away, or a termination signal.
// A lost display makes Qt's X11 platform call exit(1) on the user-interface thread, from inside the
// modal loop, and exit() goes on to the static destructors while the worker may still be inside the
// device library. A signal (SIGTERM, SIGHUP, SIGINT) is caught as the program's main catches it,
// and may come to any thread. Here the worker is held inside a request of the simulated chip (the
// host in force, built from a scenario as the program builds it) until the run ends, as a transfer
// on a silent chip is held until the end cancels it; then the display goes, or the signal comes.
// The program must end as it does when the display goes while it is idle, or by the signal: no
// sanitizer report, the worker out of the library first, the log file on a whole line, a write in
// flight completed and no temporary flash file left. A second signal while the program winds down
// ends it at once, by that signal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/orvandel_dlg.h"
#include "platform/process/run_end.h"
#include "platform/process/termination_signals.h"
#include "platform/ui/qt/termination_watch.h"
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

// An operation under way when the end comes.
struct Operation {
  const char* scenario;
  int button;
  std::array<UCHAR, 2> held;  // bmRequestType and bRequest of the request held in flight
  int occurrence;             // which one of them
  const char* done;           // the line the worker writes when it has got through its attempt
  long attempts;              // "RecvData" lines in all
};
constexpr Operation kReadInItsRetries{R"({ "devices": [ { "fail_configuration_reads": 1000000 } ] })",
                                      IDC_READ_CONFIGURATION, {0xC0, 0xCF}, 2, "U ERROR. Read operation failed!", 2};
constexpr Operation kWriteInFlight{R"({ "devices": [ { "flash_file": "chip0.flash" } ] })", IDC_WRITE_CONFIGURATION,
                                   {0x40, 0xCF}, 1, "T \tWriteConfigureSettings SUCCESSFUL!", 0};

// How the end comes while the worker is held.
struct Ending {
  int signal;        // 0: the display goes away; else this termination signal comes
  bool atTheWorker;  // the signal comes to the held worker's thread (else to the process, sent from the
                     // user-interface thread)
  int second;        // a second signal, at the worker once the run has ended (0: none)
};
constexpr Ending kDisplayLost{0, false, 0};

struct Case {
  const char* name;
  Operation operation;
  Ending ending;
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

// In the child: the program's start as far as the dialog, one click, and the end once the worker
// is inside the request; after the dialog, what the program does next. Never returns.
[[noreturn]] void EndDuringTheOperation(const Case& c) {
  if (chdir(Folder(c).c_str()) != 0) std::_Exit(3);
  setenv("VEXOR_SIMULATION", "scenario.json", 1);
  std::string error;
  if (!vxusb::InstallHostFromEnvironment(error) || !vxusb::BuildChosenHost(error)) std::_Exit(4);
  static NoPauses noPauses;
  vxplat::SetClock(&noPauses);
  static std::atomic<bool> inside{false};
  static std::atomic<int> seen{0};
  dynamic_cast<vxusb::SimulatedHost&>(vxusb::CurrentHost()).BeforeEachRequest([&c](const std::array<UCHAR, 8>& setup) {
    const Operation& operation = c.operation;
    if (setup[0] != operation.held[0] || setup[1] != operation.held[1] || ++seen != operation.occurrence) return;
    inside = true;
    vxui::testing::Wake();
    if (c.ending.atTheWorker) std::raise(c.ending.signal);
    if (!vxplat::WaitForRunEnd(kHoldBoundMs)) std::_Exit(kRunNeverEnded);
    if (c.ending.second) std::raise(c.ending.second);
  });
  vxui::testing::InitToolkit();
  std::optional<vxui::TerminationWatch> watch;
  if (c.ending.signal) {
    // At their defaults, as a shell hands them over, then caught as the program's main catches them.
    for (int signal : {SIGHUP, SIGTERM, SIGINT}) std::signal(signal, SIG_DFL);
    watch.emplace();
  }
  COrvandelDlg dialog;  // as the program keeps it: on the stack of a call that exit() never ends
  vxui::testing::RunWhenShown(
      [&c](HWND hwnd) {
        vxui::testing::Click(GetDlgItem(hwnd, c.operation.button));
        vxui::testing::ServeUntil([] { return inside.load(); });
        if (!c.ending.signal) std::exit(1);  // what Qt's X11 platform does when its connection breaks
        if (!c.ending.atTheWorker) kill(getpid(), c.ending.signal);
      },
      vxui::testing::AfterBody::KeepRunning);
  dialog.DoModal();
  // What the program does next: its application object waits for the workers, and its main ends
  // the process by the signal caught.
  dialog.WaitForWorkers();
  vxplat::EndByCaughtTerminationSignal();
  std::_Exit(5);
}

class ProgramEndDeathTest : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramEndDeathTest, AnEndWhileAWorkerIsInsideTheLibraryEndsTheProgramCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Case& c = GetParam();
  const Operation& operation = c.operation;
  const std::string folder = Folder(c);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  vxtest::WriteFile(folder + "/scenario.json", operation.scenario);
  const auto noReport = ::testing::Not(::testing::ContainsRegex("Sanitizer|runtime error"));
  const int endedBy = c.ending.second ? c.ending.second : c.ending.signal;
  if (endedBy == 0) {
    EXPECT_EXIT(EndDuringTheOperation(c), ::testing::ExitedWithCode(1), noReport);
  } else {
    EXPECT_EXIT(EndDuringTheOperation(c), ::testing::KilledBySignal(endedBy), noReport);
  }
  const std::string log = vxtest::ReadFile(folder + "/VexorChipConfigurationProg.log");
  EXPECT_TRUE(log.ends_with("\r\r\n")) << "a cut record";
  // The held request was let go when the run ended, and the worker got through the rest of its
  // attempt before the process ended; no attempt began after the end. A second signal ends the
  // process at once: the worker never gets through.
  const bool gotThrough = c.ending.second == 0;
  const Lines lines = vxtest::Lines(vxtest::ParseLog(log));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "T RecvData"), operation.attempts);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), operation.done), gotThrough ? std::max(operation.attempts, 1L) : 0);
  if (operation.button == IDC_WRITE_CONFIGURATION && gotThrough) {
    EXPECT_EQ(vxtest::ReadFile(folder + "/chip0.flash").size(), 152u) << "the write in flight did not complete";
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_THAT(entry.path().filename().string(),
                ::testing::AnyOf("scenario.json", "VexorChipConfigurationProg.log", "chip0.flash"));
  }
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramEndDeathTest,
    ::testing::Values(Case{"a read in its retries", kReadInItsRetries, kDisplayLost},
                      Case{"a write in flight", kWriteInFlight, kDisplayLost},
                      Case{"SIGTERM at the worker of a write in flight", kWriteInFlight, {SIGTERM, true, 0}},
                      Case{"SIGHUP during a write in flight", kWriteInFlight, {SIGHUP, false, 0}},
                      Case{"SIGINT during a read in its retries", kReadInItsRetries, {SIGINT, false, 0}},
                      Case{"a second signal while a write winds down", kWriteInFlight, {SIGTERM, false, SIGHUP}}),
    [](const auto& info) { return Joined(info.param, '_'); });

}  // namespace

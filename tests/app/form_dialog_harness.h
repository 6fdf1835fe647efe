// The main dialog with its form functions open to tests, run on the offscreen platform: on the
// user-interface thread, or on a worker whose control requests the user-interface thread serves
// from its modal loop, as a read or write worker's are.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/orvandel_dlg.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/scratch_directory.h"

class FormDialog : public COrvandelDlg {
 public:
  using COrvandelDlg::LogConfiguration;
  using COrvandelDlg::LogHexDump;
  using COrvandelDlg::OnBnClickedBatteryCharging;
  using COrvandelDlg::OnBnClickedIgnoreSessionUnderrun;
  using COrvandelDlg::OnBnClickedRandomize;
  using COrvandelDlg::OnCbnSelchangeChannelConfig;
  using COrvandelDlg::OnCbnSelchangeFifoMode;
  using COrvandelDlg::SaveDataFromUI;
  using COrvandelDlg::SaveDataToUI;
  // As a read attempt leaves it.
  void SetFirmwareVersion(DWORD version) { m_firmwareVersion = version; }
};

// One control of the running dialog, worked through window messages from any thread.
class Control {
 public:
  Control(HWND dialog, int id);
  std::u16string Text() const;
  void SetText(std::u16string_view text) const;
  bool Checked() const;
  void Check(bool checked) const;
  int Selection() const;
  void Select(int index) const;
  bool Enabled() const;
  void Enable(bool enabled) const;

 private:
  HWND m_hwnd;
};

enum class Caller { UiThread, Worker };
std::string CallerName(const ::testing::TestParamInfo<Caller>& info);

class FormDialogHarness : public ::testing::Test {
 protected:
  static void SetUpTestSuite();

  // Runs `body` inside a fresh dialog's modal loop, after its initialisation, on `caller`; the
  // dialog ends when `body` returns.
  void Run(Caller caller, const std::function<void(FormDialog& dialog, HWND hwnd)>& body);

  // The lines written to the log file since the last call (or since `body` began): "T <text>"
  // for a trace line, "U <text>" for a user line without its stamp.
  std::vector<std::string> NewLogLines();

 private:
  vxtest::ScratchDirectory m_directory;  // the log file lands here
  vxtest::FixedClock m_clock{SYSTEMTIME{2026, 12, 1, 14, 10, 20, 30, 400}};  // pins the stamps; never sleeps
  std::size_t m_logRead = 0;
};

// The same tests on the user-interface thread and on a worker thread.
class FormDialogTest : public FormDialogHarness, public ::testing::WithParamInterface<Caller> {
 protected:
  void Run(const std::function<void(FormDialog& dialog, HWND hwnd)>& body) { FormDialogHarness::Run(GetParam(), body); }
};

#define INSTANTIATE_ON_BOTH_THREADS(suite) \
  INSTANTIATE_TEST_SUITE_P(, suite, ::testing::Values(Caller::UiThread, Caller::Worker), CallerName)

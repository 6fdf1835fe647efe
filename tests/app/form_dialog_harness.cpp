/*
 * Drives the form dialog offscreen for tests. `Control` works one child window only through
 * `SendMessageW`, so a worker's requests are carried out on the user-interface thread by its
 * message loop. `Run` shows a fresh dialog and runs the body once it is shown, either directly or
 * on a worker the dialog starts; it then waits for the modal loop and the workers to end before
 * deleting the global logger. `NewLogLines` reads the log file from the offset where the last call
 * stopped, and turns each complete line into a "T " trace line or a "U " line with its stamp
 * removed.
 */
#include "tests/app/form_dialog_harness.h"

#include <regex>

#include "logging/logger.h"
#include "platform/ui/testing/ui_testing.h"

Control::Control(HWND dialog, int id) : m_hwnd(GetDlgItem(dialog, id)) {}

std::u16string Control::Text() const {
  std::u16string text;
  // The control fills the string whose address it is given. `SendMessageW` does not return until
  // the message is handled, so `text` is complete even when the caller is a worker.
  SendMessageW(m_hwnd, WM_VX_GETTEXTSTRING, 0, reinterpret_cast<LPARAM>(&text));
  return text;
}

void Control::SetText(std::u16string_view text) const {
  // A string view need not end in a terminator, so a terminated copy is passed to `WM_SETTEXT`.
  const std::u16string terminated(text);
  SendMessageW(m_hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(terminated.c_str()));
}

bool Control::Checked() const { return SendMessageW(m_hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void Control::Check(bool checked) const {
  SendMessageW(m_hwnd, BM_SETCHECK, static_cast<WPARAM>(checked ? BST_CHECKED : BST_UNCHECKED), 0);
}
int Control::Selection() const { return static_cast<int>(SendMessageW(m_hwnd, CB_GETCURSEL, 0, 0)); }
void Control::Select(int index) const { SendMessageW(m_hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
bool Control::Enabled() const { return SendMessageW(m_hwnd, WM_VX_ISENABLED, 0, 0) != 0; }
void Control::Enable(bool enabled) const { SendMessageW(m_hwnd, WM_VX_ENABLE, enabled ? TRUE : FALSE, 0); }

// These names become the suffixes of the parameterised tests' names.
std::string CallerName(const ::testing::TestParamInfo<Caller>& info) {
  return info.param == Caller::UiThread ? "OnTheUiThread" : "OnAWorker";
}

void FormDialogHarness::SetUpTestSuite() { vxui::testing::InitToolkit(); }

namespace {

struct WorkerJob {
  FormDialog* dialog;
  HWND hwnd;
  const std::function<void(FormDialog&, HWND)>* body;
};

// Runs on the worker thread. Ending the dialog once the body returns is what lets `DoModal` on the
// user-interface thread return.
unsigned RunWorkerJob(void* argument) {
  auto* job = static_cast<WorkerJob*>(argument);
  (*job->body)(*job->dialog, job->hwnd);
  EndDialog(job->hwnd, IDOK);
  return 0;
}

}  // namespace

void FormDialogHarness::Run(Caller caller, const std::function<void(FormDialog&, HWND)>& body) {
  FormDialog dialog;
  // The job lives on `Run`'s stack. It outlives the worker because `WaitForWorkers` is called
  // before `Run` returns.
  WorkerJob job{&dialog, nullptr, &body};
  if (caller == Caller::UiThread) {
    vxui::testing::RunWhenShown([&](HWND hwnd) {
      // Lines already written, such as the banner, are skipped, so that the body sees only its own
      // lines.
      NewLogLines();  // the banner
      body(dialog, hwnd);
    });
  } else {
    vxui::testing::RunWhenShown(
        [&](HWND hwnd) {
          NewLogLines();
          job.hwnd = hwnd;
          // If no worker starts, the failure is recorded and the dialog is ended here, so that
          // `DoModal` still returns.
          if (!dialog.StartWorker(&RunWorkerJob, &job)) {
            ADD_FAILURE() << "no worker thread";
            EndDialog(hwnd, IDOK);
          }
        },
        vxui::testing::AfterBody::KeepRunning);
  }
  dialog.DoModal();
  dialog.WaitForWorkers();
  delete g_pLogger;  // the program keeps its logger; each dialog here gets a new one
  g_pLogger = nullptr;
}

std::vector<std::string> FormDialogHarness::NewLogLines() {
  const std::string file = vxtest::ReadFile("VexorChipConfigurationProg.log");
  // A bracketed date and time with milliseconds, then a bracketed number of at least six digits,
  // then a space, at the start of a user line.
  static const std::regex stamp(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\]\[\d{6,}\] )");
  std::vector<std::string> lines;
  // On disk every line ends "\r\r\n" (its "\r\n" in text mode); a "\n" inside it became "\r\n".
  for (std::size_t end; m_logRead < file.size() && (end = file.find("\r\r\n", m_logRead)) != std::string::npos;
       m_logRead = end + 3) {
    // Line breaks inside an entry are turned back into "\n", so an entry written across several
    // lines compares as one string.
    std::string line = std::regex_replace(file.substr(m_logRead, end - m_logRead), std::regex("\r\n"), "\n");
    std::smatch match;
    if (std::regex_search(line, match, stamp))
      lines.push_back("U " + match.suffix().str());
    else
      lines.push_back("T " + line);
  }
  return lines;
}

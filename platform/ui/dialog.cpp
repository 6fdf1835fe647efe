/*
 * Runs a CDialog's modal life and counts its worker threads. DoModal finds the template and hands
 * the dialog to the Qt host. EndDialog asks the dialog window to end its loop. StartWorker raises
 * m_runningWorkers before the thread exists, and each worker lowers it on return. WaitForWorkers
 * and WaitForOtherWorkers sleep on m_workersEnded until the count drops far enough.
 */
#include "platform/ui/dialog.h"

#include <chrono>

#include "platform/ui/qt/dialog_host.h"
#include "platform/ui/resources.h"
#include "platform/ui/send_message.h"
#include "platform/win32/handles.h"
#include "platform/win32/threads.h"

namespace {

struct WorkerStart {
  CDialog* dialog;
  unsigned (*proc)(void*);
  void* argument;
};

thread_local const CDialog* t_workerOf = nullptr;  // the dialog whose worker the thread is

}  // namespace

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  // An already bound control keeps its handle, so later UpdateData calls leave the binding as it
  // is.
  if (IsWindow(control.m_hWnd)) return;  // bound to this dialog window already
  control.m_hWnd = GetDlgItem(pDX->m_pDlgWnd->m_hWnd, id);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  return SendMessageW(dialog, WM_VX_ENDDIALOG, static_cast<WPARAM>(result), 0) ? TRUE : FALSE;
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
  const vxui::DialogTemplate* dialogTemplate = vxui::FindDialogTemplate(static_cast<int>(m_nIDTemplate));
  if (!dialogTemplate) return -1;
  return vxui::detail::DialogHost::RunModal(*this, *dialogTemplate);
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::StartWorker(unsigned (*proc)(void*), void* argument) {
  {
    std::lock_guard lock(m_workersMutex);
    // Counted before the thread starts, so a WaitForWorkers call made right after StartWorker
    // cannot see zero while the worker has yet to run.
    ++m_runningWorkers;
  }
  auto* start = new WorkerStart{this, proc, argument};
  const auto thread = _beginthreadex(
      nullptr, 0,
      [](void* context) -> unsigned {
        auto* s = static_cast<WorkerStart*>(context);
        // Copied out before the heap record is freed. The new thread owns and deletes the record;
        // the starter deletes it only when no thread began.
        const WorkerStart work = *s;
        delete s;
        t_workerOf = work.dialog;
        const unsigned code = work.proc(work.argument);
        work.dialog->WorkerEnded();  // the last touch of the dialog
        return code;
      },
      start, 0, nullptr);
  if (!thread) {
    delete start;
    WorkerEnded();
    return FALSE;
  }
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  return TRUE;
}

void CDialog::WorkerEnded() {
  std::lock_guard lock(m_workersMutex);
  --m_runningWorkers;
  // Notified under the lock: the waiter cannot return, and destroy the dialog, before this is done.
  m_workersEnded.notify_all();
}

void CDialog::WaitForWorkers() {
  std::unique_lock lock(m_workersMutex);
  m_workersEnded.wait(lock, [this] { return m_runningWorkers == 0; });
}

bool CDialog::WaitForOtherWorkers(DWORD timeoutMs) {
  // A worker that waits for its siblings counts itself out: with two workers running, the calling
  // one waits until the count is 1.
  const int calling = t_workerOf == this ? 1 : 0;
  std::unique_lock lock(m_workersMutex);
  return m_workersEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [this, calling] { return m_runningWorkers <= calling; });
}

int CDialog::RunningWorkers() const {
  std::lock_guard lock(m_workersMutex);
  return m_runningWorkers;
}

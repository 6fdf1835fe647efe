// Modal dialogs built from a registered template (dialog_template.h), rendered with Qt Widgets.
//
// DoModal creates the dialog window and its controls, calls OnInitDialog, shows the dialog and
// runs its modal loop on the calling thread, which becomes the user-interface thread: it serves
// the window requests of worker threads while the loop runs. Esc and the close box end the
// dialog with IDCANCEL; Enter ends it with IDOK unless a push button has the focus, which Enter
// then clicks. A control disabled while it has the focus keeps it: Enter and Space then do
// nothing. Tab and Shift+Tab go from tab stop to tab stop in template order, a radio group being
// one stop entered at its checked button; the arrow keys move the choice within a radio group.
// When the loop ends (modal_run.h), worker threads' window requests fail at once, their pauses
// (Sleep) end early and no new device request begins; WaitForWorkers then waits for the workers
// that StartWorker started, so that none of them outlives the dialog object.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/ui/message_map.h"
#include "platform/ui/send_message.h"
#include "platform/ui/wnd.h"

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
using INT_PTR = std::intptr_t;

class CDialog;

namespace vxui::detail {
class DialogHost;
class ModalRun;
}

// The record of one data exchange between a dialog and its member objects.
class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
};

// Binds `control` to the dialog's control `id` (once per dialog window).
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

// Ends the modal loop of `dialog` with `result` (a request to its thread).
BOOL EndDialog(HWND dialog, INT_PTR result);

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // Runs the dialog; returns how it ended (IDOK, IDCANCEL, the EndDialog value), or -1 when it
  // could not be created (no template, no toolkit).
  virtual INT_PTR DoModal();
  void EndDialog(int result);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  // Starts `proc(argument)` on a worker thread (_beginthreadex) that the dialog counts until it
  // returns; FALSE when no thread could be started. The thread's handle is not kept.
  BOOL StartWorker(unsigned (*proc)(void*), void* argument);
  // Waits until every worker that StartWorker started has returned. Called after DoModal, before
  // the dialog object is destroyed.
  void WaitForWorkers();
  // Waits at most `timeoutMs` until every worker has returned but the calling thread, when it is
  // one of them; true when they have.
  bool WaitForOtherWorkers(DWORD timeoutMs);
  int RunningWorkers() const;
  // True from the end of the modal loop until the next DoModal (any thread): a worker that sees it
  // leaves out the steps that would only serve the window that is gone.
  bool Ended() const { return m_ended.load(); }
  // Runs `call()` on the dialog's thread, as a worker's window request runs there: at once on that
  // thread, else queued and waited for. FALSE, without running it, when the dialog has no window
  // or, from another thread, once the dialog has ended.
  template <typename F>
  BOOL CallOnDialogThread(F& call) {
    return vxui::CallOnWindowThread(m_hWnd, [](void* c) { (*static_cast<F*>(c))(); }, &call);
  }

 protected:
  // Binds the member controls (DoDataExchange) and returns TRUE: the focus then goes to the
  // first visible and enabled tab stop.
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(CDataExchange* pDX);
  virtual void OnOK();
  virtual void OnCancel();

  DECLARE_MESSAGE_MAP()

 private:
  friend class vxui::detail::DialogHost;
  friend class vxui::detail::ModalRun;
  void WorkerEnded();

  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;
  mutable std::mutex m_workersMutex;
  std::condition_variable m_workersEnded;
  int m_runningWorkers = 0;  // guarded by m_workersMutex
  std::atomic<bool> m_ended{false};
};

class CDialogEx : public CDialog {
 public:
  explicit CDialogEx(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}

 protected:
  DECLARE_MESSAGE_MAP()
};

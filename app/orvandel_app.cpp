#include "app/orvandel_app.h"

#include "app/orvandel_dlg.h"
#include "platform/win32/events.h"
#include "platform/win32/handles.h"
#include "platform/win32/last_error.h"

COrvandelApp theApp;

namespace {
// The single-instance guard's name, declared so that the program's entry can check it first: a
// start that cannot keep to one copy says why there, instead of ending silently here.
const vxplat::EventName theGuardName(u"Vexor16ChipConfigurationProg");
}  // namespace

COrvandelApp::COrvandelApp() : CWinApp(nullptr) {
  // Kept as the framework's setting; there is no restart manager here.
  m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

// Common controls, rich edit classes, control containment, the shell manager, the visual
// manager and the registry key have no counterpart here: the toolkit needs no registration, and
// the programmer keeps no settings.
BOOL COrvandelApp::InitInstance() {
  CWinApp::InitInstance();

  // The single-instance guard: the name lives as long as this process, for all of the user's sessions.
  HANDLE guard = CreateEventW(nullptr, TRUE, FALSE, theGuardName.Get());
  if (!guard) return FALSE;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(guard);
    return FALSE;
  }

  {
    COrvandelDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // Workers still running see the dialog's end (their window requests fail, their pauses end,
    // no new device request begins and a read in flight is given up), so they are done soon; they
    // are waited for here, so that none outlives the dialog object.
    dlg.WaitForWorkers();
    m_pMainWnd = nullptr;
  }
  return FALSE;
}

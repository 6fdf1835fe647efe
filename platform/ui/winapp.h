// CWinApp: the one application object. The program defines it as a global; the framework's entry
// point (main, in platform/ui) makes the toolkit ready, runs its InitInstance and, when that
// returns FALSE, its ExitInstance, and ends the process with ExitInstance's result.
#pragma once

#include "platform/ui/wnd.h"
#include "platform/win32/types.h"

// Restart Manager support flags. There is no restart manager here: the flag is kept, not used.
inline constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_RESTART = 0x01;

class CWinApp : public CCmdTarget {
 public:
  // `appName` null: the program's name. Makes this the process's application object.
  explicit CWinApp(LPCWSTR appName = nullptr);
  ~CWinApp() override;

  // Start-up of the application; the base does nothing and returns TRUE.
  virtual BOOL InitInstance();
  // End of the application; returns the process's exit code (0).
  virtual int ExitInstance();

  CWnd* m_pMainWnd = nullptr;
  DWORD m_dwRestartManagerSupportFlags = 0;
  LPCWSTR m_pszAppName;
};

// The application object, or null when the program defines none.
CWinApp* AfxGetApp();

// CCmdTarget and CWnd: the framework's objects for windows. A CWnd works its window only through
// window messages (SendMessageW), so that a call on the window's own thread runs at once and a
// call from a worker thread is a request that the window's thread carries out (or refuses once
// the dialog has ended). The state of a control lives in its window, not in the CWnd.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ui/cstring.h"
#include "platform/ui/gdi.h"
#include "platform/ui/message_map.h"
#include "platform/ui/window.h"
#include "platform/win32/types.h"

class CCmdTarget {
 public:
  CCmdTarget() = default;
  virtual ~CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;

  // Runs the first row of the message map chain that matches; FALSE when none does.
  BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  ~CWnd() override;

  HWND GetSafeHwnd() const { return m_hWnd; }
  // Binds this object to a window; FALSE when it is bound already or the window is not valid.
  BOOL Attach(HWND hwnd);
  HWND Detach();

  // The control `id` of this window, as an object that lives as long as this one; null when none.
  CWnd* GetDlgItem(int id) const;

  void SetWindowText(LPCWSTR text);
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const;
  // Enables or disables; returns nonzero when the window was disabled before.
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  // SW_HIDE, SW_SHOW, SW_MINIMIZE, SW_RESTORE; returns nonzero when the window was visible before.
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  BOOL IsIconic() const;
  void GetClientRect(LPRECT rect) const;
  void SetFocus();
  // WM_SETICON; returns the previous icon (always null here).
  HICON SetIcon(HICON icon, BOOL bigIcon);
  LRESULT SendMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const;

  // The window's message procedure: the message map, else DefWindowProc.
  virtual LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);

  // The window this object is bound to; null when none. Set on the window's thread before any
  // other thread can see the object, and never changed while other threads use it.
  HWND m_hWnd = nullptr;

  // The default procedure of the window's class, which DefWindowProc calls (set by the framework
  // when it creates the window).
  void SetDefaultProc(std::function<LRESULT(UINT, WPARAM, LPARAM)> proc) { m_defaultProc = std::move(proc); }

 protected:
  virtual LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam);

  // Default processing of their messages.
  void OnPaint();
  void OnSysCommand(UINT id, LPARAM lparam);
  HCURSOR OnQueryDragIcon();

 private:
  std::function<LRESULT(UINT, WPARAM, LPARAM)> m_defaultProc;
  mutable std::mutex m_childrenMutex;
  mutable std::map<HWND, std::unique_ptr<CWnd>> m_children;  // guarded by m_childrenMutex
};

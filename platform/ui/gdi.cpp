/*
 * Answers window geometry queries by sending the window a request message, gives fixed system
 * metrics, and wraps one WM_PAINT's BeginPaint and EndPaint pair in CPaintDC.
 */
#include "platform/ui/gdi.h"

#include "platform/ui/messages.h"
#include "platform/ui/send_message.h"
#include "platform/ui/wnd.h"

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    default:
      return 0;
  }
}

BOOL IsIconic(HWND hwnd) { return SendMessageW(hwnd, WM_VX_ISICONIC, 0, 0) ? TRUE : FALSE; }

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  *rect = RECT{};
  return SendMessageW(hwnd, WM_VX_GETCLIENTRECT, 0, reinterpret_cast<LPARAM>(rect)) ? TRUE : FALSE;
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { BeginPaint(m_hWnd, &m_ps); }
CPaintDC::~CPaintDC() { EndPaint(m_hWnd, &m_ps); }

// Painting and geometry: rectangles, device contexts, icons drawn into a window, system metrics.
// A device context exists only while the toolkit paints a window (between BeginPaint and
// EndPaint inside WM_PAINT); drawing outside of that does nothing.
#pragma once

#include "platform/ui/window.h"
#include "platform/win32/types.h"

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;

struct HDC__;
using HDC = HDC__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;  // icons and cursors are the same kind of image

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};

// The device context of the paint under way for `hwnd` (inside its WM_PAINT), or null.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// Draws the icon's SM_CXICON x SM_CYICON image with its top left corner at (x, y) of the client area.
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);

inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
// SM_CXICON and SM_CYICON: the size of a window's large icon, 32 pixels. Others: 0.
int GetSystemMetrics(int index);

// TRUE while the window is minimised.
BOOL IsIconic(HWND hwnd);
// The client area: left and top 0, right and bottom its width and height in pixels.
BOOL GetClientRect(HWND hwnd, RECT* rect);

// The framework's paint device context of one WM_PAINT.
class CWnd;
class CPaintDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC();
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;
  HDC GetSafeHdc() const { return m_ps.hdc; }
  operator HDC() const { return m_ps.hdc; }  // NOLINT
  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_ps.hdc, x, y, icon); }

 private:
  HWND m_hWnd;
  PAINTSTRUCT m_ps{};
};

// Window messages and their constants, with the values Windows gives them. Controls answer them in
// their handlers; the logger, the dialog and the workers send them with SendMessageW.
#pragma once

#include "platform/win32/types.h"

// Text of a window: WM_SETTEXT (lparam: const WCHAR*; an edit's undo history is emptied), WM_GETTEXT (wparam: buffer size in units,
// lparam: WCHAR* buffer; returns the units copied), WM_GETTEXTLENGTH (returns the length in units).
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
// Painting: WM_PAINT asks a window to paint its client area (BeginPaint gives the device context
// while the toolkit paints it); WM_ICONERASEBKGND (wparam: HDC) fills a minimised window's background.
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_ICONERASEBKGND = 0x0027;
// WM_CLOSE: the window is asked to close (a dialog treats it as IDCANCEL).
inline constexpr UINT WM_CLOSE = 0x0010;
// The cursor to show while a minimised window is dragged (returns an HCURSOR, or 0 for the default).
inline constexpr UINT WM_QUERYDRAGICON = 0x0037;
// A window's icon: wparam ICON_SMALL or ICON_BIG, lparam the icon.
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;
// A control's notification to its dialog: wparam MAKEWPARAM(id, code), lparam the control's HWND.
inline constexpr UINT WM_COMMAND = 0x0111;
// A command of the window menu or title bar: wparam SC_*, lparam the pointer position.
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_RESTORE = 0xF120;

// Requests of our own. Windows does these with calls rather than messages; here every operation on
// a window is a message, so that a worker thread's call is carried out by the owning thread.
// WM_VX_ENABLE: wparam TRUE/FALSE; returns nonzero when the window was disabled before.
// WM_VX_SHOW: wparam SW_*; returns nonzero when the window was visible before.
// WM_VX_ISENABLED, WM_VX_ISVISIBLE, WM_VX_ISICONIC: return TRUE or FALSE.
// WM_VX_GETTEXTSTRING: lparam std::u16string* that receives the whole text at once.
// WM_VX_GETCLIENTRECT: lparam RECT* that receives the client area (0,0 to width,height).
// WM_VX_SETFOCUS: gives the window the keyboard focus. WM_VX_ENDDIALOG: wparam the dialog's result.
inline constexpr UINT WM_VX_ENABLE = 0x8001;
inline constexpr UINT WM_VX_ISENABLED = 0x8002;
inline constexpr UINT WM_VX_SHOW = 0x8003;
inline constexpr UINT WM_VX_ISVISIBLE = 0x8004;
inline constexpr UINT WM_VX_ISICONIC = 0x8005;
inline constexpr UINT WM_VX_GETTEXTSTRING = 0x8006;
inline constexpr UINT WM_VX_GETCLIENTRECT = 0x8007;
inline constexpr UINT WM_VX_SETFOCUS = 0x8008;
inline constexpr UINT WM_VX_ENDDIALOG = 0x8009;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

// Edit and rich edit controls. A line break in their text is "\r\n"; "\r\n", "\r" and "\n" put into them
// each make one break. EM_SETSEL: wparam start, lparam end (-1, -1: the insertion point
// at the end of the text). EM_REPLACESEL: wparam can-undo flag (FALSE: the user cannot undo the
// insertion, nor anything before it), lparam const WCHAR* text put in place of the selection.
// EM_LINESCROLL: wparam characters, lparam lines to scroll.
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_LINESCROLL = 0x00B6;
inline constexpr UINT EM_REPLACESEL = 0x00C2;

// Buttons: the check state of check boxes and radio buttons.
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr LRESULT BST_UNCHECKED = 0;
inline constexpr LRESULT BST_CHECKED = 1;
// Notification code of a click (the high word of WM_COMMAND's wparam).
inline constexpr WORD BN_CLICKED = 0;

// Combo boxes. CB_ADDSTRING (lparam: const WCHAR*) returns the new item's index; CB_GETCURSEL
// returns the selected index or CB_ERR; CB_SETCURSEL (wparam: index) returns it or CB_ERR.
inline constexpr UINT CB_ADDSTRING = 0x0143;
// CB_GETCOUNT returns the number of items; CB_GETLBTEXTLEN (wparam: index) an item's length in
// units, CB_GETLBTEXT (wparam: index, lparam: WCHAR* buffer of that length + 1) copies it; both CB_ERR
// for a bad index. CB_RESETCONTENT empties the list.
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr LRESULT CB_ERR = -1;
// Notification code of a user's pick in the list (the high word of WM_COMMAND's wparam).
inline constexpr WORD CBN_SELCHANGE = 1;

// SendMessageTimeoutW flag: wait for the reply, up to the time-out, serving nothing meanwhile.
inline constexpr UINT SMTO_NORMAL = 0x0000;

inline constexpr WORD LOWORD(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
inline constexpr WORD HIWORD(std::uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
inline constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

// Window messages and their constants, with the values Windows gives them. Controls answer them in
// their handlers; the logger, the dialog and the workers send them with SendMessageW.
#pragma once

#include "platform/win32/types.h"

// Text of a window: WM_SETTEXT (lparam: const WCHAR*), WM_GETTEXT (wparam: buffer size in units,
// lparam: WCHAR* buffer; returns the units copied), WM_GETTEXTLENGTH (returns the length in units).
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
// A window's icon: wparam ICON_SMALL or ICON_BIG, lparam the icon.
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;
// A control's notification to its dialog: wparam MAKEWPARAM(id, code), lparam the control's HWND.
inline constexpr UINT WM_COMMAND = 0x0111;

// Edit and rich edit controls. EM_SETSEL: wparam start, lparam end (-1, -1: the insertion point
// at the end of the text). EM_REPLACESEL: wparam can-undo flag, lparam const WCHAR* text put in
// place of the selection. EM_LINESCROLL: wparam characters, lparam lines to scroll.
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
inline constexpr UINT CB_GETCURSEL = 0x0147;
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

// Dialog templates as data: the dialog's caption, size and styles and one row per control (kind,
// id, text, the group box it sits in, position and size in dialog units, styles). The row order is
// the tab order and the order of the radio groups. Laid out with one linear scale from dialog
// units to pixels taken from the dialog's font, the same for every control, widened where a text
// would not fit its control.
#pragma once

#include <span>

#include "platform/ui/gdi.h"
#include "platform/win32/types.h"

// Window styles (top-level and child), with the values Windows gives them.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_GROUP = 0x00020000;        // child: starts a group (radio buttons)
inline constexpr DWORD WS_TABSTOP = 0x00010000;      // child: Tab stops at it
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;  // top-level
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;  // top-level
inline constexpr DWORD WS_THICKFRAME = 0x00040000;   // top-level: a sizing border
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
// Dialog styles.
inline constexpr DWORD DS_3DLOOK = 0x0004;
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
// Edit styles.
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_WANTRETURN = 0x1000;
inline constexpr DWORD ES_NUMBER = 0x2000;  // the user can type digits only
// Button styles.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
// Combo box styles: a drop-down list cannot be typed into.
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_SORT = 0x0100;
// Static styles.
inline constexpr DWORD SS_LEFT = 0x0000;

inline constexpr int IDC_STATIC = -1;

namespace vxui {

enum class ControlKind {
  StaticText,    // "Static", SS_LEFT
  GroupBox,      // "Button", BS_GROUPBOX: a frame with its text, transparent to the mouse
  RichEdit,      // "RichEdit20W": single-line, or multiline with ES_MULTILINE; plain text only
  PushButton,    // "Button", BS_PUSHBUTTON
  CheckBox,      // "Button", BS_AUTOCHECKBOX
  RadioButton,   // "Button", BS_AUTORADIOBUTTON: a click checks it and clears its group
  DropDownList,  // "ComboBox", CBS_DROPDOWNLIST; cy includes the dropped list
};

struct DialogControl {
  ControlKind kind;
  int id;
  const WCHAR* text;   // null: none
  const WCHAR* group;  // text of the group box the control sits in; null: none
  short x, y, cx, cy;  // dialog units
  DWORD style;
};

struct DialogTemplate {
  const WCHAR* caption;
  short x, y, cx, cy;  // dialog units
  DWORD style;
  DWORD exStyle;
  const WCHAR* fontName;
  int pointSize;
  std::span<const DialogControl> controls;
};

// The window class name of a control kind ("Static", "Button", "RichEdit20W", "ComboBox").
const WCHAR* ControlClassName(ControlKind kind);

// Height in dialog units of a drop-down list's closed field (the template's cy includes the list).
inline constexpr short kDropDownFieldHeight = 14;

// The scale from dialog units to pixels: a horizontal unit is baseX / 4 pixels, a vertical one
// baseY / 8, where baseX is the font's average character width (or more, where a text needs more
// room than the font's average gives it) and baseY its height. Either may hold a fraction of a pixel.
struct DialogUnitScale {
  double baseX;
  double baseY;
};
// A rectangle in dialog units (x, y, width, height) in pixels, rounded as Windows rounds it.
RECT MapDialogUnits(const DialogUnitScale& scale, int x, int y, int cx, int cy);
// The rectangle in pixels that a control takes (a drop-down list: its closed field).
RECT ControlRect(const DialogUnitScale& scale, const DialogControl& control);

}  // namespace vxui

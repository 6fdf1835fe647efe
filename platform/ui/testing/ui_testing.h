// Test aids for dialogs: run code inside a dialog's modal loop, act like a user (mouse clicks,
// keys, the close box, picks from a list), look at focus, geometry and pixels. Linked only into
// tests. Every function runs on the user-interface thread, inside the modal loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/window.h"

namespace vxui::testing {

// Makes the toolkit ready in a test process (QT_QPA_PLATFORM chooses the platform, "offscreen"
// when it is not set). Called once before the first dialog; later calls do nothing.
void InitToolkit();

// What DoModal returns when the code given to RunWhenShown left the dialog running.
inline constexpr INT_PTR kNotEnded = -2;
enum class AfterBody { EndDialog, KeepRunning };
// Runs `body` inside the next dialog's modal loop once the dialog is shown. When `body` returns
// and the dialog still runs, it is ended with kNotEnded, unless `after` is KeepRunning (the body
// then leaves the ending to someone else, such as a worker thread).
void RunWhenShown(std::function<void(HWND dialog)> body, AfterBody after = AfterBody::EndDialog);

// Lets the toolkit handle what is pending (posted events, window requests of workers).
void ProcessEvents();
// Serves the toolkit's events, the window requests of worker threads among them, until `done`
// holds. `done` is tested first and after every batch of events; a thread that makes it hold
// without sending a window request calls Wake() afterwards.
void ServeUntil(const std::function<bool()>& done);
// From any thread: makes a ServeUntil in progress test its condition again.
void Wake();
// Serves until every worker that `dialog` started has returned.
void ServeUntilWorkersEnd(CDialog& dialog);

// While it lives, the dialogs that start give every window request of their workers that has a
// time-out at least kLongRequestTimeOutMs: a test that compares the log pane is not at the mercy of
// a loaded machine, and a fault that keeps the user-interface thread from serving (a logger request
// from it while a worker holds the logger) fails the test once the bound has run out instead of
// hanging it. Requests without a time-out keep waiting; the dialog ending still refuses them all.
inline constexpr DWORD kLongRequestTimeOutMs = 10000;
class LongRequestTimeOuts {
 public:
  LongRequestTimeOuts();
  ~LongRequestTimeOuts();
  LongRequestTimeOuts(const LongRequestTimeOuts&) = delete;
  LongRequestTimeOuts& operator=(const LongRequestTimeOuts&) = delete;
};

// A user's left click on the control (a check box or radio button: on its box).
void Click(HWND control);
// Ctrl+Y redoes under Qt's Windows key bindings (those of the offscreen platform), Ctrl+Shift+Z
// under those and the X11 ones.
enum class Key { Enter, Escape, Space, Tab, ShiftTab, Up, Down, Left, Right, CtrlZ, CtrlY, CtrlShiftZ };  // the order of kStrokes in ui_testing.cpp
// A user's key press, the control having the keyboard focus.
void Press(HWND control, Key key);
// A user's key press wherever the dialog's keyboard focus is.
void PressAtFocus(HWND dialog, Key key);
// A user typing `text` into the control, which gets the keyboard focus first.
void Type(HWND control, const std::u16string& text);
// A key press that types `text` as a keyboard layout gives it (a single character: U+200C, which
// Shift+Space types on a Persian layout, a character beyond U+FFFF as its two units), with
// `modifiers` held, into the control, which gets the keyboard focus first.
enum class Modifiers { None, Shift, Ctrl, CtrlShift };
void TypeKey(HWND control, const std::u16string& text, Modifiers modifiers);
// An input method's commit of `commit` into the control, which gets the keyboard focus first: it
// replaces `replacementLength` units from `replacementStart` units off the insertion point.
void CommitInput(HWND control, const std::u16string& commit, int replacementStart = 0, int replacementLength = 0);

// The ways a user puts text into an edit at its insertion point: the clipboard by Ctrl+V, by
// Shift+Insert or by the context menu's Paste, the X11 selection by Ctrl+Shift+Insert or a middle
// click (only where the clipboard has a selection: see SupportsSelection), each replacing the
// selection, or a drag of the text from elsewhere dropped there (the drag leaves no selection).
enum class PasteRoute { CtrlV, ShiftInsert, ContextMenu, CtrlShiftInsert, MiddleClick, Drop };
// Whether the platform's clipboard has an X11 selection (Qt's offscreen platform has none).
bool SupportsSelection();
// A user's paste of `text` by `route`: the text goes to the clipboard or the selection first (a
// drop carries it). The control gets the keyboard focus first and keeps its insertion point.
void Paste(HWND control, const std::u16string& text, PasteRoute route = PasteRoute::CtrlV);
// Whether the user's undo and redo of a one-line edit would change anything.
bool CanUndo(HWND edit);
bool CanRedo(HWND edit);
// A user's pick of item `index` from a drop-down list, with the mouse.
void Pick(HWND comboBox, int index);
// A click on the dialog's close box.
void ClickCloseBox(HWND dialog);

// The whole text of a window (an edit, a button's caption, the dialog's caption).
std::u16string WindowText(HWND hwnd);

// The control that has the dialog's keyboard focus (a disabled one that keeps it included), or null.
HWND FocusedControl(HWND dialog);

// Runs `action` once, the next time `control` is enabled, from within the request that enables it:
// a worker thread that sent that request is still waiting for it while `action` runs.
void WhenNextEnabled(HWND control, std::function<void()> action);
// How far, in pixels, the character at `position` of a multiline edit stands from the start of its line.
int OffsetInLine(HWND edit, int position);
// The control's rectangle in pixels, in the dialog's client coordinates.
RECT ControlRectangle(HWND control);
// The dialog's controls, one for each row of its template, in the template's order.
std::vector<HWND> Controls(HWND dialog);
// The rectangle that a group box's title takes on its frame's top line, in the dialog's client
// coordinates.
RECT TitleRectangle(HWND groupBox);
// The controls of the dialog whose text does not fit the room that their style leaves for it (a
// label's, a check box's or radio button's beside its indicator, a push button's inside its frame,
// a group box's title on its frame, a list's longest entry beside its arrow), each as
// "text: needs WxH px, has WxH px"; empty when every text fits.
std::vector<std::string> TextsThatDoNotFit(HWND dialog);

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;  // 0xAARRGGBB, rows from the top
  std::uint32_t At(int x, int y) const { return argb[static_cast<std::size_t>(y) * width + x]; }
};
// The dialog's own painting of its client area, without its controls.
Image RenderDialogOnly(HWND dialog);
// A picture of the whole dialog with its controls in the pixels of its screen's device: a pixel of
// the dialog's coordinates is `scale` of them in either direction (QT_SCALE_FACTOR, the desktop's
// scale).
struct DevicePicture {
  Image image;
  double scale = 1;
};
DevicePicture PictureInDevicePixels(HWND dialog);
// Saves a picture of the whole dialog with its controls as PNG; false when it could not be written.
bool SaveScreenshot(HWND dialog, const std::string& path);

// Calls `observer` with every notification (WM_COMMAND's wparam and lparam) that a control sends
// its dialog; null stops it.
void ObserveNotifications(std::function<void(HWND dialog, WPARAM wparam, LPARAM lparam)> observer);

}  // namespace vxui::testing

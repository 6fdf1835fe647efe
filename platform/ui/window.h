// Windows: objects with an id, a kind and a message handler, reached through an HWND and owned by
// the thread that created them. The dialog framework creates one per control; the logger only
// holds the log pane's HWND and sends it messages (send_message.h).
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "platform/win32/types.h"

struct HWND__;
using HWND = HWND__*;  // opaque; values are never reused, so a stale handle stays invalid

namespace vxui {

// Answers one message. Runs on the window's owning thread only.
using MessageHandler = std::function<LRESULT(UINT message, WPARAM wparam, LPARAM lparam)>;

// Creates a window owned by the calling thread and served, for senders on other threads, by the
// dispatcher bound to this thread (dispatcher.h); without one, only the owning thread reaches it.
// `kind` is the window class ("RichEdit20W", "Button", "ComboBox", "Dialog"), `id` the control
// id, `parent` the dialog holding it or null. Never returns null.
HWND CreateWindowHandle(const WCHAR* kind, int id, MessageHandler handler, HWND parent = nullptr);
// Destroys a window and, first, every window whose parent it is. Only the owning thread may do
// so: FALSE (ERROR_ACCESS_DENIED) from another thread, FALSE (ERROR_INVALID_WINDOW_HANDLE) for an
// unknown handle. A handler that is running finishes; no message reaches the window afterwards.
BOOL DestroyWindowHandle(HWND hwnd);
// Destroys every window the calling thread owns (a thread that ends takes its windows with it).
void DestroyThreadWindows();
// The window's class name; empty for an unknown handle.
std::u16string GetWindowKind(HWND hwnd);
// The thread that owns the window; a default id for an unknown handle.
std::thread::id GetWindowThread(HWND hwnd);
// Number of live windows (tests check that nothing is left behind).
std::size_t WindowCount();

}  // namespace vxui

// TRUE while the handle names a live window.
BOOL IsWindow(HWND hwnd);
// The window's control id; 0 (ERROR_INVALID_WINDOW_HANDLE) for an unknown handle.
int GetDlgCtrlID(HWND hwnd);
// The window's parent; null when it has none or the handle is unknown.
HWND GetParent(HWND hwnd);
// The child of `dialog` with control id `id`; null (ERROR_INVALID_WINDOW_HANDLE) when none.
HWND GetDlgItem(HWND dialog, int id);

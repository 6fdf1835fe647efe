// Sending a message to a window. On the window's owning thread the handler runs at once; from any
// other thread the message is queued to the owner's dispatcher and the sender waits for it. A
// waiting sender serves nothing meanwhile, not even requests for windows it owns itself.
#pragma once

#include "platform/ui/window.h"
#include "platform/win32/types.h"

// Runs the window's handler with the message and returns its result. From another thread: waits
// until the owning thread has run it. Returns 0 (last error ERROR_INVALID_WINDOW_HANDLE) when the
// window is unknown or destroyed before delivery, or when nobody serves its thread (no dispatcher,
// or a closed one).
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// As SendMessageW, but from another thread waits at most `timeoutMs` for the owning thread to take
// the message (`flags`: SMTO_NORMAL). Returns nonzero when the handler ran, its result then in
// `*result` when not null; 0 with ERROR_TIMEOUT when the message was not taken in time (it is
// dropped and never runs later, so it may point into the caller's memory), or 0 with
// ERROR_INVALID_WINDOW_HANDLE as SendMessageW. A handler that started in time is waited for.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT flags, UINT timeoutMs,
                            DWORD_PTR* result);

namespace vxui {

// Runs `call(context)` on the thread that owns `hwnd` as SendMessageW runs the window's handler:
// at once on that thread, else queued and waited for. TRUE when it ran; FALSE, without running it,
// where SendMessageW would not run the handler (an unknown or destroyed window, nobody serving).
BOOL CallOnWindowThread(HWND hwnd, void (*call)(void* context), void* context);

}  // namespace vxui

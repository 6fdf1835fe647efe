/*
 * SendMessageW, SendMessageTimeoutW and CallOnWindowThread share one path: each wraps its work as
 * a Delivery, which is a function and its context, and hands it to Send. Send runs Deliver
 * directly when the calling thread owns the window, and otherwise passes it to the owner's queue
 * and waits. Deliver looks the window up again on the owning thread. Success is therefore judged
 * by Delivery::found as well as by the queue's status, because a window can vanish while the call
 * waits.
 */
#include "platform/ui/send_message.h"

#include "platform/ui/window_registry.h"
#include "platform/win32/last_error.h"

namespace {

struct Delivery {
  HWND hwnd;
  LRESULT (*call)(vxui::detail::Window& window, void* context);
  void* context;
  bool found = false;  // the window still existed when the owner took the call
};

// Runs on the owning thread; the window is looked up only now, so a window destroyed while the
// call waited is never called.
LRESULT Deliver(void* context) {
  auto* d = static_cast<Delivery*>(context);
  auto window = vxui::detail::FindWindow(d->hwnd);
  if (!window) return 0;
  d->found = true;
  return d->call(*window, d->context);
}

// Returns TRUE when the call ran; its value goes to `*result`.
BOOL Send(Delivery& delivery, DWORD timeoutMs, LRESULT* result) {
  *result = 0;
  auto window = vxui::detail::FindWindow(delivery.hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // On the owning thread the call runs at once; queuing it there would wait on the very thread
  // that has to serve the queue.
  if (window->owner == std::this_thread::get_id()) {
    window.reset();  // Deliver holds its own reference while the call runs
    *result = Deliver(&delivery);
    return TRUE;
  }
  // With no queue, no other thread's call can be served, so this fails as an unknown window does.
  if (!window->queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The window reference is dropped before the wait, so a waiting sender does not keep the window
  // alive; only the queue is kept.
  const auto queue = window->queue;
  window.reset();
  switch (queue->Call(Deliver, &delivery, timeoutMs, result)) {
    case vxui::CallStatus::Done:
      // Done with found still false means the window was destroyed before the owner took the call,
      // so it falls through to ERROR_INVALID_WINDOW_HANDLE.
      if (delivery.found) return TRUE;
      break;
    case vxui::CallStatus::TimedOut:
      SetLastError(ERROR_TIMEOUT);
      return FALSE;
    // The owner's queue no longer takes calls; reported like a destroyed window.
    case vxui::CallStatus::Refused:
      break;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

struct Message {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

LRESULT Handle(vxui::detail::Window& window, void* context) {
  const auto* m = static_cast<const Message*>(context);
  // A window without a handler answers 0, yet still counts as delivered.
  return window.handler ? window.handler(m->message, m->wparam, m->lparam) : 0;
}

BOOL SendToHandler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, DWORD timeoutMs, LRESULT* result) {
  Message m{message, wparam, lparam};
  Delivery delivery{hwnd, &Handle, &m};
  return Send(delivery, timeoutMs, result);
}

}  // namespace

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  SendToHandler(hwnd, message, wparam, lparam, INFINITE, &result);
  return result;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT, UINT timeoutMs,
                            DWORD_PTR* result) {
  LRESULT value = 0;
  const BOOL delivered = SendToHandler(hwnd, message, wparam, lparam, timeoutMs, &value);
  // On failure *result is 0, never a leftover value; the BOOL is returned widened to LRESULT.
  if (result) *result = delivered ? static_cast<DWORD_PTR>(value) : 0;
  return delivered;
}

namespace vxui {

BOOL CallOnWindowThread(HWND hwnd, void (*call)(void* context), void* context) {
  // Adapts the plain callback to Delivery's signature; `plain` lives on this stack frame, which
  // outlasts the call because Send waits with INFINITE.
  struct Plain {
    void (*call)(void*);
    void* context;
  } plain{call, context};
  Delivery delivery{hwnd,
                    [](detail::Window&, void* c) -> LRESULT {
                      const auto* p = static_cast<const Plain*>(c);
                      p->call(p->context);
                      return 0;
                    },
                    &plain};
  LRESULT ignored = 0;
  return Send(delivery, INFINITE, &ignored);
}

}  // namespace vxui

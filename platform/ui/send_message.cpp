#include "platform/ui/send_message.h"

#include "platform/ui/window_registry.h"
#include "platform/win32/last_error.h"

namespace {

struct Delivery {
  HWND hwnd;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  bool found = false;  // the window still existed when the owner took the message
};

// Runs on the owning thread; the window is looked up only now, so a window destroyed while the
// message waited is never called.
LRESULT Deliver(void* context) {
  auto* d = static_cast<Delivery*>(context);
  auto window = vxui::detail::FindWindow(d->hwnd);
  if (!window) return 0;
  d->found = true;
  return window->handler ? window->handler(d->message, d->wparam, d->lparam) : 0;
}

// Returns TRUE when the handler ran; its value goes to `*result`.
BOOL Send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, DWORD timeoutMs, LRESULT* result) {
  *result = 0;
  auto window = vxui::detail::FindWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Delivery delivery{hwnd, message, wparam, lparam};
  if (window->owner == std::this_thread::get_id()) {
    window.reset();  // Deliver holds its own reference while the handler runs
    *result = Deliver(&delivery);
    return TRUE;
  }
  if (!window->queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const auto queue = window->queue;
  window.reset();
  switch (queue->Call(Deliver, &delivery, timeoutMs, result)) {
    case vxui::CallStatus::Done:
      if (delivery.found) return TRUE;
      break;
    case vxui::CallStatus::TimedOut:
      SetLastError(ERROR_TIMEOUT);
      return FALSE;
    case vxui::CallStatus::Refused:
      break;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

}  // namespace

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  Send(hwnd, message, wparam, lparam, INFINITE, &result);
  return result;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT, UINT timeoutMs,
                            DWORD_PTR* result) {
  LRESULT value = 0;
  const BOOL delivered = Send(hwnd, message, wparam, lparam, timeoutMs, &value);
  if (result) *result = delivered ? static_cast<DWORD_PTR>(value) : 0;
  return delivered;
}

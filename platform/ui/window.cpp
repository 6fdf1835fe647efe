/*
 * Keeps a process-wide table from handle to shared window record, guarded by one mutex, and hands
 * out handles from a counter that only grows. Lookups return a shared-pointer copy, so a record
 * outlives its removal while a caller holds it. Destruction moves records out under the lock and
 * releases them after it, and a destroyed window takes its descendants with it.
 */
#include "platform/ui/window.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/ui/window_registry.h"
#include "platform/win32/last_error.h"

namespace vxui {

namespace {

using detail::Window;

std::mutex g_mutex;
std::uintptr_t g_nextHandle = 0x10000;  // guarded by g_mutex; handle values are never reused

std::unordered_map<HWND, std::shared_ptr<Window>>& Table() {  // guarded by g_mutex
  // Allocated once and never deleted, so the table stays usable from code that runs during static
  // destruction.
  static auto* table = new std::unordered_map<HWND, std::shared_ptr<Window>>;
  return *table;
}

// Moves `root` and all its descendants out of the table into `out` (g_mutex held).
void TakeTree(HWND root, std::vector<std::shared_ptr<Window>>& out) {
  auto it = Table().find(root);
  if (it == Table().end()) return;
  std::vector<HWND> children;
  // Each level scans the whole table. Children are taken before their root, so `out` lists
  // descendants ahead of their parent.
  for (const auto& [handle, window] : Table())
    if (window->parent == root) children.push_back(handle);
  for (HWND child : children) TakeTree(child, out);
  out.push_back(std::move(it->second));
  Table().erase(root);
}

}  // namespace

namespace detail {
std::shared_ptr<Window> FindWindow(HWND hwnd) {
  std::lock_guard lock(g_mutex);
  auto it = Table().find(hwnd);
  return it == Table().end() ? nullptr : it->second;
}
}  // namespace detail

HWND CreateWindowHandle(const WCHAR* kind, int id, MessageHandler handler, HWND parent) {
  auto window = std::make_shared<Window>();
  window->kind = kind ? kind : u"";
  window->id = id;
  window->parent = parent;
  window->owner = std::this_thread::get_id();
  window->queue = CurrentThreadQueue();
  window->handler = std::move(handler);
  // Every field except the handle is filled before locking; only handle allocation and insertion
  // need the mutex.
  std::lock_guard lock(g_mutex);
  window->handle = reinterpret_cast<HWND>(g_nextHandle);
  // With a step of 0x10 the first handles are 0x10000, 0x10010, 0x10020.
  g_nextHandle += 0x10;
  Table().emplace(window->handle, window);
  return window->handle;
}

BOOL DestroyWindowHandle(HWND hwnd) {
  std::vector<std::shared_ptr<Window>> doomed;  // released after the lock: handlers' captures may be heavy
  {
    std::lock_guard lock(g_mutex);
    auto it = Table().find(hwnd);
    if (it == Table().end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (it->second->owner != std::this_thread::get_id()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // The records go into `doomed`, declared outside this block, so their handlers are destroyed
    // after the mutex is released.
    TakeTree(hwnd, doomed);
  }
  return TRUE;
}

void DestroyThreadWindows() {
  // Declared before the lock guard, so it is destroyed after the guard and the records are
  // released outside the mutex.
  std::vector<std::shared_ptr<Window>> doomed;
  std::lock_guard lock(g_mutex);
  for (auto it = Table().begin(); it != Table().end();) {
    if (it->second->owner == std::this_thread::get_id()) {
      doomed.push_back(std::move(it->second));
      it = Table().erase(it);
    } else {
      ++it;
    }
  }
}

std::u16string GetWindowKind(HWND hwnd) {
  auto window = detail::FindWindow(hwnd);
  return window ? window->kind : std::u16string();
}

std::thread::id GetWindowThread(HWND hwnd) {
  auto window = detail::FindWindow(hwnd);
  return window ? window->owner : std::thread::id();
}

std::size_t WindowCount() {
  std::lock_guard lock(g_mutex);
  return Table().size();
}

}  // namespace vxui

BOOL IsWindow(HWND hwnd) { return vxui::detail::FindWindow(hwnd) ? TRUE : FALSE; }

int GetDlgCtrlID(HWND hwnd) {
  auto window = vxui::detail::FindWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return window->id;
}

HWND GetParent(HWND hwnd) {
  auto window = vxui::detail::FindWindow(hwnd);
  return window ? window->parent : nullptr;
}

// Returns the first child, in the table's unordered iteration, whose parent and id match. A null
// dialog or no match sets ERROR_INVALID_WINDOW_HANDLE.
HWND GetDlgItem(HWND dialog, int id) {
  if (dialog) {
    std::lock_guard lock(vxui::g_mutex);
    for (const auto& [handle, window] : vxui::Table())
      if (window->parent == dialog && window->id == id) return handle;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

/*
 * Handles are the addresses of heap slots, each holding a shared pointer to its object, kept in
 * one process-wide map under one mutex. A caller still holding a pointer from LookupHandle keeps
 * the object alive after CloseHandle.
 */
#include "platform/win32/handles.h"

#include <mutex>
#include <unordered_map>

#include "platform/win32/last_error.h"

namespace {

struct HandleSlot {
  std::shared_ptr<vxplat::KernelObject> object;
};

std::mutex g_mutex;
// Keyed by the slot's address, which is the handle value; the slot is freed on close.
std::unordered_map<HANDLE, std::unique_ptr<HandleSlot>>& Table() {
  // Allocated and never freed, so the map outlives static destruction and CloseHandle still works
  // from destructors that run then.
  static auto* table = new std::unordered_map<HANDLE, std::unique_ptr<HandleSlot>>;
  return *table;
}

}  // namespace

namespace vxplat {

DWORD KernelObject::Wait(DWORD ms) {
  // The default object is never signalled: an infinite wait fails at once instead of blocking, and
  // any finite wait reports a timeout without waiting.
  if (ms == INFINITE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return WAIT_TIMEOUT;
}

HANDLE OpenHandle(std::shared_ptr<KernelObject> object) {
  auto slot = std::make_unique<HandleSlot>();
  slot->object = std::move(object);
  HANDLE handle = slot.get();
  std::lock_guard lock(g_mutex);
  Table().emplace(handle, std::move(slot));
  return handle;
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  std::lock_guard lock(g_mutex);
  auto it = Table().find(handle);
  return it == Table().end() ? nullptr : it->second->object;
}

std::size_t OpenHandleCount() {
  std::lock_guard lock(g_mutex);
  return Table().size();
}

}  // namespace vxplat

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
  auto object = vxplat::LookupHandle(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return object->Wait(ms);
}

BOOL CloseHandle(HANDLE handle) {
  std::unique_ptr<HandleSlot> slot;
  {
    std::lock_guard lock(g_mutex);
    auto it = Table().find(handle);
    if (it == Table().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    slot = std::move(it->second);
    Table().erase(it);
  }
  // The object's destructor (closing a device, say) runs outside the table lock.
  slot.reset();
  return TRUE;
}

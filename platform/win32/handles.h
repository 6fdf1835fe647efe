// Kernel object handles: threads, events and device files are all reached through a HANDLE,
// waited on with WaitForSingleObject and released with CloseHandle.
#pragma once

#include <memory>

#include "platform/win32/types.h"

// Waits until the object is signalled or `ms` have passed: WAIT_OBJECT_0, WAIT_TIMEOUT, or
// WAIT_FAILED (last error ERROR_INVALID_HANDLE) for a handle that is not open.
DWORD WaitForSingleObject(HANDLE handle, DWORD ms);
// Releases a handle; FALSE with ERROR_INVALID_HANDLE for one that is not open.
BOOL CloseHandle(HANDLE handle);

namespace vxplat {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Signalled state for WaitForSingleObject; objects that are never signalled keep the default.
  virtual DWORD Wait(DWORD ms);
};

// Registers an object and gives the new handle to it; the object lives until the handle is closed
// (and any holder of the shared pointer has let go).
HANDLE OpenHandle(std::shared_ptr<KernelObject> object);
// The object behind an open handle, or null.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// The object behind an open handle when it is of type T, else null.
template <typename T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}
// Number of handles open in the process (for tests that check that nothing is left open).
std::size_t OpenHandleCount();

}  // namespace vxplat

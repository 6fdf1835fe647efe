// Named events: the programmer's single-instance guard. Only the name counts: nothing signals,
// resets or waits on the event; what matters is whether the name already existed.
//
// A name lives exactly as long as some process holds a handle to it and is the user's, across
// sessions and displays: it is an exclusive lock (flock) on a file of that name in $XDG_RUNTIME_DIR,
// or, when that is not a private directory of the user, in "$TMPDIR/vexor-<uid>" (TMPDIR defaults
// to /tmp), a directory of the user's own with mode 0700. The lock goes with the last handle or
// with the process, however it ends.
#pragma once

#include <string>

#include "platform/win32/types.h"

struct SECURITY_ATTRIBUTES;

// Creates the event `name` or opens the existing one. Returns a handle either way; after opening
// an existing one (held by this or another process) the last error is ERROR_ALREADY_EXISTS, after
// creating a new one ERROR_SUCCESS. Returns null with ERROR_INVALID_NAME for a name that is empty
// or holds '/' or '\', and with ERROR_ACCESS_DENIED when no private directory can be had, or no
// lock file of the name in it (something else stands at the name, the folder cannot be written).
// The security attributes, reset mode and initial state are accepted and play no part. A null
// name makes an unnamed event, always new.
HANDLE CreateEventW(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);

namespace vxplat {
// A name the program creates an event under at start-up, declared in static storage beside the
// code that creates it, so that the entry point can check it before the start-up runs.
class EventName {
 public:
  explicit EventName(LPCWSTR name);
  LPCWSTR Get() const { return m_name; }

 private:
  LPCWSTR m_name;
};

// Makes sure that the directory for names can be had (making "$TMPDIR/vexor-<uid>" when it is the
// one) and that every declared name can be created or opened in it; makes no name. True with the
// directory's path in `folder`. False when not, with one line in `refusal` saying which folder or
// file and why (another user made the folder first, a folder stands at the name, ...): CreateEventW
// would fail then. A name that another process holds is no refusal. Paths are quoted as they are:
// the caller makes them printable. Before start-up.
bool PrepareNamedObjects(std::string& folder, std::string& refusal);

// Creates every declared name now, as the program's own CreateEventW of it would, and keeps the
// outcome for that call: the first CreateEventW of the name in this process gets this creation's
// (a new name, ERROR_SUCCESS; or ERROR_ALREADY_EXISTS, another process holding it). So the start-up
// knows whether this copy is the one that runs before it makes any file. True when every declared
// name was new; false when another process holds one (`refusal` empty) or one cannot be created
// (`refusal` says why, as PrepareNamedObjects would). Once, after PrepareNamedObjects.
bool CreateDeclaredNames(std::string& refusal);
}  // namespace vxplat

// Threads: the dialog starts one worker per operation with _beginthreadex; the handle can be
// waited on with WaitForSingleObject and released with CloseHandle.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

// The calling thread's identifier (the log stamp prints it).
DWORD GetCurrentThreadId();

using _beginthreadex_proc_type = unsigned (*)(void*);

// Starts `start(argument)` on a new thread at once. Security, stack size and flags are accepted
// and ignored; `threadId` receives the new thread's identifier when not null. Returns the thread's
// handle as an integer, or 0 (last error set) when no thread could be started.
std::uintptr_t _beginthreadex(void* security, unsigned stackSize, _beginthreadex_proc_type start, void* argument,
                              unsigned flags, unsigned* threadId);

namespace vxplat {
// Test hook: the next `n` calls of _beginthreadex fail.
void FailThreadStarts(unsigned n);
}  // namespace vxplat

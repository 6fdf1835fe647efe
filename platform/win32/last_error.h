// The calling thread's last Windows error. Every platform call that fails sets it; the device
// library maps it to a status right after the failed call, on the same thread.
#pragma once

#include "platform/win32/types.h"

DWORD GetLastError();
void SetLastError(DWORD error);

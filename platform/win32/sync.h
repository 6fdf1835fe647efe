// Critical sections: the logger's one lock. Recursive, as on Windows.
#pragma once

#include <mutex>

#include "platform/win32/types.h"

struct CRITICAL_SECTION {
  std::recursive_mutex* mutex = nullptr;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// The programmer's two kinds of log line. Each tests g_pLogger first and writes nothing while
// there is no logger.
#pragma once

#include "logging/logger.h"

// Trace line: standard output, and the log file as it is.
template <typename... Args>
void TraceLine(const WCHAR* format, Args... args) {
  if (g_pLogger) g_pLogger->Log(TRUE, TRUE, FALSE, format, args...);
}

// User line: the log pane, and the log file behind the time stamp.
template <typename... Args>
void UserLine(const WCHAR* format, Args... args) {
  if (g_pLogger) g_pLogger->Log(FALSE, FALSE, TRUE, format, args...);
}

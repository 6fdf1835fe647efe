// Standard output for the programmer's console lines: UTF-16 formatted, written as UTF-8, line
// ends left as they are. Without a destination for standard output the text is lost silently.
#pragma once

#include "platform/win32/types.h"

// Formats like _snwprintf_s (wtext.h) and writes the text to standard output (the C library's
// stdout, buffered as it is). Returns the UTF-16 units formatted, or -1 on a write error.
int wprintf(const WCHAR* format, ...);

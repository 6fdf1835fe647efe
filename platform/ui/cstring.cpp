/*
 * Format gathers its variadic arguments, and FormatV replaces the whole text with the formatted
 * result.
 */
#include "platform/ui/cstring.h"

#include "platform/win32/wtext.h"

void CString::Format(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::FormatV(const WCHAR* format, va_list args) { m_text = vxplat::FormatV(format, args); }

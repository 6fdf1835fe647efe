#include "platform/win32/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/win32/wtext.h"

int wprintf(const WCHAR* format, ...) {
  thread_local std::u16string wide;  // reused: console lines come often
  thread_local std::string utf8;
  wide.clear();
  utf8.clear();
  va_list args;
  va_start(args, format);
  vxplat::AppendFormatV(wide, format, args);
  va_end(args);
  vxplat::AppendUtf8(utf8, wide);
  // One fwrite per call: stdout's own lock keeps the text of one call together.
  if (std::fwrite(utf8.data(), 1, utf8.size(), stdout) != utf8.size()) return -1;
  return static_cast<int>(wide.size());
}

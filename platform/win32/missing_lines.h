// A log written one line at a time to an appending file stream, whose file keeps whole lines: a
// line that a full disk or the file-size limit refuses is lost alone (the stream cuts off any part
// of it that was written), and the next line that reaches the file comes behind a record of how
// many are missing there. The log file and the simulated chips' transfer log both keep it so.
#pragma once

#include <cerrno>

#include "platform/win32/file_stream.h"
#include "platform/win32/types.h"

namespace vxplat {

class MissingLines {
 public:
  // Writes one line to `stream` with `writeLine()` and flushes it; while lines are missing, their
  // record goes first, written by `writeRecord(count, error)` (error: errno of the last failure).
  // A failed flush counts the line missing (its record with it: the next one counts it again).
  template <typename Record, typename Line>
  void Write(FileStream* stream, Record&& writeRecord, Line&& writeLine) {
    if (m_count != 0) writeRecord(m_count, m_error);
    writeLine();
    if (FlushStream(stream) == 0) {
      m_count = 0;
    } else {
      ++m_count;
      m_error = errno;
    }
  }

 private:
  UINT m_count = 0;  // lines that failed to reach the file since the last that did
  int m_error = 0;
};

}  // namespace vxplat

// A log written one line at a time whose file keeps whole lines: a line that a full disk or the
// file-size limit refuses is lost alone (its writer leaves no part of it in the file: see
// whole_write.h), and the next line that reaches the file comes behind a record of how many are
// missing there. The log file, the simulated chips' transfer log and standard output redirected to
// a file keep it so.
#pragma once

#include <cerrno>

#include "platform/win32/types.h"

namespace vxplat {

class MissingLines {
 public:
  // Writes one line. While lines are missing, `writeRecord(count, error)` first puts their record
  // where the line will follow it (error: errno of the last failure); then `writeLine()` writes
  // the line and returns whether it reached the file whole, the record with it (errno set when
  // not). A line that did not counts missing, and its record with it: the next record counts it
  // again. Returns what `writeLine()` returned.
  template <typename Record, typename Line>
  bool Write(Record&& writeRecord, Line&& writeLine) {
    if (m_count != 0) writeRecord(m_count, m_error);
    if (writeLine()) {
      m_count = 0;
      return true;
    }
    ++m_count;
    m_error = errno;
    return false;
  }

 private:
  UINT m_count = 0;  // lines that failed to reach the file since the last that did
  int m_error = 0;
};

}  // namespace vxplat

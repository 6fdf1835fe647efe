// The programmer's one logger. Trace lines (bRaw, bToConsole) go to the log file as they are and
// to standard output; user lines (bToLogPane) go to the log pane and to the log file behind a
// time and thread stamp. One lock covers building a line and all of its outputs.
#pragma once

#include "platform/ui/window.h"
#include "platform/win32/file_stream.h"
#include "platform/win32/missing_lines.h"
#include "platform/win32/sync.h"
#include "platform/win32/types.h"

class CLogger {
 public:
  // Binds the log pane (null: no pane output) and opens "VexorChipConfigurationProg.log" in the
  // current directory for appending, moving it aside first when it has reached 10 MiB. A file
  // that cannot be opened leaves the logger without file output; nothing is reported. From then
  // on the platform layer's notes (trace_notes.h) are written as trace lines.
  explicit CLogger(HWND hLogPane);
  // The program never destroys its logger; tests do, which closes the file and frees the lock.
  ~CLogger();
  CLogger(const CLogger&) = delete;
  CLogger& operator=(const CLogger&) = delete;

  // Builds one line from `format` and its values, the values' control characters in their visible
  // escapes (wtext.h: FormatVisibleValuesV), adds "\r\n", and writes it to standard output
  // (bToConsole), to the log pane (bToLogPane, when there is one) and to the log file, stamped
  // unless bRaw. Any thread; no failure reaches the caller. Standard output gets what it can take
  // at once. A line the file refuses (a full disk) is lost alone: the next line that reaches the
  // file follows a stamped record of how many are missing there.
  void Log(BOOL bRaw, BOOL bToConsole, BOOL bToLogPane, const WCHAR* format, ...);

 private:
  // The platform layer's note as a trace line of `logger`.
  static void TakeTraceNote(void* logger, const WCHAR* note);
  // Appends one record to the log file: `text` as it is (bRaw) or behind the stamp. Under m_lock.
  void WriteRecord(BOOL bRaw, const WCHAR* text);
  // Closes the log file, renames it with a time stamp and opens a new one. Constructor only.
  void InternalHandleMaxFileSizeReached();

  CRITICAL_SECTION m_lock;        // guards m_line and every output of Log
  WCHAR m_line[1024];             // guarded by m_lock: the line being built
  HWND m_hLogPane;                // the log pane, or null
  BOOL m_bLogPane;                // 1 when m_hLogPane holds a window
  vxplat::FileStream* m_pFile;    // the open log file, or null
  WCHAR m_fileName[260];          // the log file's name, set at the end of construction
  vxplat::MissingLines m_missingLines;  // guarded by m_lock: lines that failed to reach the file
};

// The one logger; null until the dialog creates it. Callers test it before every Log call.
extern CLogger* g_pLogger;

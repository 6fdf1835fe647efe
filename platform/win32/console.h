// Standard output for the programmer's console lines: UTF-16 formatted, written as UTF-8, line
// ends left as they are.
//
// The console is a best-effort copy. Text that standard output cannot take at once is dropped:
// a reader that has gone (a closed pipe), a pipe nobody empties, a stopped terminal, a terminal
// with tostop while the process is in the background, a file at the file-size limit never end,
// stop, block or slow the caller. Its writes raise no SIGPIPE, SIGTTOU or SIGXFSZ, whatever those
// signals' dispositions. A pipe or terminal that belongs to another user is written too. Without
// a destination for standard output the text is lost silently.
//
// A regular file keeps whole lines, as the log file does (missing_lines.h): a line that the
// file-size limit or a full disk refuses leaves no part of itself there, and the next line that
// reaches the file comes behind the record "<n> line(s) missing here: writing standard output
// failed! <errno>", which ends as that line ends. Another program's text in the file is left alone.
#pragma once

#include "platform/win32/types.h"

// Formats like _snwprintf_s (wtext.h) and writes the text to file descriptor 1, whatever it leads
// to at the moment of the call, bypassing the C library's stdout buffer. Returns the UTF-16 units
// formatted, or -1 when the text was not written, or not whole.
int wprintf(const WCHAR* format, ...);

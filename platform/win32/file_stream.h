// The runtime library's file streams, as far as the log file needs them: _wfsopen with a share
// flag, seeking and telling the position, formatted UTF-16 writing, flushing and closing. Text
// goes to disk as UTF-8; a text-mode stream writes every LF as CR LF, as the Windows runtime does.
//
// The functions are overloads on our own stream type, beside the C library's.
#pragma once

// First: the C library declares fclose, and functions whose attributes name it, before our
// overloads of fclose exist.
#include <cstdio>
#include <cwchar>

#include <concepts>

#include "platform/win32/types.h"

namespace vxplat {
class FileStream;  // opened by _wfsopen, released by fclose
}

// Share flags of _wfsopen. A stream that can write takes an advisory lock (flock) on the file for
// as long as it is open: an exclusive one under _SH_DENYWR, a shared one under _SH_DENYNO; a
// read-only stream takes a shared one under _SH_DENYWR and none under _SH_DENYNO. An opener whose
// lock conflicts with one held by any stream, in this or another process, is refused. Programs that
// take no lock are not held back.
inline constexpr int _SH_DENYWR = 0x20;
inline constexpr int _SH_DENYNO = 0x40;

// Opens `name` (relative to the current directory, or absolute) with `mode` "r", "w" or "a",
// optionally followed by "+" and by "t" (text, the default) or "b" (binary). Returns null and sets
// errno on failure: EACCES when the share flags refuse it, EINVAL for a bad mode or share flag,
// else the system's reason (ENOENT, ...). "w" empties the file only once the lock is held.
vxplat::FileStream* _wfsopen(const WCHAR* name, const WCHAR* mode, int shareFlag);
// A stream over `fd`, which it owns from now on and closes with the stream: for a file that had to
// be opened in a way _wfsopen does not (without waiting at a FIFO, say). `mode` as _wfsopen's; it
// must match how `fd` was opened ("a" with O_APPEND), takes no lock and empties nothing. Null with
// errno EINVAL for a bad mode, and `fd` is not taken then.
vxplat::FileStream* _wfdopen(int fd, const WCHAR* mode);
namespace vxplat {
int CloseStream(FileStream* stream);
int FlushStream(FileStream* stream);
int SeekStream(FileStream* stream, LONG offset, int origin);
LONG TellStream(FileStream* stream);
// Our overloads are templates held to our stream type, so that the C library's fflush(NULL) and
// the like still find the C library alone.
template <typename S>
concept IsFileStream = std::same_as<S, FileStream>;
}  // namespace vxplat

// Flushes and closes the stream and releases its lock; 0, or EOF when the flush failed.
template <vxplat::IsFileStream S>
int fclose(S* stream) { return vxplat::CloseStream(stream); }
// Writes what the stream has buffered; 0, or EOF (errno set) on a write error: a full disk, or the
// file-size limit (EFBIG) in a process that ignores SIGXFSZ, as the programmer does. A failed
// flush loses what it held and no more: later writes are tried as usual. The file keeps no part of
// a failed flush, unless something was written to it after that part (whole_write.h).
template <vxplat::IsFileStream S>
int fflush(S* stream) { return vxplat::FlushStream(stream); }
// Moves the position (origin SEEK_SET, SEEK_CUR or SEEK_END) after flushing; 0, or -1 with errno.
template <vxplat::IsFileStream S>
int fseek(S* stream, LONG offset, int origin) { return vxplat::SeekStream(stream, offset, origin); }
// The position as a 32-bit number; -1 with errno EINVAL when it does not fit.
template <vxplat::IsFileStream S>
LONG ftell(S* stream) { return vxplat::TellStream(stream); }
// Formats like _snwprintf_s (wtext.h) and writes the text as UTF-8, LFs translated in text mode.
// Returns the UTF-16 units formatted, or -1 (errno set) when writing out the buffered text failed.
int fwprintf(vxplat::FileStream* stream, const WCHAR* format, ...);

// Renames a file or directory. Unlike POSIX rename it never replaces an existing `newName`: it
// fails with errno EACCES then, as Windows does. Returns 0, or -1 with errno.
int _wrename(const WCHAR* oldName, const WCHAR* newName);

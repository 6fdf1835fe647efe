#include "platform/win32/file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <mutex>
#include <new>
#include <string>

#include "platform/win32/whole_write.h"
#include "platform/win32/wtext.h"

namespace vxplat {

class FileStream {
 public:
  FileStream(int fd, bool text) : m_fd(fd), m_text(text) {}
  ~FileStream() { ::close(m_fd); }  // also releases the lock

  std::mutex mutex;      // one call at a time, as the runtime's own streams
  std::string pending;   // guarded by mutex: bytes not yet written

  int Fd() const { return m_fd; }
  bool Text() const { return m_text; }

  // Writes out `pending`; false (errno set) when the system refused. Either way `pending` is
  // empty afterwards: a failure costs the bytes of this flush and nothing later, as with the
  // runtime's streams, which try every later write again. A part of it that a full disk or the
  // file-size limit took is cut off again, so that the next write does not go on in the middle
  // of a cut line.
  bool Flush() {
    const bool written = WriteWhole(m_fd, pending, ::write);
    pending.clear();
    return written;
  }

 private:
  int m_fd;
  bool m_text;
};

}  // namespace vxplat

namespace {

constexpr std::size_t kFlushAt = 64 * 1024;

struct OpenMode {
  int flags = 0;
  bool truncate = false;
  bool writes = false;
  bool text = true;
};

bool ParseMode(const WCHAR* mode, OpenMode* out) {
  if (!mode || mode[0] == 0) return false;
  const WCHAR kind = mode[0];
  bool plus = false;
  bool typeSeen = false;
  for (const WCHAR* p = mode + 1; *p; ++p) {
    if (*p == u'+' && !plus) {
      plus = true;
    } else if ((*p == u't' || *p == u'b') && !typeSeen) {
      typeSeen = true;
      out->text = *p == u't';
    } else {
      return false;
    }
  }
  switch (kind) {
    case u'r':
      out->flags = plus ? O_RDWR : O_RDONLY;
      break;
    case u'w':
      out->flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT;
      out->truncate = true;
      break;
    case u'a':
      out->flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
    default:
      return false;
  }
  out->writes = plus || kind != u'r';
  return true;
}

}  // namespace

vxplat::FileStream* _wfsopen(const WCHAR* name, const WCHAR* mode, int shareFlag) {
  OpenMode m;
  if (!name || !ParseMode(mode, &m) || (shareFlag != _SH_DENYWR && shareFlag != _SH_DENYNO)) {
    errno = EINVAL;
    return nullptr;
  }
  const std::string path = vxplat::ToUtf8(name);
  const int fd = ::open(path.c_str(), m.flags | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  int lock = 0;
  if (shareFlag == _SH_DENYWR) lock = m.writes ? LOCK_EX : LOCK_SH;
  else if (m.writes) lock = LOCK_SH;
  int result = 0;
  if (lock != 0) {
    while ((result = ::flock(fd, lock | LOCK_NB)) != 0 && errno == EINTR) {
    }
  }
  if (result != 0 || (m.truncate && ::ftruncate(fd, 0) != 0)) {
    const int error = (result != 0 && errno == EWOULDBLOCK) ? EACCES : errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  auto* stream = new (std::nothrow) vxplat::FileStream(fd, m.text);
  if (!stream) {
    ::close(fd);
    errno = ENOMEM;
  }
  return stream;
}

vxplat::FileStream* _wfdopen(int fd, const WCHAR* mode) {
  OpenMode m;
  if (fd < 0 || !ParseMode(mode, &m)) {
    errno = EINVAL;
    return nullptr;
  }
  auto* stream = new (std::nothrow) vxplat::FileStream(fd, m.text);
  if (!stream) errno = ENOMEM;
  return stream;
}

namespace vxplat {

int CloseStream(FileStream* stream) {
  if (!stream) {
    errno = EINVAL;
    return EOF;
  }
  bool flushed;
  {
    std::lock_guard lock(stream->mutex);
    flushed = stream->Flush();
  }
  delete stream;
  return flushed ? 0 : EOF;
}

int FlushStream(FileStream* stream) {
  if (!stream) {
    errno = EINVAL;
    return EOF;
  }
  std::lock_guard lock(stream->mutex);
  return stream->Flush() ? 0 : EOF;
}

int SeekStream(FileStream* stream, LONG offset, int origin) {
  if (!stream || (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END)) {
    errno = EINVAL;
    return -1;
  }
  std::lock_guard lock(stream->mutex);
  if (!stream->Flush()) return -1;
  return ::lseek(stream->Fd(), offset, origin) < 0 ? -1 : 0;
}

LONG TellStream(FileStream* stream) {
  if (!stream) {
    errno = EINVAL;
    return -1;
  }
  std::lock_guard lock(stream->mutex);
  if (!stream->Flush()) return -1;
  const off_t position = ::lseek(stream->Fd(), 0, SEEK_CUR);
  if (position < 0) return -1;
  if (position > std::numeric_limits<LONG>::max()) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<LONG>(position);
}

}  // namespace vxplat

int fwprintf(vxplat::FileStream* stream, const WCHAR* format, ...) {
  if (!stream || !format) {
    errno = EINVAL;
    return -1;
  }
  std::lock_guard lock(stream->mutex);
  va_list args;
  va_start(args, format);
  const int units = vxplat::AppendFormatUtf8V(stream->pending, format, args, stream->Text());
  va_end(args);
  if (stream->pending.size() >= kFlushAt && !stream->Flush()) return -1;
  return units;
}

int _wrename(const WCHAR* oldName, const WCHAR* newName) {
  if (!oldName || !newName) {
    errno = EINVAL;
    return -1;
  }
  const std::string from = vxplat::ToUtf8(oldName);
  const std::string to = vxplat::ToUtf8(newName);
  int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without RENAME_NOREPLACE: check first (not atomic, but nothing else renames here).
    struct stat existing;
    if (::lstat(to.c_str(), &existing) == 0) {
      errno = EEXIST;
    } else {
      result = ::rename(from.c_str(), to.c_str());
    }
  }
  if (result != 0 && errno == EEXIST) errno = EACCES;
  return result == 0 ? 0 : -1;
}

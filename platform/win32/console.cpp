#include "platform/win32/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/process/quiet_write.h"
#include "platform/win32/missing_lines.h"
#include "platform/win32/whole_write.h"
#include "platform/win32/wtext.h"

namespace {

// Standard output as last seen, and how to write to it without waiting.
class Console {
 public:
  // Writes `bytes` whole, or drops what cannot be written at once. Any thread.
  bool Write(std::string_view bytes) {
    std::lock_guard lock(m_mutex);
    // A pipe that was there at the last line is looked at first: one that is full or has lost its
    // reader takes nothing, whatever descriptor 1 leads to by now, and that costs one call.
    if (m_kind == Kind::Pipe && !Ready(STDOUT_FILENO)) return false;
    Follow();
    switch (m_kind) {
      case Kind::File:
        return WriteToFile(bytes);
      case Kind::Device:
        return WriteAll(STDOUT_FILENO, bytes, ::write);
      case Kind::Pipe:
        return WriteAll(m_own, bytes);
      case Kind::Terminal:
        return !RefusedToBackground(m_own) && WriteAll(m_own, bytes);
      case Kind::Shared:
        // Descriptor 1 may wait: only a line that a pipe takes whole, at once, once it has room.
        return bytes.size() <= PIPE_BUF && Ready(STDOUT_FILENO) && !RefusedToBackground(STDOUT_FILENO) &&
               vxplat::QuietWrite(STDOUT_FILENO, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
      case Kind::Socket:
        return SendAll(bytes);
      case Kind::None:
        break;
    }
    return false;
  }

 private:
  enum class Kind {
    None,      // no standard output
    File,      // a regular file, which can reach the file-size limit or fill the disk: whole lines
    Device,    // a device that never fills (/dev/null): written as it is, and raises nothing
    Pipe,      // a pipe or FIFO, which can fill up or lose its reader
    Terminal,  // which can be stopped (^S) or slow, or refuse a background process (tostop)
    Shared,    // a pipe or terminal that cannot be opened again (another user's, no /proc)
    Socket,    // sent without waiting and without SIGPIPE
  };

  // Takes in what descriptor 1 leads to now: a shell hands it over once, but tests redirect it.
  void Follow() {
    struct stat now {};
    if (::fstat(STDOUT_FILENO, &now) != 0) {
      Forget();
      return;
    }
    if (m_known && SameObject(now, m_seen)) return;
    Forget();
    m_known = true;
    m_seen = now;
    const mode_t type = now.st_mode & S_IFMT;
    if (type == S_IFSOCK) {
      m_kind = Kind::Socket;
    } else if (type == S_IFIFO || ::isatty(STDOUT_FILENO)) {
      // Both are written through a description of our own with O_NONBLOCK: setting it on
      // descriptor 1 itself would change it for everyone who shares it (the shell, the other
      // programs of a pipeline). Opening fails for a pipe or terminal of another user (sudo, su),
      // without /proc, and for a pipe that has lost its reader: descriptor 1 is shared then.
      m_own = ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      struct stat own {};
      if (m_own >= 0 && ::fstat(m_own, &own) == 0 && SameObject(own, now)) {
        m_kind = type == S_IFIFO ? Kind::Pipe : Kind::Terminal;
      } else {
        if (m_own >= 0) ::close(m_own);
        m_own = -1;
        m_kind = Kind::Shared;
      }
    } else {
      m_kind = type == S_IFREG ? Kind::File : Kind::Device;
    }
  }

  static bool SameObject(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev &&
           (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
  }

  void Forget() {
    if (m_own >= 0) ::close(m_own);
    m_own = -1;
    m_kind = Kind::None;
    m_known = false;
    m_missing = {};
  }

  // A file keeps whole lines, as the log file does: a line that the file-size limit or a full disk
  // refuses leaves no part of itself there, and the next line that reaches the file comes behind a
  // record of how many are missing, in the same write.
  bool WriteToFile(std::string_view bytes) {
    std::string withRecord;
    return m_missing.Write(
        [&](UINT lost, int error) {
          // With the line end of the line it stands before: "\r\n" for the logger's.
          withRecord = std::to_string(lost) + " line(s) missing here: writing standard output failed! " +
                       std::to_string(error) + (bytes.ends_with("\r\n") ? "\r\n" : "\n");
        },
        [&] {
          if (withRecord.empty()) return vxplat::WriteWhole(STDOUT_FILENO, bytes, vxplat::QuietWrite);
          withRecord += bytes;
          return vxplat::WriteWhole(STDOUT_FILENO, withRecord, vxplat::QuietWrite);
        });
  }

  // Room and a reader. A pipe with room takes up to PIPE_BUF bytes whole and at once.
  static bool Ready(int fd) {
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0 && (p.revents & POLLOUT) != 0;
  }

  // A terminal with tostop answers a write from a background process group by stopping the whole
  // process (SIGTTOU). Such a line is dropped, as any that cannot be written at once; were the
  // foreground to change after this look, QuietWrite's blocked SIGTTOU lets the line through.
  static bool RefusedToBackground(int fd) {
    termios mode{};
    if (::tcgetattr(fd, &mode) != 0 || (mode.c_lflag & TOSTOP) == 0) return false;
    const pid_t foreground = ::tcgetpgrp(fd);  // fails unless it is our controlling terminal
    return foreground > 0 && foreground != ::getpgrp();
  }

  // Writes until done or refused; on a non-blocking description "full" is a refusal, and the part
  // of a line that a terminal did not take is dropped with it. `write` is QuietWrite where a write
  // may raise a signal.
  static bool WriteAll(int fd, std::string_view bytes,
                       ssize_t (*write)(int, const void*, std::size_t) = vxplat::QuietWrite) {
    while (!bytes.empty()) {
      const ssize_t n = write(fd, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  static bool SendAll(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(STDOUT_FILENO, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  std::mutex m_mutex;
  bool m_known = false;      // guarded by m_mutex, as are the three below: m_seen holds something
  struct stat m_seen {};     // what descriptor 1 led to at the last call
  Kind m_kind = Kind::None;  // how it is written
  int m_own = -1;            // Pipe, Terminal: our non-blocking description of it
  vxplat::MissingLines m_missing;  // File: lines it refused since the last it took
};

// Never destroyed: threads may still write while the process ends.
Console& TheConsole() {
  static auto* console = new Console;
  return *console;
}

}  // namespace

int wprintf(const WCHAR* format, ...) {
  thread_local std::string utf8;  // reused: console lines come often
  utf8.clear();
  va_list args;
  va_start(args, format);
  const int units = vxplat::AppendFormatUtf8V(utf8, format, args, false);
  va_end(args);
  return TheConsole().Write(utf8) ? units : -1;
}

#include "platform/win32/whole_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vxplat {
namespace {

// Whether the file holds `bytes` from `start`, read through `fd` or, where it only writes, through a
// description of our own.
bool Holds(int fd, off_t start, std::string_view bytes) {
  std::string found(bytes.size(), '\0');
  ssize_t n = ::pread(fd, found.data(), found.size(), start);
  if (n < 0 && errno == EBADF) {
    const int reader = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (reader < 0) return false;
    n = ::pread(reader, found.data(), found.size(), start);
    ::close(reader);
  }
  return n == static_cast<ssize_t>(bytes.size()) && found == bytes;
}

// Cuts off `bytes`, written from `start`, while they end the file, the position is right behind
// them and the file holds them there: then nothing was written after them, neither through another
// description (which grows the file) nor through this one (which moves the position too; when that
// came between the write and the look at the position, `start` is wrong and the bytes there differ).
void CutBack(int fd, off_t start, std::string_view bytes) {
  if (start < 0) return;
  const off_t end = start + static_cast<off_t>(bytes.size());
  struct stat status {};
  if (::lseek(fd, 0, SEEK_CUR) != end || ::fstat(fd, &status) != 0 || status.st_size != end ||
      !Holds(fd, start, bytes)) {
    return;
  }
  // Without O_APPEND the next write goes to the position: left behind the cut, it would leave a hole.
  if (::ftruncate(fd, start) == 0) ::lseek(fd, start, SEEK_SET);
}

}  // namespace

bool WriteWhole(int fd, std::string_view bytes, WriteCall write) {
  std::size_t done = 0;
  off_t start = -1;  // where the bytes went: asked only after a short write, which a whole one never needs
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      if (done != 0) CutBack(fd, start, bytes.substr(0, done));
      errno = error;
      return false;
    }
    if (done == 0 && static_cast<std::size_t>(n) < bytes.size()) {
      // An O_APPEND write lands at the end of the file, wherever the position was before it.
      const off_t behind = ::lseek(fd, 0, SEEK_CUR);
      if (behind >= n) start = behind - n;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace vxplat

#include "platform/process/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vxplat {

bool OpenClosedStandardStreams(std::string& why) {
  static const char* const kNames[] = {"standard input", "standard output", "standard error"};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number: this one, as the lower ones are open by now. Inherited, as they are.
    const int null = ::open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_NOCTTY);
    const int error = errno;
    if (null != fd && null >= 0) {
      ::dup2(null, fd);
      ::close(null);
    }
    if (::fcntl(fd, F_GETFD) < 0) {
      why = std::string(kNames[fd]) + " is closed and /dev/null cannot be opened in its place (" +
            std::strerror(null < 0 ? error : errno) + ")";
      return false;
    }
  }
  return true;
}

}  // namespace vxplat

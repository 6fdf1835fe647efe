#include "platform/win32/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vxplat {

bool OpenClosedStandardStreams() {
  bool open = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number: this one, as the lower ones are open by now. Inherited, as they are.
    const int null = ::open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_NOCTTY);
    if (null != fd && null >= 0) {
      ::dup2(null, fd);
      ::close(null);
    }
    open = open && ::fcntl(fd, F_GETFD) >= 0;
  }
  return open;
}

}  // namespace vxplat

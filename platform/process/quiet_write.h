// One write(2) that never raises a signal at the caller: a pipe without a reader (SIGPIPE), a file
// past the size limit (SIGXFSZ) and a terminal that would stop a background process (SIGTTOU) make
// it fail with EPIPE or EFBIG, or let it through, whatever the signals' dispositions are. For the
// console, which must never end or stop the program whoever set those signals how. It costs two
// system calls more than a write: where none of the three can come (/dev/null), write plainly.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace vxplat {

// As write(2) on `fd`, with SIGPIPE, SIGXFSZ and SIGTTOU blocked in the calling thread meanwhile;
// the SIGPIPE or SIGXFSZ that this write raised is taken back before they are unblocked, one that
// was pending before is left as it was, and one that another process sent meanwhile stays pending.
// Assumed: the process never sends itself SIGPIPE or SIGXFSZ (kill, raise, pthread_kill), which the
// kernel names as it names a write's (SI_USER from the process itself). Any thread.
ssize_t QuietWrite(int fd, const void* bytes, std::size_t size);

}  // namespace vxplat

/*
 * Replaces write(2) so that each call goes to the next definition and then runs and clears any
 * pending hook.
 */
#include "tests/support/after_next_write.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vxtest {

std::function<void()> g_afterNextWrite;

}  // namespace vxtest

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  static const auto real = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(::dlsym(RTLD_NEXT, "write"));
  const ssize_t result = real(fd, bytes, size);
  const int error = errno;
  // exchange empties the hook before running it, so a write inside it finds none; errno is then
  // restored.
  if (auto after = std::exchange(vxtest::g_afterNextWrite, nullptr)) after();
  errno = error;
  return result;
}

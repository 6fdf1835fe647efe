#include "platform/win32/crt_random.h"

#include <cstdint>

namespace {
// Per thread, as the Windows runtime keeps it.
thread_local std::uint32_t t_state = 1;
}  // namespace

namespace vxplat {

void srand(unsigned seed) { t_state = seed; }

int rand() {
  t_state = t_state * 214013u + 2531011u;
  return static_cast<int>((t_state >> 16) & 0x7FFF);
}

}  // namespace vxplat

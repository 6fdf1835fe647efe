/*
 * Saves descriptor 1 with dup and points it at another descriptor until destruction; stdio is
 * flushed each time so buffered text lands on the right side.
 */
#include "tests/support/stdout_redirect.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace vxtest {

StdoutTo::StdoutTo(int fd) {
  std::fflush(stdout);
  m_saved = ::dup(STDOUT_FILENO);
  if (m_saved < 0 || ::dup2(fd, STDOUT_FILENO) < 0) throw std::runtime_error("redirecting standard output failed");
}

StdoutTo::~StdoutTo() {
  std::fflush(stdout);
  ::dup2(m_saved, STDOUT_FILENO);
  ::close(m_saved);
}

}  // namespace vxtest

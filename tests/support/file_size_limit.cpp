/*
 * Lowers this process's soft file-size limit and ignores SIGXFSZ until the destructor puts back
 * the saved limit and signal handler.
 */
#include "tests/support/file_size_limit.h"

#include <csignal>
#include <stdexcept>

namespace vxtest {

FileSizeLimit::FileSizeLimit(std::size_t bytes) {
  if (::getrlimit(RLIMIT_FSIZE, &m_previous) != 0) throw std::runtime_error("getrlimit failed");
  m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit moves; the hard limit stays as saved.
  rlimit limit = m_previous;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &m_previous);
  std::signal(SIGXFSZ, m_previousHandler);
}

}  // namespace vxtest

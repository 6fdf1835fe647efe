#include "tests/support/stdout_capture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace vxtest {

StdoutCapture::StdoutCapture() {
  std::fflush(stdout);
  FILE* file = std::tmpfile();
  if (!file) throw std::runtime_error("tmpfile failed");
  m_file = ::dup(::fileno(file));
  std::fclose(file);
  m_saved = ::dup(STDOUT_FILENO);
  ::dup2(m_file, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
  std::fflush(stdout);
  ::dup2(m_saved, STDOUT_FILENO);
  ::close(m_saved);
  ::close(m_file);
}

std::string StdoutCapture::Text() {
  std::fflush(stdout);
  std::string text;
  char buffer[4096];
  off_t offset = 0;
  for (ssize_t n; (n = ::pread(m_file, buffer, sizeof buffer, offset)) > 0; offset += n) text.append(buffer, n);
  return text;
}

}  // namespace vxtest

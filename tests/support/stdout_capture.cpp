/*
 * Points descriptor 1 at an anonymous temporary file; Text() rereads it from the start with pread.
 */
#include "tests/support/stdout_capture.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace vxtest {

StdoutCapture::StdoutCapture() {
  FILE* file = std::tmpfile();
  if (!file) throw std::runtime_error("tmpfile failed");
  // The duplicate keeps the file open after fclose.
  m_file = ::dup(::fileno(file));
  std::fclose(file);
  m_stdout.emplace(m_file);
}

StdoutCapture::~StdoutCapture() {
  // Descriptor 1 is restored before the file it points to is closed.
  m_stdout.reset();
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

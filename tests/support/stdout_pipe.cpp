/*
 * Makes descriptor 1 the write end of a one-page pipe whose nonblocking read end this object
 * drains on request; ReadOut drops the bytes Fill wrote before returning the rest.
 */
#include "tests/support/stdout_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace vxtest {

StdoutPipe::StdoutPipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  m_read = fds[0];
  m_write = fds[1];
  if (::fcntl(m_write, F_SETPIPE_SZ, 4096) < 0) throw std::runtime_error("F_SETPIPE_SZ failed");
  ::fcntl(m_read, F_SETFL, O_NONBLOCK);  // ReadOut takes what is there and never waits
  m_stdout.emplace(m_write);
}

StdoutPipe::~StdoutPipe() {
  m_stdout.reset();
  ::close(m_write);
  if (m_read >= 0) ::close(m_read);
}

void StdoutPipe::Fill() {
  // A description of its own that does not wait, so that standard output stays as it was.
  const int filler = ::open(("/proc/self/fd/" + std::to_string(m_write)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (filler < 0) throw std::runtime_error("opening the pipe again failed");
  const char dots[512] = {};
  // Writes up to PIPE_BUF on a nonblocking pipe go in whole or not at all, so halving the chunk
  // down to 1 fills the last free bytes.
  for (std::size_t chunk = sizeof dots; chunk != 0; chunk /= 2) {
    for (ssize_t n; (n = ::write(filler, dots, chunk)) > 0;) m_filler += static_cast<std::size_t>(n);
  }
  ::close(filler);
}

void StdoutPipe::CloseReader() {
  ::close(m_read);
  m_read = -1;
}

std::string StdoutPipe::ReadOut() {
  std::string text;
  char buffer[4096];
  for (ssize_t n; m_read >= 0 && (n = ::read(m_read, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  // Filler bytes sit first in the pipe, so they are cut from the front; with 4096 owed and 10
  // read, all 10 are dropped and 4086 stay owed.
  const std::size_t filler = std::min(m_filler, text.size());
  m_filler -= filler;
  return text.substr(filler);
}

}  // namespace vxtest

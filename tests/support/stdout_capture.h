// Captures what the process writes to standard output (file descriptor 1, C stdio included)
// between construction and Text(); output is restored when the object ends.
#pragma once

#include <optional>
#include <string>

#include "tests/support/stdout_redirect.h"

namespace vxtest {

class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Everything written so far (flushes stdout first).
  std::string Text();

 private:
  int m_file = -1;
  std::optional<StdoutTo> m_stdout;
};

}  // namespace vxtest

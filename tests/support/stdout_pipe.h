// Standard output as a shell hands it over to a program in a pipeline: the write end of a pipe,
// whose reader may stop reading (a paused "| less") or go away ("| head" after its lines).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "tests/support/stdout_redirect.h"

namespace vxtest {

// A pipe of one page (F_SETPIPE_SZ), blocking as a shell makes it, whose write end is standard
// output while the object lives. The reader is this object: it reads only when asked.
class StdoutPipe {
 public:
  StdoutPipe();
  ~StdoutPipe();
  StdoutPipe(const StdoutPipe&) = delete;
  StdoutPipe& operator=(const StdoutPipe&) = delete;

  // The reader stops reading: the pipe is filled to the last byte.
  void Fill();
  // The reader goes away: writes to the pipe fail with EPIPE, or raise SIGPIPE.
  void CloseReader();
  // Reads out everything waiting, so that the pipe has room again, and returns what came after
  // the bytes of Fill.
  std::string ReadOut();

 private:
  int m_read = -1;
  int m_write = -1;
  std::size_t m_filler = 0;  // bytes of Fill not yet read out
  std::optional<StdoutTo> m_stdout;
};

}  // namespace vxtest

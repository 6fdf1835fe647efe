// A disk that fills up: while the object lives, no file of this process may grow beyond `bytes`
// (RLIMIT_FSIZE). A write past the limit takes what fits and then fails with EFBIG, as a write to
// a full disk fails with ENOSPC. SIGXFSZ is at its default meanwhile, as in a program that never
// set it aside: a writer that let the limit raise it would end the test.
#pragma once

#include <sys/resource.h>

#include <cstddef>

namespace vxtest {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes);
  ~FileSizeLimit();  // the disk has room again
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_previous{};
  void (*m_previousHandler)(int) = nullptr;
};

}  // namespace vxtest
